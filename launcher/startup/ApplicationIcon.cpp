// SPDX-License-Identifier: MIT
#include "launcher/startup/ApplicationIcon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

#include <QList>

namespace {

// The embedded pixels of the icon at side x side pixels, RGBA as its PNG picture holds them (made
// by the build, icon-pixels), so that neither an image reader, which would look at every
// image-format plug-in installed, nor a PNG decoder runs. They become the image the PNG decoder
// would give (QImage::Format_ARGB32), byte order aside, so the pixmap is made as from the picture.
// The sizes every start gives are stored as they are, so no zlib code runs at start; those for
// dense screens are kept compressed (launcher/CMakeLists.txt).
QPixmap IconPicture(int side) {
    const QByteArray pixels =
        QResource(
            QStringLiteral(":/icons/%1-%2.rgba").arg(QLatin1String(DesktopFileName)).arg(side))
            .uncompressedData();
    if (pixels.size() != qsizetype(side) * side * 4)
        return QPixmap();
    return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(pixels.constData()), side, side,
                                     side * 4, QImage::Format_RGBA8888)
                                  .convertToFormat(QImage::Format_ARGB32));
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
