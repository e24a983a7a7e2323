#include "shell/ShellResources.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QtGlobal>

#include <png.h>

// Outside every namespace, as the resource registration requires.
static void registerShellResources() {
    Q_INIT_RESOURCE(shell);
}

void initShellResources() {
    static const bool registered = (registerShellResources(), true);
    (void)registered;
}

QImage shellPicture(const QString& path) {
    initShellResources();
    const QByteArray png = QResource(path).uncompressedData();
    // libpng's simplified reader keeps its errors in the image and prints nothing.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png.isEmpty() || png_image_begin_read_from_memory(
                             &image, png.constData(), static_cast<png_size_t>(png.size())) == 0) {
        return {};
    }
    const bool opaque = (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    // BGRA bytes are Qt's 0xAARRGGBB pixels on this byte order; an opaque picture's alpha
    // bytes are all 255, as RGB32 has them.
    image.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage picture(static_cast<int>(image.width), static_cast<int>(image.height),
                   opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (picture.isNull() ||
        png_image_finish_read(&image, nullptr, picture.bits(),
                              static_cast<png_int_32>(picture.bytesPerLine()), nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    return picture;
}

QIcon programIcon() {
    return QIcon(QPixmap::fromImage(shellPicture(QStringLiteral(":/shell/quarrow.png"))));
}

QPixmap splashPicture() {
    return QPixmap::fromImage(shellPicture(QStringLiteral(":/shell/splash.png")));
}
