#pragma once

// Sees a window's first paint, so that start-up can put a window on the screen before the
// work that follows it: made before the window is shown (a window may be painted while it
// is being shown), it goes with the window.

#include <QObject>

class QEventLoop;
class QWidget;

class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& window);

    // Runs the events (user input aside) until the window has been painted once and what
    // its paint queued has run, for at most a second.
    void paintNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool painted_ = false;
    QEventLoop* painting_ = nullptr; // runs in paintNow()
};
