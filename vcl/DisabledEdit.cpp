/*
 * Picks a grey for disabled edit text by measuring contrast instead of trusting the style. The
 * palette builder blends the disabled text colour towards the enabled one, tests each blend
 * against the field background, and writes the result into a palette; the widget helpers apply
 * that palette.
 */
#include "vcl/DisabledEdit.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

// One channel of sRGB, linearised.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

// Weight 0 gives `from`, 1 gives `to`; channels 160 and 0 at 0.5 give 80. Alpha is dropped, so the
// result is opaque.
QColor mix(const QColor& from, const QColor& to, double weight) {
    const auto channel = [weight](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * weight));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette disabledEditPalette(const QPalette& edit) {
    const QColor base = edit.color(QPalette::Active, QPalette::Base);
    const QColor text = edit.color(QPalette::Active, QPalette::Text);
    const QColor faint = edit.color(QPalette::Disabled, QPalette::Text);
    // The faintest grey on the way from the disabled to the enabled text colour that is
    // still readable; the enabled colour itself if even that is not.
    constexpr int kSteps = 256;
    QColor grey = text;
    // Step 0 tries the disabled colour unchanged, so a style that is already readable keeps its
    // own grey.
    for (int step = 0; step <= kSteps; ++step) {
        const QColor candidate = mix(faint, text, static_cast<double>(step) / kSteps);
        if (contrastRatio(candidate, base) >= kDisabledTextContrast) {
            grey = candidate;
            break;
        }
    }
    QPalette palette = edit;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, grey);
    }
    return palette;
}

void showAsDisabledEdit(QWidget* edit) {
    // Applying this twice changes nothing: the second pass finds both text colours equal to the
    // chosen grey.
    edit->setPalette(disabledEditPalette(edit->palette()));
}

// The box belongs to `parent`; with a null parent the caller must delete it, through the edit's
// parentWidget().
QLineEdit* disabledEditBox(const QString& caption, const QString& name, QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(name);
    edit->setAccessibleName(caption);
    edit->setEnabled(false);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    showAsDisabledEdit(edit);
    (new QVBoxLayout(box))->addWidget(edit);
    return edit;
}

} // namespace vcl
