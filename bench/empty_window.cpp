// The empty Qt Widgets program that the program's start-up is compared with: one window of
// the splash's size (399 x 300), shown at once; it ends after its first paint, as the
// program does when QUARROW_EXIT_AFTER_SPLASH_PAINT is set.

#include "shell/FirstPaintExit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaintExit::arm({QStringLiteral("window")});
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(399, 300);
    window.show();
    return QApplication::exec();
}
