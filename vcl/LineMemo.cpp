#include "vcl/LineMemo.h"

#include "vcl/ShortSliderStyle.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace vcl {

LineMemo::LineMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // The document's own margin would sit above the first line only while the view is at
    // the top; the margins around the text area stay where they are at every position.
    side_ = static_cast<int>(std::lround(document()->documentMargin()));
    document()->setDocumentMargin(0);
    // The margins are outside the text area, so the memo paints them itself.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    QScrollBar* bar = verticalScrollBar();
    bar->setStyle(new ShortSliderStyle(bar));
    // The plain-text edit's range runs a line too far when the text area is a whole number
    // of lines high, showing an empty line at its end (and a range for text that fits):
    // the range ends where the last line reaches the bottom, and a page is what is shown.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        const int shown = std::max(1, visibleLines());
        const int last = std::max(0, document()->lineCount() - shown);
        if (bar->maximum() != last) {
            bar->setMaximum(last);
        }
        bar->setPageStep(shown);
    });
    fitToLines();
}

int LineMemo::lineHeight() const {
    // A line as the plain-text layout makes one: leading included, its height rounded up.
    QTextLayout layout(QStringLiteral("X"), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return std::max(1, static_cast<int>(std::ceil(line.height())));
}

int LineMemo::visibleLines() const {
    return viewport()->height() / lineHeight();
}

void LineMemo::resizeEvent(QResizeEvent* event) {
    fitToLines();
    QPlainTextEdit::resizeEvent(event);
}

void LineMemo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitToLines();
    }
}

void LineMemo::fitToLines() {
    const int available = contentsRect().height();
    const int line = lineHeight();
    const int lines = std::max(1, available / line);
    const int spare = std::max(0, available - lines * line);
    const int top = spare / 2;
    setViewportMargins(side_, top, side_, spare - top);
}

} // namespace vcl
