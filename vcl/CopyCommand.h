#pragma once

// Ctrl+C anywhere in a window: puts what the window shows on the clipboard as text. The
// text is built when the key is pressed, inside the application's guard.

#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace vcl {

// The action is added to `window` (named "actCopy") and lives as long as it does.
QAction* addCopyCommand(QWidget& window, std::function<QString()> text);

} // namespace vcl
