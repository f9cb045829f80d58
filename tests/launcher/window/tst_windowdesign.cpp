// SPDX-License-Identifier: MIT
// The window as designed: geometry, the designed values, the labels, the pictures and the colours;
// a picture that cannot be made stays in the window.
#include "WindowFixture.h"

using namespace windowtest;

class tst_WindowDesign : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, first, and the tests in the order declared here. A slot
    // ending in _data is no test itself: it fills the rows for the slot of the same name, which
    // then runs once per row.
    void initTestCase();
    void geometry_data();
    void geometry();
    void designedValues();
    void labelsNameTheirControls_data();
    void labelsNameTheirControls();
    void pictures();
    void aboutPictureDecodedWhenShown_data();
    void aboutPictureDecodedWhenShown();
    void backgroundFollowsDesktopColours();
    void pictureFailureStaysInTheWindow();
};

void tst_WindowDesign::initTestCase() {
    // Unless a name is set, Qt takes the application's name from the executable, which here is the
    // test's own.
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
}

void tst_WindowDesign::geometry_data() {
    // Names and types of the columns must match the QFETCH lines of geometry(). They are matched
    // only at run time, so a mismatch still compiles.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designed");
    // Captions may be wider in a stand-in font than in the design font: labels and check boxes
    // then grow to the right, never shrink or move.
    QTest::addColumn<bool>("mayGrow");

    // Rectangles are x, y, width, height, counted from the corner of the control's parent, as
    // QWidget::geometry() gives them. Controls on different pages can therefore have overlapping
    // rectangles, as Fullscreen (279, 39) and Image1 (8, 32, 529 wide) do.
    const struct {
        const char* name;
        QRect rect;
        bool mayGrow;
    } controls[] = {
        {"Button1", {320, 408, 114, 26}, false},
        {"Button2", {448, 408, 106, 26}, false},
        {"PageControl1", {8, 8, 553, 394}, false},
        {"Label7", {16, 40, 50, 13}, true},
        {"Resolution", {112, 40, 153, 21}, false},
        {"Label10", {16, 70, 85, 13}, true},
        {"Frequency", {112, 69, 81, 21}, false},
        {"Label1", {196, 72, 13, 13}, true},
        {"Label6", {16, 104, 59, 13}, true},
        {"BitsPerPixel", {112, 104, 82, 21}, false},
        {"Label8", {16, 140, 56, 13}, true},
        {"zBufferBits", {112, 136, 82, 21}, false},
        {"Label2", {15, 173, 63, 13}, true},
        {"Multisampling", {111, 169, 82, 21}, false},
        {"Label3", {15, 206, 74, 13}, true},
        {"TexturesQuality", {111, 202, 82, 21}, false},
        {"Fullscreen", {279, 39, 170, 24}, true},
        {"EnableHDR", {279, 71, 170, 24}, true},
        {"Image2", {5, 263, 348, 101}, false},
        {"EnableSound", {8, 16, 178, 26}, true},
        {"AudioSubSystem", {40, 56, 193, 57}, false},
        {"Audio_BuiltIn", {56, 80, 153, 17}, false},
        {"Label14", {136, 0, 228, 13}, true},
        {"Label15", {200, 16, 163, 13}, true},
        {"Image1", {8, 32, 529, 329}, false},
        {"ForceGPU", {8, 17, 273, 24}, true},
        {"OutlinedFonts", {8, 44, 209, 24}, true},
        {"EmulateMRT", {9, 71, 209, 24}, true},
        {"RunInternalTests", {9, 97, 209, 24}, true},
        {"Label4", {8, 134, 67, 13}, true},
        {"ModuleName", {82, 132, 239, 21}, false},
    };
    for (const auto& control : controls)
        QTest::newRow(control.name)
            << QString::fromLatin1(control.name) << control.rect << control.mayGrow;
}

void tst_WindowDesign::geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, designed);
    QFETCH(bool, mayGrow);

    // Locals are destroyed in reverse order, so the form goes before the fake whose services it
    // was given. Keep this order of declaration in the other tests too.
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    QCOMPARE(form.size(), QSize(567, 440));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which the fixed
    // positions rely on.
    QCOMPARE(form.minimumSize(), form.maximumSize());

    // The search goes through all levels of children, so controls on the pages are found as well.
    // A control outside the pages, such as Button1, has no page as its ancestor, and the loop
    // below then leaves the current page alone.
    const QWidget* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    // As the user sees it: on its page, in front (a page's captions are fitted when it is first
    // shown).
    for (int page = 0; page < form.PageControl1->count(); ++page)
        if (form.PageControl1->widget(page)->isAncestorOf(control))
            form.PageControl1->setCurrentIndex(page);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect actual = control->geometry();
    QCOMPARE(actual.topLeft(), designed.topLeft());
    QCOMPARE(actual.height(), designed.height());
    // Label1, designed 13 wide, passes at 13 or 20 and fails at 12; Resolution has to be exactly
    // 153.
    if (mayGrow)
        QVERIFY2(actual.width() >= designed.width(), qPrintable(QString::number(actual.width())));
    else
        QCOMPARE(actual.width(), designed.width());
    // The cast gives null for labels and combo boxes, so only buttons and check boxes are held to
    // the width their caption needs. This also covers those with a fixed width, such as Button1.
    if (const auto* box = qobject_cast<const QAbstractButton*>(control))
        QVERIFY2(actual.width() >= box->sizeHint().width(), "caption cut off");
}

// Before anything is loaded (the first read fails), every control shows its designed value.
void tst_WindowDesign::designedValues() {
    EngineFolder engine;
    FakeServices fake;
    // Set before the form exists, so that the first read already throws. The return type has to be
    // written out: a lambda that only throws would otherwise be deduced to return void.
    fake.readValue = [](const std::string&, const std::string&) -> std::string {
        throw std::runtime_error("Stop");
    };
    TForm1 form(fake.services());

    QCOMPARE(form.windowTitle(), QStringLiteral("Quillmere Engine launcher"));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // The mask holds both hints, so either one being set fails the test.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // pixelSize() is -1 for a font sized in points, so this also proves that the size was given in
    // pixels.
    QCOMPARE(form.font().pixelSize(), 11);
    // The design's "MS Sans Serif", else what stands in for it, naming only faces installed: for
    // each one missing, Qt would have fontconfig work out what stands in for it.
    QFont design;
    design.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    design.setStyleHint(QFont::SansSerif);
    design.setPixelSize(11);
    // QFontInfo tells which face the system really uses for a request. Comparing the two results,
    // not the requested names, lets the test pass whichever of these faces is installed.
    QCOMPARE(QFontInfo(form.font()).family(), QFontInfo(design).family());
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : form.font().families())
        QVERIFY2(installed.contains(family, Qt::CaseInsensitive), qPrintable(family));

    QCOMPARE(form.Button1->text(), QStringLiteral("Launch"));
    QCOMPARE(form.Button2->text(), QStringLiteral("Exit"));
    QVERIFY(!form.Button1->isDefault() && !form.Button2->isDefault());

    // Object names and captions do not agree: the page named About has the tab "Sound", and the
    // tab "About" belongs to TabSheet1. Code that picks a page by its name has to follow the left
    // side of these pairs.
    QStringList tabs;
    for (int page = 0; page < form.PageControl1->count(); ++page)
        tabs << form.PageControl1->widget(page)->objectName() + '=' +
                    form.PageControl1->tabText(page);
    QCOMPARE(tabs, QStringList({"Graphics=Graphics", "About=Sound", "TabSheet1=About",
                                "TabSheet2=Developer"}));
    QCOMPARE(form.PageControl1->currentWidget(), form.Graphics);

    const auto items = [](const QComboBox* box) {
        QStringList texts;
        for (int index = 0; index < box->count(); ++index)
            texts << box->itemText(index);
        return texts;
    };
    QCOMPARE(
        items(form.Resolution),
        QStringList({"800x600", "960x600 (widescreen)", "1024x768", "1088x612 (widescreen)",
                     "1152x864", "1280x720 (widescreen)", "1280x768 (widescreen)",
                     "1280x800 (widescreen)", "1280x1024", "1360x768 (widescreen)", "1400x1050",
                     "1600x900 (widescreen)", "1600x1024 (widescreen)", "1600x1200",
                     "1920x1080 (widescreen)", "1920x1200 (widescreen)", "1920x1440"}));
    QCOMPARE(items(form.Frequency), QStringList({"60", "75", "85", "100", "120", "160"}));
    QCOMPARE(items(form.BitsPerPixel), QStringList({"16", "32"}));
    QCOMPARE(items(form.zBufferBits), QStringList({"16", "24", "32"}));
    QCOMPARE(items(form.Multisampling), QStringList({"0", "2", "4", "8", "16"}));
    QCOMPARE(items(form.TexturesQuality), QStringList({"Low", "Normal", "High"}));

    QStringList texts;
    for (const QComboBox* box : {form.Resolution, form.Frequency, form.BitsPerPixel,
                                 form.zBufferBits, form.Multisampling, form.TexturesQuality}) {
        QVERIFY(box->isEditable());
        // An editable box by default adds typed text to its list when Enter is pressed; NoInsert
        // keeps the list as designed.
        QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
        texts << box->currentText();
    }
    // The texts are compared and not the indexes, since an editable box may show a value that is
    // not among its items.
    QCOMPARE(texts, QStringList({"1024x768", "120", "32", "24", "2", "High"}));

    QCOMPARE(Switches(form), QStringLiteral("111111"));
    QVERIFY(form.EnableSound->isChecked());
    QVERIFY(form.Audio_BuiltIn->isChecked() && form.Audio_BuiltIn->isEnabled());
    QVERIFY(form.AudioSubSystem->isEnabled());
    QCOMPARE(form.AudioSubSystem->title(), QStringLiteral("Audio subsystem:"));
    // The parent is the page and not AudioSubSystem, so the designed position 56, 80 counts from
    // the page's corner, and disabling AudioSubSystem does not by itself disable this control.
    QCOMPARE(form.Audio_BuiltIn->parentWidget(), form.About);
    QCOMPARE(form.ModuleName->text(), QString::fromLatin1(DesignedModule));
    QVERIFY(!form.ModuleName->isEnabled());

    const QStringList captions = {form.Fullscreen->text(),  form.EnableHDR->text(),
                                  form.EnableSound->text(), form.Audio_BuiltIn->text(),
                                  form.ForceGPU->text(),    form.OutlinedFonts->text(),
                                  form.EmulateMRT->text(),  form.RunInternalTests->text(),
                                  form.Label4->text(),      form.Label14->text(),
                                  form.Label1->text()};
    QCOMPARE(captions,
             QStringList({"Fullscreen", "Enable HDR postprocessing", "Enable sound",
                          "Built-in subsystem (basic)",
                          "Force run on non-compatible GPU (default: disabled)",
                          "Use outlined fonts (default: enabled)",
                          "Emulate MRT (default: disabled)", "Run internal tests",
                          "Module name:", "Quillmere Engine launcher. Version 0.74 Beta.", "Hz"}));

    const QString resolutionHint =
        QStringLiteral("Pick up a standard resolution or enter any custom value");
    const QString frequencyHint =
        QStringLiteral("Pick up monitor refresh rate or enter any custom value");
    QCOMPARE(form.Label7->toolTip(), resolutionHint);
    QCOMPARE(form.Resolution->toolTip(), resolutionHint);
    QCOMPARE(form.Label10->toolTip(), frequencyHint);
    QCOMPARE(form.Frequency->toolTip(), frequencyHint);
    // Counts the tool tips of all descendants. The four checked above make up the whole number, so
    // a hint added to another control fails here.
    int hinted = 0;
    for (const QWidget* widget : form.findChildren<QWidget*>())
        hinted += widget->toolTip().isEmpty() ? 0 : 1;
    QCOMPARE(hinted, 4);
}

void tst_WindowDesign::labelsNameTheirControls_data() {
    // Both columns hold object names. A plain string literal streamed into a row is stored as a
    // QString, which fits these columns.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("control");

    QTest::newRow("Resolution") << "Label7"
                                << "Resolution";
    QTest::newRow("Frequency") << "Label10"
                               << "Frequency";
    QTest::newRow("BitsPerPixel") << "Label6"
                                  << "BitsPerPixel";
    QTest::newRow("zBufferBits") << "Label8"
                                 << "zBufferBits";
    QTest::newRow("Multisampling") << "Label2"
                                   << "Multisampling";
    QTest::newRow("TexturesQuality") << "Label3"
                                     << "TexturesQuality";
    QTest::newRow("ModuleName") << "Label4"
                                << "ModuleName";
}

// Screen readers announce each box by the label beside it: the label is the box's buddy, which
// the accessibility layer reports as the label of the box.
void tst_WindowDesign::labelsNameTheirControls() {
    QFETCH(QString, label);
    QFETCH(QString, control);

    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    QLabel* labelWidget = form.findChild<QLabel*>(label);
    QWidget* widget = form.findChild<QWidget*>(control);
    QCOMPARE(labelWidget->buddy(), widget);
    // Qt keeps the interface in its own cache and owns it, so it is not deleted here. The window
    // need not be shown for this query.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QStringList labels;
    // In a Label relation the first member of the pair is the interface of the label. The whole
    // list is compared, so a second label claiming the same box fails as well as a missing one.
    for (const auto& relation : accessible->relations(QAccessible::Label))
        labels << relation.first->object()->objectName();
    QCOMPARE(labels, QStringList({label}));
}

// The pictures keep their designed logical sizes at every scale; where a pixel has two device
// pixels, they are the ones drawn at twice the size, so they stay sharp.
void tst_WindowDesign::pictures() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    // The page is chosen before the window is shown, so showing the window also has the About
    // picture decoded.
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    ShowAndActivate(form);
    QCOMPARE(form.devicePixelRatioF(), ScreenRatio());
    // Any scale above 1 takes the @2x files. The banner then has 696 x 208 pixels at a ratio of 2,
    // which is still 348 x 104 logical pixels.
    const qreal ratio = ScreenRatio() > 1 ? 2 : 1;
    const QString suffix = ratio > 1 ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg");

    // The banner at its natural size from the top-left corner, its last rows cut off.
    const QPixmap banner = form.Image2->pixmap();
    QCOMPARE(banner.devicePixelRatio(), ratio);
    QCOMPARE(banner.deviceIndependentSize(), QSizeF(348, 104));
    const QImage bannerImage = Decoded(QStringLiteral(":/banner") + suffix);
    QCOMPARE(banner.toImage(), bannerImage);
    QCOMPARE(form.Image2->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!form.Image2->hasScaledContents());
    // QImage finds images of different formats unequal even if they look the same, so the grab is
    // converted before it is compared with the decoded picture.
    const QImage bannerShown = form.Image2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The control is 101 high and the banner 104, so the last 3 logical rows are missing, 6 rows
    // of pixels at a ratio of 2.
    QCOMPARE(bannerShown.size(), QSize(348, 101) * ratio);
    QCOMPARE(bannerShown, bannerImage.copy(QRect(QPoint(0, 0), bannerShown.size())));

    // The About picture stretched over the whole control.
    const QPixmap about = form.Image1->pixmap();
    QCOMPARE(about.devicePixelRatio(), ratio);
    QCOMPARE(about.deviceIndependentSize(), QSizeF(512, 384));
    const QImage aboutImage = Decoded(QStringLiteral(":/about") + suffix);
    QCOMPARE(about.toImage(), aboutImage);
    QVERIFY(form.Image1->hasScaledContents());
    const QImage aboutShown = form.Image1->grab().toImage();
    QCOMPARE(aboutShown.size(), QSize(529, 329) * ratio);
    // At a ratio of 1 this is the pixel (527, 327), beyond the right edge of a picture 512 wide,
    // so only stretching brings the picture's own corner here. Scaling blends neighbouring pixels,
    // hence a tolerance and not equality.
    const QColor corner = aboutShown.pixelColor(aboutShown.width() - 2, aboutShown.height() - 2);
    const QColor expected = aboutImage.pixelColor(aboutImage.width() - 2, aboutImage.height() - 2);
    QVERIFY2(qAbs(corner.red() - expected.red()) < 24 && qAbs(corner.blue() - expected.blue()) < 24,
             "the picture does not fill the control");

    // The list holds the requests in order, so this also shows that neither picture was decoded
    // twice.
    QCOMPARE(fake.pictures, QStringList({QStringLiteral(":/banner") + suffix,
                                         QStringLiteral(":/about") + suffix}));
}

void tst_WindowDesign::aboutPictureDecodedWhenShown_data() {
    // Holds the object name of the page, hence TabSheet1 for the tab captioned "About".
    QTest::addColumn<QString>("firstPage");
    QTest::newRow("window opens on Graphics") << "Graphics";
    QTest::newRow("window opens on About") << "TabSheet1";
}

// The About picture is decoded when its page is first shown, before it is painted, and only once;
// until then only the banner is decoded.
void tst_WindowDesign::aboutPictureDecodedWhenShown() {
    QFETCH(QString, firstPage);

    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    const QString suffix = ScreenRatio() > 1 ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg");
    const QStringList bannerOnly = {QStringLiteral(":/banner") + suffix};
    const QStringList both = bannerOnly + QStringList{QStringLiteral(":/about") + suffix};

    // Making a page current in a window not yet shown must not decode its picture, even when that
    // page is the About page: the trigger is the showing, not the choice of page.
    form.PageControl1->setCurrentWidget(form.findChild<QWidget*>(firstPage));
    QCOMPARE(fake.pictures, bannerOnly);
    QVERIFY(form.Image1->pixmap().isNull());
    ShowAndActivate(form);
    // Opening on the About page decodes the picture before the window's first paint.
    const QStringList whileOnOtherPages = firstPage == "TabSheet1" ? both : bannerOnly;
    // Opened on Graphics, the list stays at the banner alone through this loop. Opened on
    // TabSheet1, it already holds both pictures and must not grow.
    for (QWidget* page : {form.Graphics, form.About, form.TabSheet2}) {
        form.PageControl1->setCurrentWidget(page);
        QCOMPARE(fake.pictures, whileOnOtherPages);
    }
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QCOMPARE(fake.pictures, both);
    QCOMPARE(form.Image1->pixmap().toImage(), Decoded(both.last()));
    // Leaving the page and coming back shows it a second time; the list must still have two
    // entries.
    form.PageControl1->setCurrentWidget(form.Graphics);
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QCOMPARE(fake.pictures, both);
}

// When the desktop's colours change while the window is open (light to dark and back), the
// window's background follows, in the button-face colour of the new palette.
void tst_WindowDesign::backgroundFollowsDesktopColours() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);

    // The starting palette is kept whatever its colours are, both as the expected value and for
    // putting it back.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    // Window and Button get different colours on purpose: with the same colour in both, the test
    // could not tell which of the two the background is painted in.
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    // A failing QCOMPARE returns from the function at once. The destructor restores the palette on
    // that way out too, so later tests do not run with the dark colours.
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{light};

    // Between the page control and the buttons, where only the window's background shows.
    const auto background = [&form] { return form.grab().toImage().pixelColor(4, 420); };
    // The point counts pixels of the image. At a ratio of 1, row 420 lies below the page control,
    // which ends at 402, and column 4 lies left of Button1 at 320. At a ratio of 2 it is the
    // logical point 2, 210, left of the page control, which starts at 8.
    QCOMPARE(background(), light.color(QPalette::Button));
    // The desktop's palette reaches the widgets through posted events.
    QApplication::setPalette(dark);
    // QTRY_COMPARE runs the event loop and evaluates its arguments again until they match or time
    // runs out, so each try grabs the window anew.
    QTRY_COMPARE(background(), QColor(0x35, 0x35, 0x35));
    // The form and its pages carry the desktop's Button colour in their own Window role, so 0x35
    // is expected here and not the 0x20 set above.
    QCOMPARE(form.palette().color(QPalette::Window), QColor(0x35, 0x35, 0x35));
    QCOMPARE(form.Graphics->palette().color(QPalette::Window), QColor(0x35, 0x35, 0x35));
    // The way back shows that the colour is worked out at every change and not just at the first.
    QApplication::setPalette(light);
    QTRY_COMPARE(background(), light.color(QPalette::Button));
}

// A picture that cannot be decoded leaves its control empty; the window goes on.
void tst_WindowDesign::pictureFailureStaysInTheWindow() {
    EngineFolder engine;
    FakeServices fake;
    const QString suffix = ScreenRatio() > 1 ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg");
    // The name has to be the one the form will ask for at this scale, suffix included, or nothing
    // would fail.
    fake.throwing = QStringLiteral(":/about") + suffix;
    TForm1 form(fake.services());
    ShowAndActivate(form);
    // Drops whatever was reported while the window opened, so that the list below holds only what
    // showing the page adds.
    fake.errors.clear();

    // The page is shown within this call, so an exception the form let through would come out
    // here.
    QVERIFY_THROWS_NO_EXCEPTION(form.PageControl1->setCurrentWidget(form.TabSheet1));
    QVERIFY(form.Image1->isVisible());
    QVERIFY(form.Image1->pixmap().isNull());
    QCOMPARE(
        fake.errors,
        QStringList({QStringLiteral("Showing the About picture failed: Cannot allocate memory")}));
    // Shown again, the page is not tried and reported again.
    form.PageControl1->setCurrentWidget(form.Graphics);
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QCOMPARE(fake.errors.size(), 1);
    // The failure of one picture leaves the other in place, and the Exit button still closes the
    // window.
    QCOMPARE(form.Image2->pixmap().deviceIndependentSize(), QSizeF(348, 104));
    form.Button2->click();
    QVERIFY(!form.isVisible());
}

// Widgets need a QApplication, which this macro creates before the tests run. The class is
// declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(tst_WindowDesign)
#include "tst_windowdesign.moc"
