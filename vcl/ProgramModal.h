#pragma once

// Runs a box modal to the whole program: while it is shown the program's other windows
// are disabled, so that no input reaches them, assistive technology's included (a screen
// reader sees their controls disabled and cannot press them); when it closes, exactly the
// windows that were enabled are enabled again, each with the focus it had, and the window
// that was active before is active again, or `keyboardAfter` when one is given.

class QDialog;
class QWidget;

namespace vcl {

void execProgramModal(QDialog& box, QWidget* keyboardAfter = nullptr);

} // namespace vcl
