#include "shell/PaintWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

PaintWatch::PaintWatch(QWidget& window) : QObject(&window) {
    window.installEventFilter(this);
}

void PaintWatch::paintNow() {
    if (painted_) {
        // Painted while it was shown: what the paint queued runs, and the picture reaches
        // the display, before the work that follows.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QEventLoop untilPainted;
    painting_ = &untilPainted;
    QTimer::singleShot(1000, &untilPainted, &QEventLoop::quit);
    untilPainted.exec(QEventLoop::ExcludeUserInputEvents);
    painting_ = nullptr;
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == parent()) {
        painted_ = true;
        watched->removeEventFilter(this);
        if (painting_ != nullptr) {
            // Queued: the window's children paint, and the picture is flushed, first.
            QMetaObject::invokeMethod(painting_, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }
    return false;
}
