/*
 * Ties a shortcut action owned by the window to a stored text function.
 */
#include "vcl/CopyCommand.h"

#include "vcl/Application.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace vcl {

QAction* addCopyCommand(QWidget& window, std::function<QString()> text) {
    auto* copy = new QAction(QStringLiteral("Copy"), &window);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WindowShortcut);
    window.addAction(copy);
    QObject::connect(copy, &QAction::triggered, &window, [text = std::move(text)] {
        // The text function runs inside the guard too, so an error it throws reaches the error box
        // instead of Qt's event loop.
        Application::guard([&] { QGuiApplication::clipboard()->setText(text()); });
    });
    return copy;
}

} // namespace vcl
