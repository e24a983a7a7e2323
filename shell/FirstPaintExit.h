#pragma once

// Ends the program once a window of a given object name has been painted for the first
// time, after writing "painted" on standard output: how start-up time is measured from
// outside, the same way for this program and for the empty program it is compared with
// (bench/run). The program arms it only when QUARROW_EXIT_AFTER_SPLASH_PAINT is set.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdio>

class FirstPaintExit : public QObject {
public:
    // Watches every event of the application from now on, so that a window painted while
    // it is being shown is seen as well; goes with the application.
    static void arm(const QString& windowName) {
        QCoreApplication::instance()->installEventFilter(new FirstPaintExit(windowName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ && watched->objectName() == windowName_ &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            painted_ = true;
            // Queued: the window's children paint, and the picture is flushed, first.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    explicit FirstPaintExit(const QString& windowName)
        : QObject(QCoreApplication::instance()), windowName_(windowName) {}

    QString windowName_;
    bool painted_ = false;
};
