#pragma once

// The installed window system's texts as Qt's, for the widgets, in the backend's code page.

#include "win16/Codepage.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// The one converter between the window system's texts and Qt's, in the installed backend's
// code page: texts become QString only at the widget boundary, through these.
QString textToUnicode(std::string_view bytes);
// A window's text as a widget shows it to the user: the same, with every control character
// made a visible mark (its name for C0 and DEL, "<ESC>", "<DEL>"; "<U+0085>" for C1) and
// every bidirectional control (U+202A..U+202E, U+2066..U+2069) named ("<RLO>"), so that no
// title can hide part of itself or show turned around.
QString shownText(std::string_view bytes);
// The marking of shownText, for a text in Unicode already (the event log's lines).
QString withVisibleMarks(const QString& text);
std::optional<std::string> unicodeToText(const QString& text);

} // namespace win16
