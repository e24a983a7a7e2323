#pragma once

// What the X.org tools print, read back for comparison: the "Name: value" lines of
// `xwininfo -id` (and of `quarrow --id`), the properties `xprop -id` lists, and the names of
// the facts both print alike.

#include "support/ProgramRun.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <map>

namespace testing {

// A window id as xwininfo prints it: "0x800017".
inline QString hexId(xcb_window_t window) {
    return QStringLiteral("0x") + QString::number(window, 16);
}

inline QByteArray toolOutput(const QString& tool, const QStringList& arguments,
                             const QProcessEnvironment& environment) {
    return runProgram(tool, arguments, environment).out;
}

// "Name: value" lines, as `--id` and xwininfo print them (xwininfo indents and pads); the
// first of a name given twice.
inline std::map<QString, QString> namedLines(const QByteArray& text) {
    std::map<QString, QString> out;
    for (const QByteArray& line : text.split('\n')) {
        const QString trimmed = QString::fromUtf8(line).trimmed();
        const auto colon = trimmed.indexOf(QLatin1String(": "));
        if (colon > 0 && !out.contains(trimmed.left(colon))) {
            out[trimmed.left(colon)] = trimmed.mid(colon + 2).trimmed();
        }
    }
    return out;
}

// The properties xprop lists, as "NAME(TYPE)", in its order.
inline QStringList xpropProperties(const QByteArray& text) {
    static const QRegularExpression property(QStringLiteral(R"(^([^\s(]+)\(([^)]*)\)(:| =))"));
    QStringList out;
    for (const QByteArray& line : text.split('\n')) {
        const auto match = property.match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            out << match.captured(1) + '(' + match.captured(2) + ')';
        }
    }
    return out;
}

// The facts that `xwininfo -id` prints under the same names as Quarrow.
inline const QStringList kXwininfoFacts{"Absolute upper-left X",
                                        "Absolute upper-left Y",
                                        "Relative upper-left X",
                                        "Relative upper-left Y",
                                        "Width",
                                        "Height",
                                        "Depth",
                                        "Border width",
                                        "Class",
                                        "Map State",
                                        "Override Redirect State"};

} // namespace testing
