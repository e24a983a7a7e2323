#pragma once

// A memo that shows whole lines only. Its text area is a whole number of lines high, at
// every scroll position, so that no line shows cut in half at its top or bottom; what is
// left of the box's height is an equal margin above and below. Its vertical scroll bar's
// slider moves even when the box is only a few lines high (ShortSliderStyle).

#include <QPlainTextEdit>

namespace vcl {

class LineMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LineMemo(QWidget* parent = nullptr);

    // The height of one line of text in the memo's font, as its document lays them out.
    int lineHeight() const;
    // The lines the text area shows at once.
    int visibleLines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToLines();

    int side_ = 0;
};

} // namespace vcl
