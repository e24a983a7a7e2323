/*
 * A label showing either a plain picture or an icon it owns; icon_ holds that one icon, or 0.
 */
#include "inspect/IconPicture.h"

#include "vcl/Application.h"
#include "win16/PictureImage.h"
#include "win16/WindowSystem.h"

#include <QPixmap>

IconPicture::IconPicture(QWidget* parent) : QLabel(parent) {}

IconPicture::~IconPicture() {
    destroyIcon();
}

void IconPicture::setIcon(win16::HICON icon) {
    destroyIcon();
    // Stored before the picture is read, so that an icon that raises below is still destroyed
    // later.
    icon_ = icon;
    if (icon == 0) {
        clear();
        return;
    }
    const QImage image = win16::imageOfPicture(win16::InstalledWindowSystem().iconImage(icon));
    if (image.isNull()) {
        throw win16::WindowSystemError("the icon has no picture");
    }
    setPicture(QPixmap::fromImage(image));
}

void IconPicture::setPicture(const QPixmap& picture) {
    setPixmap(picture);
    // A null picture has size 0 x 0, and resizing to it would collapse the control.
    if (!picture.isNull()) {
        resize(picture.size());
    }
}

void IconPicture::destroyIcon() noexcept {
    if (icon_ == 0) {
        return;
    }
    const win16::HICON icon = icon_;
    icon_ = 0;
    vcl::Application::guard([icon] { win16::DestroyIcon(icon); });
}
