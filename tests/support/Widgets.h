#pragma once

// Finding a window's parts by name and walking its tab stops, as the widget tests do.

#include <QApplication>
#include <QContextMenuEvent>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace testing {

// The child of `window` named `name`; a test without it cannot go on.
template <typename T = QWidget> T* namedChild(const QWidget* window, const char* name) {
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("no widget named %s", name);
    }
    return widget;
}

// Presses Tab `stops` times from the focus widget; the names of the widgets it reached.
inline QStringList tabThrough(int stops) {
    QStringList visited;
    for (int i = 0; i < stops; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    return visited;
}

// The context-menu key, as the platform delivers it: a menu request from the keyboard to
// the focus widget (Qt's own key events in tests never make one).
inline void pressContextMenuKey(QWidget* widget) {
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0),
                              widget->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(widget, &request);
}

} // namespace testing
