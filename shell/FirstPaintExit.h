#pragma once

// Ends the program once a window of one of the given object names has been painted for the
// first time, after writing "painted" on standard output: how start-up time is measured
// from outside, the same way for this program and for the empty program it is compared with
// (bench/run). The program arms it only when QUARROW_EXIT_AFTER_SPLASH_PAINT is set. A
// window painted outside the event loop (the agent's waiting window) ends the loop that
// runs; the program asks requested() to end before it waits for more.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdio>

class FirstPaintExit : public QObject {
public:
    // Watches every event of the application from now on, so that a window painted while
    // it is being shown is seen as well; goes with the application.
    static void arm(const QStringList& windowNames) {
        QCoreApplication::instance()->installEventFilter(new FirstPaintExit(windowNames));
    }
    static bool requested() { return requested_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ &&
            windowNames_.contains(watched->objectName()) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            painted_ = true;
            // Queued: the window's children paint, and the picture is flushed, first.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    requested_ = true;
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    explicit FirstPaintExit(const QStringList& windowNames)
        : QObject(QCoreApplication::instance()), windowNames_(windowNames) {}

    QStringList windowNames_;
    bool painted_ = false;
    static inline bool requested_ = false;
};
