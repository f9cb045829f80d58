// SPDX-License-Identifier: MIT
// A tool of the build: writes the pixels of one of the icon's PNG pictures as the PNG decoder
// gives them (QImage::Format_ARGB32, not premultiplied), each pixel 0xAARRGGBB in four bytes, the
// least significant first, row after row, for the window icon (ApplicationIcon.cpp), which then
// needs neither Qt's image readers, nor a PNG decoder, nor a conversion of the pixels at start.
//
//   icon-pixels PICTURE.png PIXELS.argb
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon-pixels PICTURE.png PIXELS.argb\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "icon-pixels: %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    QFile pixels(QString::fromLocal8Bit(argv[2]));
    bool written = pixels.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray row(qsizetype(image.width()) * 4, '\0');
    for (int y = 0; written && y < image.height(); ++y) {
        qToLittleEndian<quint32>(image.constScanLine(y), image.width(), row.data());
        written = pixels.write(row) == row.size();
    }
    if (!written || !pixels.flush()) {
        std::fprintf(stderr, "icon-pixels: %s: %s\n", argv[2], qPrintable(pixels.errorString()));
        return 1;
    }
    return 0;
}
