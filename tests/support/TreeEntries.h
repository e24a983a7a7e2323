#pragma once

// The main window's entry tree as the GUI tests read and move it: its shape as text, and an
// entry selected with the arrow keys, as a user would.

#include "vcl/Outline.h"
#include "vcl/OutlineView.h"

#include <QString>
#include <QStringList>
#include <QTest>

namespace testing {

// Each entry indented by its level, "+" before an opened one.
inline QStringList treeShape(const vcl::Outline& entries) {
    QStringList lines;
    for (vcl::Outline::Index i = 1; i <= entries.count(); ++i) {
        lines << QString(2 * (entries.level(i) - 1), QLatin1Char(' ')) +
                     (entries.expanded(i) ? "+ " : "") + QString::fromStdString(entries.text(i));
    }
    return lines;
}

// Moves the view's selection to the entry with that text with Home and the Down key; false when
// no entry shown has it.
inline bool selectEntryByKeys(vcl::OutlineView& view, const vcl::Outline& entries,
                              const QString& text) {
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Home);
    for (vcl::Outline::Index i = 1; i <= entries.count(); ++i) {
        if (QString::fromStdString(entries.text(entries.selected())) == text) {
            return true;
        }
        QTest::keyClick(&view, Qt::Key_Down);
    }
    return false;
}

} // namespace testing
