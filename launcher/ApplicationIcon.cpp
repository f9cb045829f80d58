// SPDX-License-Identifier: MIT
#include "launcher/ApplicationIcon.h"

#include <QImageReader>
#include <QPixmap>

#include <QList>

namespace {

// The embedded picture of the icon at side x side pixels. The reader is told the format and not
// to guess it, so it uses Qt's built-in PNG decoder and loads no image-format plug-in.
QPixmap IconPicture(int side) {
    QImageReader reader(
        QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(DesktopFileName)).arg(side), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

QIcon ApplicationIcon(qreal deviceRatio) {
    // X11 gets every size of the window icon as the window is created, so only the sizes a
    // window icon is drawn at on these screens are given. Menus and docks take the others from
    // the icon theme.
    const QList<int> sides =
        deviceRatio > 1 ? QList<int>{16, 24, 32, 48, 64, 128} : QList<int>{16, 32};
    QIcon icon;
    for (const int side : sides)
        icon.addPixmap(IconPicture(side));
    return icon;
}
