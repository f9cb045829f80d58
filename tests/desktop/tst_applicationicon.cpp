// SPDX-License-Identifier: MIT
#include "launcher/startup/ApplicationIcon.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtTest>

namespace {

// The design's picture of that size, as drawn (resources/icons).
QString ThemePicture(int side) {
    return QStringLiteral(RESOURCES_DIR "/icons/org.quillmere.Launcher-%1.png").arg(side);
}

// The picture with the device-pixel ratio a pixmap drawn from it carries, for comparing. Read
// as the program reads it, so that the comparison itself loads no image-format plug-in. Pixels
// are compared premultiplied, as a pixmap keeps them, so that the translucent pixels of the
// icon's rounded corners compare exactly too.
QImage Pixels(const QString& picture, qreal ratio) {
    QImageReader reader(picture, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The image-format plug-ins (GIF, ICO, JPEG, ...) loaded into this process so far.
QStringList LoadedImagePlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    QStringList plugins;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            plugins << QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    plugins.removeDuplicates();
    return plugins;
}

} // namespace

// The application's icon on screens of one device pixel to a pixel and above (Qt's scale
// factors 1.5 and 2): each size is drawn from its own picture of the design, never scaled from
// a smaller or larger one.
class tst_ApplicationIcon : public QObject {
    Q_OBJECT

private slots:
    void picturesAreReadWithoutImagePlugins();
    void pixmapComesFromThePictureOfItsSize_data();
    void pixmapComesFromThePictureOfItsSize();
    void sizeWithoutPictureIsScaledDownNeverUp_data();
    void sizeWithoutPictureIsScaledDownNeverUp();
    void paintsThePictureOfTheDeviceSize();
    void sizesForTheScreens_data();
    void sizesForTheScreens();
};

// Qt's reader left to guess a format loads every image-format plug-in installed to ask each
// whether it reads the file; the icon is made from pixels embedded by the build, with no reader.
// (First, before anything here has read a picture.)
void tst_ApplicationIcon::picturesAreReadWithoutImagePlugins() {
    QCOMPARE(LoadedImagePlugins(), QStringList());
    const QIcon icon = ApplicationIcon(2.0);
    for (const QSize& size : icon.availableSizes())
        QVERIFY(!icon.pixmap(size, 1.0).isNull());
    QCOMPARE(LoadedImagePlugins(), QStringList());
}

// Every size at every ratio it is given at, as a window decoration or a task bar asks for it.
void tst_ApplicationIcon::pixmapComesFromThePictureOfItsSize_data() {
    QTest::addColumn<int>("logicalSize");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("deviceSize"); // the picture the pixmap must be

    QTest::newRow("16 at 1") << 16 << 1.0 << 16;
    QTest::newRow("32 at 1: the program's own icon") << 32 << 1.0 << 32;
    QTest::newRow("16 at 1.5") << 16 << 1.5 << 24;
    QTest::newRow("32 at 1.5") << 32 << 1.5 << 48;
    QTest::newRow("16 at 2") << 16 << 2.0 << 32;
    QTest::newRow("24 at 2") << 24 << 2.0 << 48;
    QTest::newRow("32 at 2") << 32 << 2.0 << 64;
    QTest::newRow("64 at 2") << 64 << 2.0 << 128;
}

void tst_ApplicationIcon::pixmapComesFromThePictureOfItsSize() {
    QFETCH(int, logicalSize);
    QFETCH(qreal, ratio);
    QFETCH(int, deviceSize);

    const QImage expected = Pixels(ThemePicture(deviceSize), ratio);
    QVERIFY2(!expected.isNull(), qPrintable(ThemePicture(deviceSize) + " cannot be read"));
    QCOMPARE(expected.size(), QSize(deviceSize, deviceSize));

    const QPixmap pixmap = ApplicationIcon(ratio).pixmap(QSize(logicalSize, logicalSize), ratio);
    QCOMPARE(pixmap.size(), expected.size());
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    // Pixel for pixel the picture itself: a scaled neighbour differs at the design's edges.
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

void tst_ApplicationIcon::sizeWithoutPictureIsScaledDownNeverUp_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("given");

    QTest::newRow("between 16 and 32 at 1") << 1.0 << 20 << 20;
    QTest::newRow("above the largest at 1") << 1.0 << 48 << 32;
    QTest::newRow("between 16 and 24 at 2") << 2.0 << 20 << 20;
    QTest::newRow("between 64 and 128 at 2") << 2.0 << 100 << 100;
    QTest::newRow("above the largest at 2") << 2.0 << 200 << 128;
}

void tst_ApplicationIcon::sizeWithoutPictureIsScaledDownNeverUp() {
    QFETCH(qreal, ratio);
    QFETCH(int, asked);
    QFETCH(int, given);

    const QIcon icon = ApplicationIcon(ratio);
    QCOMPARE(icon.actualSize(QSize(asked, asked)), QSize(given, given));
    QCOMPARE(icon.pixmap(QSize(asked, asked), 1.0).size(), QSize(given, given));
}

void tst_ApplicationIcon::paintsThePictureOfTheDeviceSize() {
    // As a widget or a window decoration draws the icon: 32 x 32 on a surface of ratio 2.
    QImage surface(64, 64, QImage::Format_ARGB32_Premultiplied);
    surface.setDevicePixelRatio(2.0);
    surface.fill(Qt::transparent);
    QPainter painter(&surface);
    ApplicationIcon(2.0).paint(&painter, QRect(0, 0, 32, 32));
    painter.end();
    QCOMPARE(surface, Pixels(ThemePicture(64), 2.0));
}

// Qt decodes every size of the window icon as the window is created: at ratio 1 only the sizes
// a window icon is drawn at there, above it the larger ones too.
void tst_ApplicationIcon::sizesForTheScreens_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QList<int>>("sides");

    QTest::newRow("1") << 1.0 << QList<int>{16, 32};
    QTest::newRow("1.5") << 1.5 << QList<int>{16, 24, 32, 48, 64, 128};
    QTest::newRow("2") << 2.0 << QList<int>{16, 24, 32, 48, 64, 128};
}

void tst_ApplicationIcon::sizesForTheScreens() {
    QFETCH(qreal, ratio);
    QFETCH(QList<int>, sides);

    QList<QSize> sizes;
    for (const int side : sides)
        sizes.append(QSize(side, side));
    QCOMPARE(ApplicationIcon(ratio).availableSizes(), sizes);
}

QTEST_MAIN(tst_ApplicationIcon)
#include "tst_applicationicon.moc"
