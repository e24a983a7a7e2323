#pragma once

// The About box: names the program and its version. Each press of About makes a new one;
// OK hides it, and it is destroyed with every other window when the program ends.

#include <QWidget>

#include <memory>

namespace Ui {
class TQuarrow_About;
}

class TQuarrow_About : public QWidget {
    Q_OBJECT

public:
    explicit TQuarrow_About(QWidget* parent = nullptr);
    ~TQuarrow_About() override;

    // Hides this box only; it is never reused, and the application destroys it at exit.
    void OKButtonClick();

protected:
    // Enter presses the default button wherever the focus is, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showProgramIcon();
    void centreOnScreen();

    std::unique_ptr<Ui::TQuarrow_About> ui_;
};
