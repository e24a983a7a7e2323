#pragma once

// The message dialog of the error kind: a stop icon, the caption "Error", one OK button,
// modal to the whole program.

#include <QString>

namespace vcl {

void showErrorDialog(const QString& text);

} // namespace vcl
