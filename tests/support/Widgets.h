#pragma once

// Finding a window's parts by name and walking its tab stops, as the widget tests do.

#include <QApplication>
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

} // namespace testing
