#pragma once

// A picture control that shows an icon the program copied and owns it: the icon is
// destroyed with the control, or when another one takes its place. Sized to its
// content, as long as it has a picture.

#include "win16/win16.h"

#include <QLabel>

class IconPicture : public QLabel {
    Q_OBJECT

public:
    explicit IconPicture(QWidget* parent = nullptr);
    ~IconPicture() override;

    // Takes the icon over and shows its picture; icon 0 gives an empty picture. An icon
    // whose picture cannot be read is still owned, and raises win16::WindowSystemError
    // with the picture left as it was.
    void setIcon(win16::HICON icon);
    win16::HICON icon() const { return icon_; }

    // Shows a picture that is not an owned icon (the program's own, before a copy).
    void setPicture(const QPixmap& picture);

private:
    void destroyIcon() noexcept;

    win16::HICON icon_ = 0;
};
