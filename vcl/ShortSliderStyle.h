#pragma once

// The application's style, except that a scroll bar's slider may be as short as half the
// bar's width. In a bar only a few lines high the style's usual minimum fills the whole
// groove, and the slider could not show where the view is.

#include <QProxyStyle>

namespace vcl {

class ShortSliderStyle : public QProxyStyle {
    Q_OBJECT

public:
    // A fresh copy of the application's style underneath, so that the application's own
    // style object is left as it is.
    explicit ShortSliderStyle(QObject* parent);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

} // namespace vcl
