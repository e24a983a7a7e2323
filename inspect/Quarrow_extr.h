#pragma once

// The extra-data window: dumps the class or window extra bytes of one window as text and
// as hexadecimal words.

#include "win16/win16.h"

#include <QWidget>

#include <memory>
#include <string>

class QKeyEvent;

namespace Ui {
class TWnd_Extra;
}

class TWnd_Extra : public QWidget {
    Q_OBJECT

public:
    // Shows itself at once, so that it is open even when InitExtra fails.
    explicit TWnd_Extra(QWidget* parent = nullptr);
    ~TWnd_Extra() override;

    // Fills the window once, right after its creation. extraType "Class" (exactly) dumps
    // the class extra bytes, anything else the window extra bytes. A byte count above 128
    // raises vcl::RangeError once the title, class name and extra type are shown, leaving
    // both data boxes as they were.
    void InitExtra(const std::string& entryText, const std::string& className, win16::HWND handle,
                   const std::string& extraType);

protected:
    // Close is the default button: Enter anywhere in the window presses it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnCloseClick();

    std::unique_ptr<Ui::TWnd_Extra> ui_;
};
