#pragma once

// The splash window: a picture, centred on the screen and on top of every other window,
// shown at once. Two seconds later its one timer tick brings up the main window and
// releases the splash.

#include <QWidget>

#include <memory>

class PaintWatch;
class QTimer;

namespace Ui {
class TQuarrow_open;
}

class TQuarrow_open : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShownMs = 2000;

    explicit TQuarrow_open(QWidget* parent = nullptr);
    ~TQuarrow_open() override;

    // Restores the main window if it is still an icon and activates it; a main window the
    // user has already restored is left alone. Then releases the splash, so the tick
    // comes once.
    void Timer1Timer();

    // Runs the events (user input aside) until the splash has been painted, for at most a
    // second: start-up shows it before it builds the main window's form.
    void paintNow();

private:
    void centreOnScreen();

    std::unique_ptr<Ui::TQuarrow_open> ui_;
    QTimer* Timer1;
    PaintWatch* paintWatch_;
};
