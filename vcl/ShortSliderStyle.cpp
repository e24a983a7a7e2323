/*
 * Answers metric queries from a privately owned base style, replacing only the minimum slider
 * length.
 */
#include "vcl/ShortSliderStyle.h"

#include <QApplication>
#include <QStyleFactory>

namespace vcl {

ShortSliderStyle::ShortSliderStyle(QObject* parent)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
    // QProxyStyle's constructor takes no parent, so ownership is set here.
    setParent(parent);
}

int ShortSliderStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const {
    if (metric == PM_ScrollBarSliderMin) {
        // Integer division: an extent of 17 gives 8.
        return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget) / 2;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace vcl
