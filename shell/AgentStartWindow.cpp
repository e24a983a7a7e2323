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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
}

AgentStartWindow::~AgentStartWindow() {
    QApplication::restoreOverrideCursor();
}

void AgentStartWindow::paintNow() {
    paintWatch_->paintNow();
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
