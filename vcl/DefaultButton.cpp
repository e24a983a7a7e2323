#include "vcl/DefaultButton.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace vcl {

bool pressDefaultButton(const QKeyEvent& event, QAbstractButton& button) {
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // The keypad's Enter comes with the keypad modifier; any other modifier makes another key.
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!enter || !plain || !button.isEnabled()) {
        return false;
    }
    button.click();
    return true;
}

} // namespace vcl
