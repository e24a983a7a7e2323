#pragma once

// Enter presses the default button of a window, as in a dialog, wherever the focus is,
// unless the focused control takes the key itself (a focused button presses itself).

class QAbstractButton;
class QKeyEvent;

namespace vcl {

// Call from the window's keyPressEvent. Return or the keypad's Enter, with no other
// modifier, clicks `button` when it is enabled; returns whether the key was taken.
bool pressDefaultButton(const QKeyEvent& event, QAbstractButton& button);

} // namespace vcl
