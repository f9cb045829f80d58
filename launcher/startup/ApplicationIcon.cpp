// SPDX-License-Identifier: MIT
#include "launcher/startup/ApplicationIcon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QtEndian>

#include <QList>

#include <utility>

namespace {

// The embedded pixels of the icon at side x side pixels (made by the build, icon-pixels), so that
// neither an image reader, which would look at every image-format plug-in installed, nor a PNG
// decoder runs: the image the PNG decoder would give (QImage::Format_ARGB32, each pixel's four
// bytes least significant first). The pixmap keeps that format, the one X11 takes a window icon
// in, so no pixel is converted at start: a conversion would bring in Qt's conversion code and
// its pool of threads. The sizes every start gives are stored as they are, so no zlib code runs
// at start; those for dense screens are kept compressed (launcher/CMakeLists.txt).
QPixmap IconPicture(int side) {
    const QByteArray pixels =
        QResource(
            QStringLiteral(":/icons/%1-%2.argb").arg(QLatin1String(DesktopFileName)).arg(side))
            .uncompressedData();
    if (pixels.size() != qsizetype(side) * side * 4)
        return QPixmap();
    QImage image(side, side, QImage::Format_ARGB32);
    if (image.isNull() || image.bytesPerLine() != qsizetype(side) * 4)
        return QPixmap();
    // A copy on little-endian machines; each pixel's bytes swapped on the others.
    qFromLittleEndian<quint32>(pixels.constData(), qsizetype(side) * side, image.bits());
    return QPixmap::fromImage(std::move(image), Qt::NoFormatConversion);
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
