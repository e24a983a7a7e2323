#include "shell/AgentStartWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

AgentStartWindow::AgentStartWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("AgentStartWindow"));
    setWindowTitle(QStringLiteral("Quarrow"));
    auto* message = new QLabel(
        QStringLiteral("Starting the Windows agent under Wine.\nThis takes a few seconds."), this);
    message->setObjectName(QStringLiteral("lblMessage"));
    message->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(message);
    setAccessibleName(windowTitle());
    setAccessibleDescription(message->text());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
}

AgentStartWindow::~AgentStartWindow() {
    QApplication::restoreOverrideCursor();
}

void AgentStartWindow::paintNow() {
    if (painted_) {
        return;
    }
    QEventLoop untilPainted;
    painting_ = &untilPainted;
    QTimer::singleShot(1000, &untilPainted, &QEventLoop::quit);
    untilPainted.exec(QEventLoop::ExcludeUserInputEvents);
    painting_ = nullptr;
}

void AgentStartWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    painted_ = true;
    if (painting_ != nullptr) {
        // Queued: the picture is flushed to the screen first.
        QMetaObject::invokeMethod(painting_, &QEventLoop::quit, Qt::QueuedConnection);
    }
}

void AgentStartWindow::keepPainting() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {

bool waitCursorShown = false;

} // namespace

void AgentStartWindow::keepPaintingUnderWaitCursor() {
    if (!waitCursorShown) {
        waitCursorShown = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    keepPainting();
}

void AgentStartWindow::answerCame() {
    if (waitCursorShown) {
        waitCursorShown = false;
        QApplication::restoreOverrideCursor();
    }
}
