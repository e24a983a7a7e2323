#pragma once

// Shown while the Windows agent starts under Wine (seconds, more on the first start in a
// fresh prefix): a message and the wait cursor, on a window that goes on painting.

#include <QWidget>

class AgentStartWindow : public QWidget {
    Q_OBJECT

public:
    explicit AgentStartWindow(QWidget* parent = nullptr);
    ~AgentStartWindow() override;
};
