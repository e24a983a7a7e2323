#include "vcl/ProgramModal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vcl {

namespace {

// A window disabled for the box, and the control that had its focus.
struct DisabledWindow {
    QPointer<QWidget> window;
    QPointer<QWidget> focus;
};

// Windows already disabled stay out of it, so that they are not enabled afterwards.
std::vector<DisabledWindow> disableOtherWindows(const QWidget& box) {
    std::vector<DisabledWindow> disabled;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &box && window->isWindow() && window->isEnabled()) {
            disabled.push_back({window, window->focusWidget()});
        }
    }
    // Disabled once all are known: disabling a window moves focus, which may touch others.
    for (const DisabledWindow& entry : disabled) {
        entry.window->setEnabled(false);
    }
    return disabled;
}

void enableAgain(const std::vector<DisabledWindow>& disabled) {
    for (const DisabledWindow& entry : disabled) {
        if (entry.window) {
            entry.window->setEnabled(true);
        }
    }
    // A disabled window loses the focus of its controls; each gets back the one it had.
    for (const DisabledWindow& entry : disabled) {
        if (entry.window && entry.focus && entry.focus->window() == entry.window) {
            entry.focus->setFocus(Qt::OtherFocusReason);
        }
    }
}

} // namespace

void execProgramModal(QDialog& box, QWidget* keyboardAfter) {
    QPointer<QWidget> previouslyActive =
        keyboardAfter != nullptr ? keyboardAfter : QApplication::activeWindow();
    box.setWindowModality(Qt::ApplicationModal);
    const std::vector<DisabledWindow> disabled = disableOtherWindows(box);
    box.exec();
    enableAgain(disabled);
    if (previouslyActive) {
        previouslyActive->activateWindow();
    }
}

} // namespace vcl
