// SPDX-License-Identifier: MIT
#include "launcher/window/JPEGImage.h"

#include <QFile>
#include <QtTest>

namespace {

QByteArray Resource(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A complete baseline grey picture of width x height pixels. Every 8 x 8 block has only a DC
// coefficient of 0 (mid grey), and both Huffman tables hold one code of one bit, so each block
// takes two bits: even a picture of millions of pixels is a few kilobytes.
QByteArray GreyJPEG(int width, int height) {
    QByteArray jpeg("\xFF\xD8", 2);
    const auto segment = [&jpeg](char marker, const QByteArray& body) {
        const int length = int(body.size()) + 2;
        jpeg += char(0xFF);
        jpeg += marker;
        jpeg += char(length >> 8);
        jpeg += char(length & 0xFF);
        jpeg += body;
    };
    const auto twoBytes = [](int value) {
        return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
    };
    const QByteArray oneCodeOfOneBit = QByteArray(1, 1) + QByteArray(15, 0) + QByteArray(1, 0);
    segment(char(0xDB), QByteArray(1, 0) + QByteArray(64, 1)); // quantisation table 0
    segment(char(0xC0), QByteArray(1, 8) + twoBytes(height) + twoBytes(width) +
                            QByteArray("\x01\x01\x11\x00", 4)); // one component, table 0
    segment(char(0xC4), QByteArray(1, 0x00) + oneCodeOfOneBit); // DC table 0: category 0
    segment(char(0xC4), QByteArray(1, 0x10) + oneCodeOfOneBit); // AC table 0: end of block
    segment(char(0xDA), QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    const qint64 bits = 2 * qint64((width + 7) / 8) * ((height + 7) / 8);
    jpeg += QByteArray(bits / 8, 0);
    if (bits % 8)
        jpeg += char((1 << (8 - bits % 8)) - 1); // the last byte padded with one bits
    jpeg += "\xFF\xD9";
    return jpeg;
}

} // namespace

class tst_JPEGImage : public QObject {
    Q_OBJECT

private slots:
    void embeddedPictures_data();
    void embeddedPictures();
    void damagedPictureGivesNullImage_data();
    void damagedPictureGivesNullImage();
    void pixelBound_data();
    void pixelBound();
};

void tst_JPEGImage::embeddedPictures_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");

    QTest::newRow("banner") << QStringLiteral(":/banner.jpg") << QSize(348, 104);
    QTest::newRow("about") << QStringLiteral(":/about.jpg") << QSize(512, 384);
    QTest::newRow("banner@2x") << QStringLiteral(":/banner@2x.jpg") << QSize(696, 208);
    QTest::newRow("about@2x") << QStringLiteral(":/about@2x.jpg") << QSize(1024, 768);
}

void tst_JPEGImage::embeddedPictures() {
    QFETCH(QString, resource);
    QFETCH(QSize, size);

    const QImage image = DecodeJPEG(Resource(resource));
    QCOMPARE(image.size(), size);
    // Opaque in the format QPixmap shows without converting: every fourth byte is 0xFF.
    QCOMPARE(image.format(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(qAlpha(row[x]) == 0xFF, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
    // Decoded colours, not a blank: the pictures are drawn on a dark-blue ground at the top.
    const QColor topLeft = image.pixelColor(2, 2);
    QVERIFY2(topLeft.blue() > topLeft.red() && topLeft.blue() > 30, qPrintable(topLeft.name()));
}

void tst_JPEGImage::damagedPictureGivesNullImage_data() {
    QTest::addColumn<QByteArray>("data");

    const QByteArray banner = Resource(QStringLiteral(":/banner.jpg"));
    QVERIFY(banner.size() > 1000);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a jpeg") << QByteArray("GIF89a, certainly not a JPEG picture");
    QTest::newRow("header only") << banner.left(200);
    QTest::newRow("cut in half") << banner.left(banner.size() / 2);
    QByteArray scrambled = banner;
    for (qsizetype at = 600; at < scrambled.size() - 2; at += 7)
        scrambled[at] = char(0xFF);
    QTest::newRow("scrambled data") << scrambled;
    QByteArray badMarker = banner;
    badMarker[3] = char(0x00);
    QTest::newRow("bad marker") << badMarker;
}

// libjpeg's own error handler would end the process; the decoder must return instead.
void tst_JPEGImage::damagedPictureGivesNullImage() {
    QFETCH(QByteArray, data);
    QVERIFY(DecodeJPEG(data).isNull());
}

void tst_JPEGImage::pixelBound_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("size"); // 0 x 0: refused, a null image

    QFile huge(qEnvironmentVariable("TEST_DATA_DIR") + QStringLiteral("/huge-dimensions.jpg"));
    QVERIFY(huge.open(QIODevice::ReadOnly));
    // A 16 x 16 picture of 286 bytes whose frame header was changed to claim 65500 x 65500.
    QTest::newRow("header claims 65500 x 65500") << huge.readAll() << QSize(0, 0);
    QTest::newRow("one column over the bound") << GreyJPEG(4097, 4096) << QSize(0, 0);
    QTest::newRow("at the bound") << GreyJPEG(4096, 4096) << QSize(4096, 4096);
    QTest::newRow("small") << GreyJPEG(20, 10) << QSize(20, 10);
}

// A picture larger than the bound is refused from its header, even when it is complete and
// valid; one at the bound still decodes.
void tst_JPEGImage::pixelBound() {
    QFETCH(QByteArray, data);
    QFETCH(QSize, size);

    const QImage image = DecodeJPEG(data);
    QCOMPARE(image.size(), size);
    if (!image.isNull())
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(128, 128, 128));
}

QTEST_GUILESS_MAIN(tst_JPEGImage)
#include "tst_jpegimage.moc"
