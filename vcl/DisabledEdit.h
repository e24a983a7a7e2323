#pragma once

// A disabled edit box drawn as the 16-bit window manager drew one: on the window
// background of an edit field, not on the dialog's grey, with grey text that stays
// readable. Qt's own disabled look is light grey text on a light grey field, too faint for
// the data the inspection windows exist to show.

#include <QColor>
#include <QPalette>

class QGroupBox;
class QLineEdit;
class QString;
class QWidget;

namespace vcl {

// The contrast the text of a disabled edit keeps with its background at the least: the
// ratio of large-enough-to-read text in the accessibility guidelines.
inline constexpr double kDisabledTextContrast = 4.5;

// The contrast ratio of two colours, (L1 + 0.05) / (L2 + 0.05) of their relative
// luminances with the lighter first: 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// `edit` with its Base and Text roles set alike in every colour group: Base the
// background of an enabled edit field, Text the style's disabled text colour moved towards
// the enabled text colour until it has kDisabledTextContrast with that background.
QPalette disabledEditPalette(const QPalette& edit);

// Gives `edit` that palette, whether the widget itself or only its text is disabled.
void showAsDisabledEdit(QWidget* edit);

// A group box captioned `caption` around one disabled, read-only edit with that look (the
// "Window Title" box of the inspection windows): the edit is named `name` for scripts and
// `caption` for screen readers, and takes no focus. Returns the edit; the box is its parent.
QLineEdit* disabledEditBox(const QString& caption, const QString& name, QWidget* parent);

} // namespace vcl
