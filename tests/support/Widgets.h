#pragma once

// Finding a window's parts by name and walking its tab stops, as the widget tests do.

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <vector>

namespace testing {

// The child of `window` named `name`; a test without it cannot go on.
template <typename T = QWidget> T* namedChild(const QWidget* window, const char* name) {
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("no widget named %s", name);
    }
    return widget;
}

// The windows of kind T among `windows` (an application's own, oldest first).
template <typename T> std::vector<T*> windowsOfKind(const std::vector<QWidget*>& windows) {
    std::vector<T*> found;
    for (QWidget* window : windows) {
        if (auto* wanted = qobject_cast<T*>(window)) {
            found.push_back(wanted);
        }
    }
    return found;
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

// A key held down, as Qt delivers it from X: the press, then for each of `repeats`
// repeats a release and a press of one time stamp, then the release; each to whichever
// widget has the focus when it comes (none while no window of the program has it), after
// the events before it have been handled. Qt marks the repeats as such when it sees the
// press behind the release in time; `marked` false is the pair it missed. QTest's own key
// events never repeat.
inline void holdKey(Qt::Key key, int repeats, bool marked) {
    const QString text = key == Qt::Key_Return  ? QStringLiteral("\r")
                         : key == Qt::Key_Space ? QStringLiteral(" ")
                                                : QString();
    quint64 time = 1000;
    const auto send = [&](QEvent::Type type, bool repeat) {
        QCoreApplication::processEvents();
        if (QWidget* focus = QApplication::focusWidget()) {
            QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
            event.setTimestamp(time);
            QApplication::sendEvent(focus, &event);
        }
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        time += 40;
        send(QEvent::KeyRelease, marked);
        send(QEvent::KeyPress, marked);
    }
    time += 40;
    send(QEvent::KeyRelease, false);
}

} // namespace testing
