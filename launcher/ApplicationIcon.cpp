// SPDX-License-Identifier: MIT
#include "launcher/ApplicationIcon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include <algorithm>
#include <utility>

namespace {

// An embedded raw picture (".rgba": side x side pixels row by row, each as 8-bit red, green,
// blue and alpha), taken as it is: no image decoder is loaded for it. A null image when the
// resource is missing or not of that size.
QImage RawPicture(const QString& resource, int side) {
    const QByteArray pixels = QResource(resource).uncompressedData();
    if (pixels.size() != qsizetype(side) * side * 4)
        return QImage();
    QImage image(side, side, QImage::Format_ARGB32);
    const auto* bytes = reinterpret_cast<const uchar*>(pixels.constData());
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x, bytes += 4)
            line[x] = qRgba(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    return image;
}

// The picture of a side x side icon size: a raw one, or one read in the format its name ends in.
// Told the format, and told not to guess, Qt's reader uses its built-in decoder at once; left to
// guess, it first loads every image-format plug-in installed (GIF, ICO, JPEG, ...) to ask each
// whether it reads the file.
QImage ReadPicture(const QString& file, int side) {
    const QString format = file.mid(file.lastIndexOf(QLatin1Char('.')) + 1);
    if (format == QLatin1String("rgba"))
        return RawPicture(file, side);
    QImageReader reader(file, format.toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// QIcon's own engine reads and decodes every file as it is added, whatever size it is told.
// This one only notes the files, so building the icon at start-up costs no decoding. Every mode
// and state shows the same pictures: the icon is only ever drawn as it is.
class PictureSetEngine final : public QIconEngine {
public:
    explicit PictureSetEngine(QMap<int, QString> pictures) : Pictures(std::move(pictures)) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), LargestSide()});
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (Pictures.isEmpty())
            return QPixmap();
        const int side = std::min(size.width(), size.height());
        // The smallest picture at least as large as asked for, else the largest there is.
        auto picture = Pictures.lowerBound(side);
        if (picture == Pictures.end())
            --picture;
        QPixmap& decoded = Decoded[picture.key()];
        if (decoded.isNull())
            decoded = QPixmap::fromImage(ReadPicture(picture.value(), picture.key()));
        if (decoded.isNull() || decoded.width() <= side)
            return decoded;
        return decoded.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatio();
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        const QSize logical = drawn.deviceIndependentSize().toSize();
        QRect target(QPoint(), logical);
        target.moveCenter(rect.center());
        painter->drawPixmap(target, drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : Pictures.keys())
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new PictureSetEngine(*this); }
    QString key() const override { return QStringLiteral("PictureSetEngine"); }

private:
    int LargestSide() const { return Pictures.isEmpty() ? 0 : Pictures.lastKey(); }

    QMap<int, QString> Pictures; // side in pixels -> file
    QMap<int, QPixmap> Decoded;  // the pictures decoded so far
};

} // namespace

QIcon IconFromPictures(const QMap<int, QString>& pictures) {
    return QIcon(new PictureSetEngine(pictures));
}

QIcon ApplicationIcon(qreal deviceRatio) {
    // The program's own 32-pixel, 16-colour icon, with the same design at 16 pixels for title
    // bars, as raw pixels: the window shows them with no image decoder loaded. Where a pixel has
    // more than one device pixel, also the icon theme's other sizes up to 128 pixels, so that the
    // window icon is drawn sharp at ratios up to 2. On X11 Qt decodes every size and copies it
    // into the window's icon property as the window is created, so sizes nothing would draw are
    // left out: at ratio 1 the larger ones would only cost start-up time and memory, and a
    // 256-pixel picture would cost more than all the others together; menus and docks take the
    // large sizes from the icon theme.
    QMap<int, QString> pictures{{16, QStringLiteral(":/icon-16.rgba")},
                                {32, QStringLiteral(":/icon.rgba")}};
    if (deviceRatio > 1)
        for (const int side : {24, 48, 64, 128})
            pictures.insert(
                side,
                QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(DesktopFileName)).arg(side));
    return IconFromPictures(pictures);
}
