// SPDX-License-Identifier: MIT
// A tool of the build: writes the pixels of one of the icon's PNG pictures as they are kept in
// memory, RGBA byte by byte (not premultiplied), row after row, for the window icon
// (ApplicationIcon.cpp), which then needs neither Qt's image readers nor a PNG decoder at start.
//
//   icon-pixels PICTURE.png PIXELS.rgba
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon-pixels PICTURE.png PIXELS.rgba\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) {
        std::fprintf(stderr, "icon-pixels: %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    QFile pixels(QString::fromLocal8Bit(argv[2]));
    bool written = pixels.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const qsizetype row = qsizetype(image.width()) * 4;
    for (int y = 0; written && y < image.height(); ++y)
        written = pixels.write(reinterpret_cast<const char*>(image.constScanLine(y)), row) == row;
    if (!written || !pixels.flush()) {
        std::fprintf(stderr, "icon-pixels: %s: %s\n", argv[2], qPrintable(pixels.errorString()));
        return 1;
    }
    return 0;
}
