#pragma once

// The program's main window for a benchmark: shown, with its buttons clicked as a user's click
// comes to the handler, and the view brought up to date as the event loop would.

#include "shell/Quarrow_main.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QPushButton>

namespace bench {

struct MainWindow {
    vcl::Application app{*qApp};
    TQuarrow_Main* form = app.createForm<TQuarrow_Main>();
    MainWindow() {
        form->showNormal();
        QApplication::processEvents();
    }
    // As a click comes to the handler, without the press repainting the button.
    void click(const char* name) {
        form->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    }
    // The view follows, as it does once the command returns to the event loop: the delayed
    // layout of its rows and the paints. A paint may bring another (the scroll bar come or
    // gone), which a second round of events shows; a third never has anything left to do.
    void updateView() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

} // namespace bench
