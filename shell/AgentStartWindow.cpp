#include "shell/AgentStartWindow.h"

#include "shell/PaintWatch.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

AgentStartWindow::AgentStartWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), paintWatch_(new PaintWatch(*this)) {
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
    show();
}

AgentStartWindow::~AgentStartWindow() {
    if (waitCursor_) {
        QApplication::restoreOverrideCursor();
    }
}

void AgentStartWindow::paintNow() {
    paintWatch_->paintNow();
    // After the paint: the cursor's picture is loaded from the cursor theme (about a
    // millisecond), which the window's first paint need not wait for.
    if (!waitCursor_) {
        waitCursor_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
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
