#pragma once

// Shown while the Windows agent starts under Wine (seconds, more on the first start in a
// fresh prefix): a message and the wait cursor, on a window that goes on painting.

#include <QWidget>

class PaintWatch;

class AgentStartWindow : public QWidget {
    Q_OBJECT

public:
    explicit AgentStartWindow(QWidget* parent = nullptr);
    ~AgentStartWindow() override;

    // Runs the events (user input aside) until the window has been painted once, for at
    // most a second: the window is on the screen before the agent is waited for. Then
    // shows the wait cursor, until the window goes.
    void paintNow();

    // Run while waiting for the agent: paints and timers go on, user input waits until the
    // agent answers, so that no handler asks it meanwhile.
    static void keepPainting();

    // Run while an answer of the agent is slow to come: the same, under the wait cursor
    // from the first call until answerCame().
    static void keepPaintingUnderWaitCursor();
    static void answerCame();

private:
    PaintWatch* paintWatch_;
    bool waitCursor_ = false;
};
