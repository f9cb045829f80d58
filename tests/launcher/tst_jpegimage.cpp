/*
 * Checks DecodeJPEG from both sides: pictures embedded as Qt resources must decode to their known
 * size and a plausible colour, and damaged bytes must give a null image. Each test runs once per
 * row of its _data function, and the damaged rows are made from the real banner.
 */
#include "launcher/JPEGImage.h"

#include <QFile>
#include <QtTest>

namespace {

// A resource that can't be opened gives empty bytes, so callers have to notice that themselves, by
// the size they expect.
QByteArray Resource(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_JPEGImage : public QObject {
    Q_OBJECT

private slots:
    void embeddedPictures_data();
    void embeddedPictures();
    void damagedPictureGivesNullImage_data();
    void damagedPictureGivesNullImage();
};

void tst_JPEGImage::embeddedPictures_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");

    QTest::newRow("banner") << QStringLiteral(":/banner.jpg") << QSize(348, 104);
    QTest::newRow("about") << QStringLiteral(":/about.jpg") << QSize(512, 384);
}

void tst_JPEGImage::embeddedPictures() {
    QFETCH(QString, resource);
    QFETCH(QSize, size);

    const QImage image = DecodeJPEG(Resource(resource));
    QCOMPARE(image.size(), size);
    // Decoded colours, not a blank: the pictures are drawn on a dark-blue ground at the top.
    const QColor topLeft = image.pixelColor(2, 2);
    // Black, white or grey fails since blue must exceed red; so would a dark blue decoded with red
    // and blue swapped.
    QVERIFY2(topLeft.blue() > topLeft.red() && topLeft.blue() > 30, qPrintable(topLeft.name()));
}

void tst_JPEGImage::damagedPictureGivesNullImage_data() {
    QTest::addColumn<QByteArray>("data");

    const QByteArray banner = Resource(QStringLiteral(":/banner.jpg"));
    // The rows below cut and index into the banner, so stop here if it did not load; badMarker[3]
    // needs at least four bytes.
    QVERIFY(banner.size() > 1000);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a jpeg") << QByteArray("GIF89a, certainly not a JPEG picture");
    QTest::newRow("header only") << banner.left(200);
    QTest::newRow("cut in half") << banner.left(banner.size() / 2);
    QByteArray scrambled = banner;
    // Overwrites bytes 600, 607, 614 and so on with 0xFF, which starts a marker in JPEG data; the
    // last two bytes stay as they were.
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
    // Half a picture counts as damaged too, though libjpeg itself only warns when data ends early.
    QVERIFY(DecodeJPEG(data).isNull());
}

QTEST_GUILESS_MAIN(tst_JPEGImage)
#include "tst_jpegimage.moc"
