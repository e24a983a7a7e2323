#include "win16/simulated/IconImage.h"

#include "win16/simulated/MutedImageWarnings.h"

#include <QBuffer>
#include <QByteArray>

namespace win16 {

QImage decodedIcon(const Icon& icon) {
    const MutedImageWarnings muted;
    return QImage::fromData(reinterpret_cast<const uchar*>(icon.png.data()),
                            static_cast<int>(icon.png.size()), "PNG");
}

Icon iconOfImage(HICON handle, const QImage& image) {
    Icon icon;
    icon.handle = handle;
    if (image.isNull()) {
        return icon;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG")) {
        icon.png = png.toStdString();
    }
    return icon;
}

} // namespace win16
