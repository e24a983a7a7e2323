#pragma once

// The shell's pictures (program icon, splash picture) live in a resource file compiled into
// a static library; this makes sure they are registered before first use.

#include <QString>

class QIcon;
class QImage;
class QPixmap;

void initShellResources();

// A PNG picture of the resources, decoded by libpng straight into Qt's picture: opaque
// pictures as RGB32, the others as ARGB32. Qt's own reader would first look through every
// picture format plugin it has (loading some), which start-up pays before the splash shows.
// Null if the resource is missing or no PNG.
QImage shellPicture(const QString& path);

// The program's icon (the window icon, also the About box's picture), and the splash's
// picture.
QIcon programIcon();
QPixmap splashPicture();
