// SPDX-License-Identifier: MIT
#include "launcher/window/LauncherMain.h"

#include "EngineFolder.h"

#include "core/process/WindowsCommandLine.h"
#include "core/settings/INIinterface.h"
#include "launcher/window/JPEGImage.h"

#include <QAccessible>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QTabBar>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>

using testsupport::EngineFolder;

namespace {

const QByteArray DesignedModule = "Data\\System\\Quillmere.exe";

// Lines joined with CRLF, as the engine's own files are written.
QByteArray Crlf(std::initializer_list<const char*> lines) {
    QByteArray text;
    for (const char* line : lines)
        text += QByteArray(line) + "\r\n";
    return text;
}

struct Message {
    QWidget* owner;
    QString text;
    QString informative;
    QString caption;
    QMessageBox::Icon icon;
};

// Stands in for the process start, the message boxes and standard error, records what the window
// asked, and decodes the real pictures. The settings file is the real one, read by the real
// snapshot and written by the real save, unless a test replaces reading, readValue, writeValue or
// commitSave.
struct FakeServices {
    bool startSucceeds = true;
    int startError = ENOENT; // errno of a start that fails
    QList<QByteArray> commandLines;
    QByteArray settingsWhenStarted;
    QList<Message> messages;
    QStringList errors;   // lines written to standard error
    QStringList pictures; // pictures decoded, by resource
    // The stand-in that throws std::bad_alloc: "write", "start", "messageBox", "printError" or a
    // picture's resource.
    QString throwing;
    // The load's reading of the file: the real one unless replaced.
    std::function<platform::ProfileSnapshot()> reading = [] {
        return platform::ReadProfileSnapshot(SettingsFilePath);
    };
    // One value read from the load's snapshot; fileValue() gives the snapshot's own.
    std::function<std::string(const std::string&, const std::string&)> readValue;
    // One entry set in the save; the real save's when not set.
    std::function<std::optional<platform::Failure>(const std::string&, const std::string&,
                                                   const std::string&)>
        writeValue;
    std::function<SaveReport()> commitSave; // the real save's commit when not set
    // The save's verdict on the file it left; the real save's when not set.
    std::function<std::optional<platform::Exposure>()> savedExposure;
    int snapshots = 0, saves = 0;           // made
    int snapshotsAlive = 0, savesAlive = 0; // alive now
    QList<platform::ProgramTrust> trusts;   // how far each start trusted its program
    std::function<bool(const std::string&, platform::ProgramTrust, platform::Exposure*)> start =
        [this](const std::string&, platform::ProgramTrust, platform::Exposure*) {
            errno = startSucceeds ? 0 : startError;
            return startSucceeds;
        };

    class Snapshot : public SettingsSnapshot {
    public:
        explicit Snapshot(FakeServices& fake) : SettingsSnapshot(fake.reading()), fake_(fake) {
            ++fake_.snapshots;
            ++fake_.snapshotsAlive;
            fake_.loading = this;
        }
        ~Snapshot() override {
            --fake_.snapshotsAlive;
            fake_.loading = nullptr;
        }
        std::string value(const std::string& section, const std::string& key) const override {
            return fake_.readValue ? fake_.readValue(section, key)
                                   : SettingsSnapshot::value(section, key);
        }

    private:
        FakeServices& fake_;
    };

    class Save : public SettingsSave {
    public:
        explicit Save(FakeServices& fake, std::function<void()> whileWaiting)
            : SettingsSave(std::move(whileWaiting)), fake_(fake) {
            ++fake_.saves;
            ++fake_.savesAlive;
        }
        ~Save() override { --fake_.savesAlive; }
        std::optional<platform::Failure> set(const std::string& section, const std::string& key,
                                             const std::string& value) override {
            fake_.maybeThrow(QStringLiteral("write"));
            return fake_.writeValue ? fake_.writeValue(section, key, value)
                                    : SettingsSave::set(section, key, value);
        }
        SaveReport commit() override {
            SaveReport report = fake_.commitSave ? fake_.commitSave() : SettingsSave::commit();
            if (fake_.savedExposure)
                report.exposure = fake_.savedExposure();
            return report;
        }

    private:
        FakeServices& fake_;
    };
    const Snapshot* loading = nullptr; // the load's snapshot while it lives

    // The value the load's snapshot holds, for a readValue that stands in front of it.
    std::string fileValue(const std::string& section, const std::string& key) const {
        return loading->SettingsSnapshot::value(section, key);
    }

    void maybeThrow(const QString& standIn) const {
        if (standIn == throwing)
            throw std::bad_alloc();
    }

    WindowServices platform() {
        WindowServices platform;
        platform.loadSettings = [this] { return std::make_unique<Snapshot>(*this); };
        platform.saveSettings = [this](std::function<void()> whileWaiting) {
            return std::make_unique<Save>(*this, std::move(whileWaiting));
        };
        platform.startProcess = [this](const std::string& commandLine, platform::ProgramTrust trust,
                                       platform::Exposure* refusal) {
            trusts << trust;
            commandLines << QByteArray::fromStdString(commandLine);
            settingsWhenStarted = EngineFolder::settings();
            maybeThrow(QStringLiteral("start"));
            return start(commandLine, trust, refusal);
        };
        platform.messageBox = [this](QWidget* owner, const QString& text,
                                     const QString& informative, const QString& caption,
                                     QMessageBox::Icon icon) {
            maybeThrow(QStringLiteral("messageBox"));
            messages << Message{owner, text, informative, caption, icon};
        };
        platform.printError = [this](const QString& line) {
            maybeThrow(QStringLiteral("printError"));
            errors << line;
        };
        platform.loadPicture = [this](const QString& resource) {
            pictures << resource;
            maybeThrow(resource);
            return WindowServices::Default().loadPicture(resource);
        };
        return platform;
    }
};

// The device-pixel ratio the tests run at: 2 when run with QT_SCALE_FACTOR=2.
qreal ScreenRatio() {
    const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    return factor > 0 ? factor : 1;
}

// An embedded picture, decoded; one drawn at twice the size ("@2x") has two device pixels to a
// pixel.
QImage Decoded(const QString& resource) {
    QFile file(resource);
    QImage image = file.open(QIODevice::ReadOnly) ? DecodeJPEG(file.readAll()) : QImage();
    image.setDevicePixelRatio(resource.contains(QLatin1String("@2x")) ? 2 : 1);
    return image;
}

QString Switches(const TForm1& form) {
    QString states;
    for (const QCheckBox* box : {form.Fullscreen, form.EnableHDR, form.ForceGPU, form.OutlinedFonts,
                                 form.EmulateMRT, form.RunInternalTests})
        states += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}

// What the window shows of the loaded settings: the module name, the texts of the combo boxes,
// the switches and the sound switch.
QStringList Shown(const TForm1& form) {
    return {form.ModuleName->text(),
            form.zBufferBits->currentText(),
            form.Resolution->currentText(),
            form.Multisampling->currentText(),
            form.Frequency->currentText(),
            form.BitsPerPixel->currentText(),
            form.TexturesQuality->currentText(),
            Switches(form),
            form.EnableSound->isChecked() ? QStringLiteral("sound") : QStringLiteral("no sound")};
}

// Shown() for FullSettings.
const QStringList FullSettingsShown = {QStringLiteral("Data\\System\\QuillmereGL.exe"),
                                       QStringLiteral("16"),
                                       QStringLiteral("1366x768 (widescreen)"),
                                       QStringLiteral("8"),
                                       QStringLiteral("59"),
                                       QStringLiteral("16"),
                                       QStringLiteral("Normal"),
                                       QStringLiteral("010101"),
                                       QStringLiteral("no sound")};

// Shown() for the window's design.
const QStringList DesignShown = {QString::fromLatin1(DesignedModule),
                                 QStringLiteral("24"),
                                 QStringLiteral("1024x768"),
                                 QStringLiteral("2"),
                                 QStringLiteral("120"),
                                 QStringLiteral("32"),
                                 QStringLiteral("High"),
                                 QStringLiteral("111111"),
                                 QStringLiteral("sound")};

// The current directory as this system names it, without links.
QString RealFolder() {
    return QFileInfo(QStringLiteral(".")).canonicalFilePath();
}

// The designed name of the control that holds the focus (a combo box for its line edit).
QString FocusName() {
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (!widget->objectName().isEmpty() &&
            !widget->objectName().startsWith(QLatin1String("qt_")))
            return widget->objectName();
    }
    return QString();
}

void ShowAndActivate(TForm1& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

const QByteArray FullSettings = Crlf({
    "; Engine settings",
    "[Engine]",
    "ModuleName= Data\\System\\QuillmereGL.exe",
    "LogLevel= 2",
    "RunInternalTests= true",
    "[Viewport]",
    "Width= 1366",
    "Height= 768",
    "Fullscreen= false",
    "zBufferBits= 16",
    "Multisample= 8",
    "Frequency= 59",
    "BitsPerPixel= 16",
    "[Renderer]",
    "EnablePostProcessing= true",
    "DisableCaps= false",
    "OutlinedFonts= true",
    "EmulateMRT= false",
    "TexturesQuality= Normal",
    "[Audio]",
    "AudioSubSystem= clNullAudioSubSystem",
});

// Loaded and saved again, this file changes: "True" is no switch value, so it is written " false".
const QByteArray CapitalTrue = Crlf({"[Viewport]", "Fullscreen= True"});

} // namespace

class tst_LauncherMain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // The window as designed.
    void geometry_data();
    void geometry();
    void designedValues();
    void labelsNameTheirControls_data();
    void labelsNameTheirControls();
    void pictures();
    void aboutPictureDecodedWhenShown_data();
    void aboutPictureDecodedWhenShown();
    void backgroundFollowsDesktopColours();

    // Loading the settings file.
    void loadTexts();
    void loadWithoutSettingsFile();
    void loadSeesOneVersion();
    void sessionsSpanTheirCalls();
    void missingSettingsFileIsReported_data();
    void missingSettingsFileIsReported();
    void loadResolution_data();
    void loadResolution();
    void loadSwitches_data();
    void loadSwitches();
    void loadSound_data();
    void loadSound();
    void loadModuleName_data();
    void loadModuleName();
    void loadFailureIsReported_data();
    void loadFailureIsReported();

    // The sound rule.
    void soundRuleOnClick();
    void soundRuleOnFocus();

    // Keyboard and editing.
    void focusStartsOnLaunch();
    void tabOrder_data();
    void tabOrder();
    void escapeDoesNothing();
    void keysOnLaunch_data();
    void keysOnLaunch();
    void keysOnExit_data();
    void keysOnExit();
    void typedTextIsKept();
    void completionFromItems();
    void loadedItemBecomesCurrent_data();
    void loadedItemBecomesCurrent();
    void moduleNameCannotBeEdited();

    // Saving and launching.
    void saveWritesEntriesInOrder();
    void unchangedReadOnlyFileLaunches();
    void saveResolution_data();
    void saveResolution();
    void saveLongText();
    void saveKeepsAnsiBytes();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void launchStartsModuleName_data();
    void launchStartsModuleName();
    void startJudgedOnLoadedFile_data();
    void startJudgedOnLoadedFile();
    void failedStartIsReported_data();
    void failedStartIsReported();
    void failedStartReason_data();
    void failedStartReason();
    void saveFailureReason_data();
    void saveFailureReason();

    // Nothing escapes a handler.
    void exceptionsStayInTheWindow_data();
    void exceptionsStayInTheWindow();
    void pictureFailureStaysInTheWindow();
};

void tst_LauncherMain::initTestCase() {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
}

void tst_LauncherMain::geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designed");
    // Captions may be wider in a stand-in font than in the design font: labels and check boxes
    // then grow to the right, never shrink or move.
    QTest::addColumn<bool>("mayGrow");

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

void tst_LauncherMain::geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, designed);
    QFETCH(bool, mayGrow);

    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    QCOMPARE(form.size(), QSize(567, 440));
    QCOMPARE(form.minimumSize(), form.maximumSize());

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
    if (mayGrow)
        QVERIFY2(actual.width() >= designed.width(), qPrintable(QString::number(actual.width())));
    else
        QCOMPARE(actual.width(), designed.width());
    if (const auto* box = qobject_cast<const QAbstractButton*>(control))
        QVERIFY2(actual.width() >= box->sizeHint().width(), "caption cut off");
}

// Before anything is loaded (the first read fails), every control shows its designed value.
void tst_LauncherMain::designedValues() {
    EngineFolder engine;
    FakeServices fake;
    fake.readValue = [](const std::string&, const std::string&) -> std::string {
        throw std::runtime_error("Stop");
    };
    TForm1 form(fake.platform());

    QCOMPARE(form.windowTitle(), QStringLiteral("Quillmere Engine launcher"));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(form.font().pixelSize(), 11);
    // The design's "MS Sans Serif", else what stands in for it, naming only faces installed: for
    // each one missing, Qt would have fontconfig work out what stands in for it.
    QFont design;
    design.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    design.setStyleHint(QFont::SansSerif);
    design.setPixelSize(11);
    QCOMPARE(QFontInfo(form.font()).family(), QFontInfo(design).family());
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : form.font().families())
        QVERIFY2(installed.contains(family, Qt::CaseInsensitive), qPrintable(family));

    QCOMPARE(form.Button1->text(), QStringLiteral("Launch"));
    QCOMPARE(form.Button2->text(), QStringLiteral("Exit"));
    QVERIFY(!form.Button1->isDefault() && !form.Button2->isDefault());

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
        QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
        texts << box->currentText();
    }
    QCOMPARE(texts, QStringList({"1024x768", "120", "32", "24", "2", "High"}));

    QCOMPARE(Switches(form), QStringLiteral("111111"));
    QVERIFY(form.EnableSound->isChecked());
    QVERIFY(form.Audio_BuiltIn->isChecked() && form.Audio_BuiltIn->isEnabled());
    QVERIFY(form.AudioSubSystem->isEnabled());
    QCOMPARE(form.AudioSubSystem->title(), QStringLiteral("Audio subsystem:"));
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
    int hinted = 0;
    for (const QWidget* widget : form.findChildren<QWidget*>())
        hinted += widget->toolTip().isEmpty() ? 0 : 1;
    QCOMPARE(hinted, 4);
}

void tst_LauncherMain::labelsNameTheirControls_data() {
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
void tst_LauncherMain::labelsNameTheirControls() {
    QFETCH(QString, label);
    QFETCH(QString, control);

    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    QLabel* labelWidget = form.findChild<QLabel*>(label);
    QWidget* widget = form.findChild<QWidget*>(control);
    QCOMPARE(labelWidget->buddy(), widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QStringList labels;
    for (const auto& relation : accessible->relations(QAccessible::Label))
        labels << relation.first->object()->objectName();
    QCOMPARE(labels, QStringList({label}));
}

// The pictures keep their designed logical sizes at every scale; where a pixel has two device
// pixels, they are the ones drawn at twice the size, so they stay sharp.
void tst_LauncherMain::pictures() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    ShowAndActivate(form);
    QCOMPARE(form.devicePixelRatioF(), ScreenRatio());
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
    const QImage bannerShown = form.Image2->grab().toImage().convertToFormat(QImage::Format_RGB32);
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
    const QColor corner = aboutShown.pixelColor(aboutShown.width() - 2, aboutShown.height() - 2);
    const QColor expected = aboutImage.pixelColor(aboutImage.width() - 2, aboutImage.height() - 2);
    QVERIFY2(qAbs(corner.red() - expected.red()) < 24 && qAbs(corner.blue() - expected.blue()) < 24,
             "the picture does not fill the control");

    QCOMPARE(fake.pictures, QStringList({QStringLiteral(":/banner") + suffix,
                                         QStringLiteral(":/about") + suffix}));
}

void tst_LauncherMain::aboutPictureDecodedWhenShown_data() {
    QTest::addColumn<QString>("firstPage");
    QTest::newRow("window opens on Graphics") << "Graphics";
    QTest::newRow("window opens on About") << "TabSheet1";
}

// The About picture is decoded when its page is first shown, before it is painted, and only once;
// until then only the banner is decoded.
void tst_LauncherMain::aboutPictureDecodedWhenShown() {
    QFETCH(QString, firstPage);

    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    const QString suffix = ScreenRatio() > 1 ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg");
    const QStringList bannerOnly = {QStringLiteral(":/banner") + suffix};
    const QStringList both = bannerOnly + QStringList{QStringLiteral(":/about") + suffix};

    form.PageControl1->setCurrentWidget(form.findChild<QWidget*>(firstPage));
    QCOMPARE(fake.pictures, bannerOnly);
    QVERIFY(form.Image1->pixmap().isNull());
    ShowAndActivate(form);
    // Opening on the About page decodes the picture before the window's first paint.
    const QStringList whileOnOtherPages = firstPage == "TabSheet1" ? both : bannerOnly;
    for (QWidget* page : {form.Graphics, form.About, form.TabSheet2}) {
        form.PageControl1->setCurrentWidget(page);
        QCOMPARE(fake.pictures, whileOnOtherPages);
    }
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QCOMPARE(fake.pictures, both);
    QCOMPARE(form.Image1->pixmap().toImage(), Decoded(both.last()));
    form.PageControl1->setCurrentWidget(form.Graphics);
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QCOMPARE(fake.pictures, both);
}

// When the desktop's colours change while the window is open (light to dark and back), the
// window's background follows, in the button-face colour of the new palette.
void tst_LauncherMain::backgroundFollowsDesktopColours() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);

    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{light};

    // Between the page control and the buttons, where only the window's background shows.
    const auto background = [&form] { return form.grab().toImage().pixelColor(4, 420); };
    QCOMPARE(background(), light.color(QPalette::Button));
    // The desktop's palette reaches the widgets through posted events.
    QApplication::setPalette(dark);
    QTRY_COMPARE(background(), QColor(0x35, 0x35, 0x35));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(0x35, 0x35, 0x35));
    QCOMPARE(form.Graphics->palette().color(QPalette::Window), QColor(0x35, 0x35, 0x35));
    QApplication::setPalette(light);
    QTRY_COMPARE(background(), light.color(QPalette::Button));
}

void tst_LauncherMain::loadTexts() {
    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.platform());

    QCOMPARE(Shown(form), FullSettingsShown);
    QVERIFY(fake.messages.isEmpty());
    // Values the lists lack are shown as they are; no item is added for them.
    QCOMPARE(form.Frequency->count(), 6);
    QCOMPARE(form.Resolution->count(), 17);
}

// Another program saves the settings file right after the load's first read: the whole load
// still shows the file as it was when the load began, never a mix of the two.
void tst_LauncherMain::loadSeesOneVersion() {
    EngineFolder engine(FullSettings);
    const QByteArray saved = Crlf({
        "[Engine]",
        "ModuleName= Data\\System\\Other.exe",
        "RunInternalTests= false",
        "[Viewport]",
        "Width= 800",
        "Height= 600",
        "Fullscreen= true",
        "zBufferBits= 24",
        "Multisample= 2",
        "Frequency= 75",
        "BitsPerPixel= 32",
        "[Renderer]",
        "EnablePostProcessing= false",
        "DisableCaps= true",
        "OutlinedFonts= false",
        "EmulateMRT= true",
        "TexturesQuality= Low",
        "[Audio]",
        "AudioSubSystem= clAudioSubSystem",
    });
    FakeServices fake;
    int reads = 0;
    fake.readValue = [&](const std::string& section, const std::string& key) {
        const std::string value = fake.fileValue(section, key);
        if (++reads == 1) {
            // Saved as editors do: a new file renamed over the old one.
            QFile next(QStringLiteral("data/stdconfig/next.ini"));
            if (next.open(QIODevice::WriteOnly) && next.write(saved) == saved.size()) {
                next.close();
                std::rename("data/stdconfig/next.ini", "data/stdconfig/engine.ini");
            }
        }
        return value;
    };
    TForm1 form(fake.platform());

    QCOMPARE(EngineFolder::settings(), saved);
    QCOMPARE(reads, 15);
    QCOMPARE(Shown(form), FullSettingsShown);
}

// The load's reads are made while its one snapshot is held, and the save's writes while its one
// save is held; the window reaches both through its services, so with stand-ins for them no real
// file is read or written, and the settings path is walked by nothing else.
void tst_LauncherMain::sessionsSpanTheirCalls() {
    EngineFolder engine; // no settings file
    FakeServices fake;
    int reads = 0, writes = 0, outside = 0;
    fake.reading = [] {
        platform::ProfileSnapshot reading;
        reading.content = std::string();
        reading.path = "/elsewhere/engine.ini";
        return reading;
    };
    fake.readValue = [&](const std::string&, const std::string& key) {
        ++reads;
        outside += fake.snapshotsAlive != 1;
        return key == "Width" ? std::string("1280") : std::string();
    };
    fake.writeValue = [&](const std::string&, const std::string&, const std::string&) {
        ++writes;
        outside += fake.savesAlive != 1;
        return std::optional<platform::Failure>();
    };
    fake.commitSave = [] { return SaveReport(); };
    TForm1 form(fake.platform());
    QCOMPARE(form.Resolution->currentText(), QStringLiteral("1280x"));
    form.Button1->click();

    QCOMPARE(fake.snapshots, 1);
    QCOMPARE(reads, 15);
    QCOMPARE(fake.saves, 1);
    QCOMPARE(writes, 14);
    QCOMPARE(outside, 0);
    QVERIFY(fake.snapshotsAlive == 0 && fake.savesAlive == 0);
    QVERIFY(fake.errors.isEmpty());
    QVERIFY(!QFile::exists(QString(testsupport::SettingsFile)));
}

// Without a settings file the user is told so before the window opens, and the window shows
// its designed values, which Launch then writes into a new file. (The window used to open
// quietly with every list empty, "x" as the resolution and every switch cleared.)
void tst_LauncherMain::loadWithoutSettingsFile() {
    EngineFolder engine;
    QVERIFY(QDir().mkpath(QStringLiteral("data/stdconfig"))); // the folder without the file
    FakeServices fake;
    TForm1 form(fake.platform());

    const QString text =
        QStringLiteral("The settings file \"%1/data/stdconfig/engine.ini\" does not exist. The "
                       "window shows the designed values, and Launch will create the file.")
            .arg(RealFolder());
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, text);
    QCOMPARE(fake.messages[0].informative, QString());
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Quillmere Engine Launcher"));
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.messages[0].owner, nullptr);
    QCOMPARE(fake.errors, QStringList({text}));
    QCOMPARE(Shown(form), DesignShown);
    QVERIFY(!QFile::exists(QString(testsupport::SettingsFile)));

    ShowAndActivate(form);
    QCOMPARE(FocusName(), QStringLiteral("Button1"));
    form.Button1->click();
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(EngineFolder::settings(),
             Crlf({"[Viewport]", "zBufferBits= 24", "Multisample= 2", "Width= 1024", "Height= 768",
                   "Fullscreen= true", "Frequency= 120", "BitsPerPixel= 32", "[Renderer]",
                   "EnablePostProcessing= true", "DisableCaps= true", "OutlinedFonts= true",
                   "EmulateMRT= true", "TexturesQuality= High", "[Engine]",
                   "RunInternalTests= true", "[Audio]", "AudioSubSystem= clAudioSubSystem"}));
}

void tst_LauncherMain::missingSettingsFileIsReported_data() {
    // How the settings file is made in the engine's folder: "none", "file" (an empty one at
    // the path given), "folder", "fifo", "loop" (a link to itself), "foreign link" (a link of
    // another user to a file), "dangling link" (the user's own, to nothing), "unreadable" (no
    // read permission).
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("path");
    // What the user is told, %1 standing for the engine's folder; nothing when empty.
    QTest::addColumn<QString>("text");

    const QString settings = QStringLiteral("data/stdconfig/engine.ini");
    const QString tryToSave = QStringLiteral(
        " The window shows the designed values, and Launch will try to save them to the file.");
    QTest::newRow("no data folder")
        << "none" << QString()
        << "The settings file \"%1/data/stdconfig/engine.ini\" was not found: the folder "
           "\"%1/data/stdconfig\" does not exist. Start the launcher in the engine's folder. The "
           "window shows the designed values; Launch cannot save them there.";
    QTest::newRow("no settings file")
        << "file"
        << "data/stdconfig/other.ini"
        << "The settings file \"%1/data/stdconfig/engine.ini\" does not exist. The window shows "
           "the designed values, and Launch will create the file.";
    QTest::newRow("found in its real case, as copied from Windows")
        << "file"
        << "Data/StdConfig/Other.ini"
        << "The settings file \"%1/Data/StdConfig/engine.ini\" does not exist. The window shows "
           "the designed values, and Launch will create the file.";
    QTest::newRow("a folder of that name")
        << "folder" << settings
        << "The settings file \"%1/data/stdconfig/engine.ini\" is a folder." + tryToSave;
    QTest::newRow("a FIFO") << "fifo" << settings
                            << "The settings file \"%1/data/stdconfig/engine.ini\" is not a "
                               "regular file." +
                                   tryToSave;
    QTest::newRow("a loop of links")
        << "loop" << settings
        << "The settings file \"%1/data/stdconfig/engine.ini\" is a symbolic link that cannot be "
           "followed." +
               tryToSave;
    QTest::newRow("another user's link")
        << "foreign link" << settings
        << "The settings file \"%1/data/stdconfig/engine.ini\" is reached through the symbolic "
           "link \"%1/data/stdconfig/engine.ini\" of user 4242, another user, which the launcher "
           "does not follow. The window shows the designed values; Launch cannot save them "
           "there.";
    QTest::newRow("the user's own link to nothing")
        << "dangling link" << settings
        << "The settings file \"%1/data/stdconfig/engine.ini\" is a symbolic link to nothing, "
           "and the launcher makes no file through a link. The window shows the designed "
           "values; Launch cannot save them there.";
    QTest::newRow("no read permission")
        << "unreadable" << settings
        << "You may not read the settings file \"%1/data/stdconfig/engine.ini\"." + tryToSave;
    QTest::newRow("settings file") << "file" << settings << QString();
    QTest::newRow("in other case, as copied from Windows")
        << "file"
        << "Data/StdConfig/Engine.ini" << QString();
}

// A settings file that is missing or cannot be read is named by its real path in a box before
// the window opens, with the reason and what happens now; standard error gets the same text.
// The window then keeps its designed values.
void tst_LauncherMain::missingSettingsFileIsReported() {
    QFETCH(QString, made);
    QFETCH(QString, path);
    QFETCH(QString, text);

    EngineFolder engine;
    if (made != QLatin1String("none")) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QByteArray name = QFile::encodeName(path);
        if (made == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (made == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(name.constData(), 0644) == 0);
        } else if (made == QLatin1String("loop")) {
            QVERIFY(::symlink("engine.ini", name.constData()) == 0);
        } else if (made == QLatin1String("dangling link")) {
            QVERIFY(::symlink("missing.ini", name.constData()) == 0);
        } else if (made == QLatin1String("foreign link")) {
            QFile target(QStringLiteral("data/stdconfig/elsewhere.ini"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            QVERIFY(::symlink("elsewhere.ini", name.constData()) == 0);
            if (::lchown(name.constData(), 4242, 4242) != 0)
                QSKIP("giving a link to another user needs root");
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (made == QLatin1String("unreadable")) {
                QVERIFY(file.setPermissions(QFile::WriteOwner));
                if (::access(name.constData(), R_OK) == 0)
                    QSKIP("root reads a file without read permission");
            }
        }
    }
    FakeServices fake;
    TForm1 form(fake.platform());

    if (text.isEmpty()) {
        QVERIFY(fake.messages.isEmpty());
        QVERIFY(fake.errors.isEmpty());
        return;
    }
    text = text.arg(RealFolder());
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, text);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Quillmere Engine Launcher"));
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.messages[0].owner, nullptr);
    QCOMPARE(fake.errors, QStringList({text}));
    QCOMPARE(Shown(form), DesignShown);
    QVERIFY(form.AudioSubSystem->isEnabled() && form.Audio_BuiltIn->isChecked());
}

void tst_LauncherMain::loadResolution_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1920x1080") << Crlf({"Width= 1920", "Height= 1080"}) << "1920x1080 (widescreen)";
    QTest::newRow("1024x768, exactly 4:3") << Crlf({"Width= 1024", "Height= 768"}) << "1024x768";
    QTest::newRow("1600x1200, exactly 4:3") << Crlf({"Width=1600", "Height=1200"}) << "1600x1200";
    QTest::newRow("1280x1024") << Crlf({"Width= 1280", "Height= 1024"}) << "1280x1024";
    QTest::newRow("negative height") << Crlf({"Width= 1920", "Height= -1080"}) << "1920x-1080";
    QTest::newRow("both negative")
        << Crlf({"Width= -1920", "Height= -1080"}) << "-1920x-1080 (widescreen)";
    QTest::newRow("hexadecimal") << Crlf({"Width= $780", "Height= $438"})
                                 << "$780x$438 (widescreen)";
    QTest::newRow("height 0") << Crlf({"Width= 1280", "Height= 0"}) << "1280x0";
    QTest::newRow("height missing") << Crlf({"Width= 1280"}) << "1280x";
    QTest::newRow("height not a number") << Crlf({"Width= 1280", "Height= tall"}) << "1280xtall";
    QTest::newRow("width missing") << Crlf({"Height= 768"}) << "x768";
}

void tst_LauncherMain::loadResolution() {
    QFETCH(QByteArray, entries);
    QFETCH(QString, expected);

    EngineFolder engine("[Viewport]\r\n" + entries +
                        "[Audio]\r\nAudioSubSystem= clNullAudioSubSystem\r\n");
    FakeServices fake;
    TForm1 form(fake.platform());
    QCOMPARE(form.Resolution->currentText(), expected);
    QVERIFY(fake.messages.isEmpty());
    // The load went on to its end.
    QVERIFY(!form.EnableSound->isChecked());
}

void tst_LauncherMain::loadSwitches_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("checked");

    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("true after a blank") << QByteArray(" true") << true;
    QTest::newRow("False") << QByteArray("false") << false;
    QTest::newRow("True") << QByteArray("True") << false;
    QTest::newRow("TRUE") << QByteArray("TRUE") << false;
    QTest::newRow("1") << QByteArray("1") << false;
    QTest::newRow("yes") << QByteArray("yes") << false;
    QTest::newRow("true with more") << QByteArray("true1") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

// Every switch is on exactly when its value is the word "true".
void tst_LauncherMain::loadSwitches() {
    QFETCH(QByteArray, value);
    QFETCH(bool, checked);

    EngineFolder engine(Crlf({"[Engine]"}) + "RunInternalTests=" + value + "\r\n" +
                        "[Viewport]\r\nFullscreen=" + value + "\r\n" +
                        "[Renderer]\r\nEnablePostProcessing=" + value + "\r\nDisableCaps=" + value +
                        "\r\nOutlinedFonts=" + value + "\r\nEmulateMRT=" + value + "\r\n");
    FakeServices fake;
    TForm1 form(fake.platform());
    QCOMPARE(Switches(form), QString(6, checked ? QLatin1Char('1') : QLatin1Char('0')));
}

void tst_LauncherMain::loadSound_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("on");

    QTest::newRow("null subsystem")
        << Crlf({"[Audio]", "AudioSubSystem= clNullAudioSubSystem"}) << false;
    QTest::newRow("built-in subsystem")
        << Crlf({"[Audio]", "AudioSubSystem= clAudioSubSystem"}) << true;
    QTest::newRow("other case") << Crlf({"[Audio]", "AudioSubSystem= clnullaudiosubsystem"})
                                << true;
    QTest::newRow("empty") << Crlf({"[Audio]", "AudioSubSystem="}) << true;
    QTest::newRow("missing") << Crlf({"[Audio]"}) << true;
}

void tst_LauncherMain::loadSound() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, on);

    EngineFolder engine(settings);
    FakeServices fake;
    TForm1 form(fake.platform());
    QCOMPARE(form.EnableSound->isChecked(), on);
    QCOMPARE(form.AudioSubSystem->isEnabled(), on);
    QCOMPARE(form.Audio_BuiltIn->isEnabled(), on);
    QCOMPARE(form.Audio_BuiltIn->isChecked(), on);
}

void tst_LauncherMain::loadModuleName_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("expected");

    QTest::newRow("replaced") << Crlf({"[Engine]", "ModuleName= Bin\\Engine64.exe -window"})
                              << "Bin\\Engine64.exe -window";
    QTest::newRow("empty keeps the design")
        << Crlf({"[Engine]", "ModuleName="}) << QString::fromLatin1(DesignedModule);
    QTest::newRow("missing keeps the design")
        << Crlf({"[Engine]", "LogLevel= 2"}) << QString::fromLatin1(DesignedModule);
}

void tst_LauncherMain::loadModuleName() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, expected);

    EngineFolder engine(settings);
    FakeServices fake;
    TForm1 form(fake.platform());
    QCOMPARE(form.ModuleName->text(), expected);
}

void tst_LauncherMain::loadFailureIsReported_data() {
    QTest::addColumn<QString>("failingKey");
    // A std::runtime_error with this message; "std::bad_alloc" throws one, and a null message
    // something that is no std::exception.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("zBufferBits");
    QTest::addColumn<QString>("resolution");

    QTest::newRow("first read") << "ModuleName"
                                << "Boom"
                                << "Boom."
                                << "24"
                                << "1024x768";
    QTest::newRow("full stop kept") << "ModuleName"
                                    << "Disk gone."
                                    << "Disk gone."
                                    << "24"
                                    << "1024x768";
    QTest::newRow("at the height") << "Height"
                                   << "Boom"
                                   << "Boom."
                                   << "16"
                                   << "1024x768";
    QTest::newRow("after the resolution") << "Fullscreen"
                                          << "Boom"
                                          << "Boom."
                                          << "16"
                                          << "1366x768 (widescreen)";
    QTest::newRow("out of memory") << "Fullscreen"
                                   << "std::bad_alloc"
                                   << "Cannot allocate memory."
                                   << "16"
                                   << "1366x768 (widescreen)";
    QTest::newRow("no std::exception") << "ModuleName" << QString() << "Unknown error."
                                       << "24"
                                       << "1024x768";
}

// A failure that escapes the load is shown, and the window opens with what was loaded.
void tst_LauncherMain::loadFailureIsReported() {
    QFETCH(QString, failingKey);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(QString, zBufferBits);
    QFETCH(QString, resolution);

    EngineFolder engine(FullSettings);
    FakeServices fake;
    fake.readValue = [&](const std::string& section, const std::string& key) {
        if (QString::fromStdString(key) == failingKey) {
            if (message.isNull())
                throw 42;
            if (message == QLatin1String("std::bad_alloc"))
                throw std::bad_alloc();
            throw std::runtime_error(message.toStdString());
        }
        return fake.fileValue(section, key);
    };
    TForm1 form(fake.platform());

    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, shown);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Quillmere Engine Launcher"));
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.messages[0].owner, nullptr);
    QCOMPARE(form.zBufferBits->currentText(), zBufferBits);
    QCOMPARE(form.Resolution->currentText(), resolution);
    // The rest keeps its designed values.
    QCOMPARE(Switches(form), QStringLiteral("111111"));
    QVERIFY(form.EnableSound->isChecked() && form.Audio_BuiltIn->isEnabled());
    QCOMPARE(form.Frequency->currentText(), QStringLiteral("120"));
}

void tst_LauncherMain::soundRuleOnClick() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    form.PageControl1->setCurrentWidget(form.About);
    ShowAndActivate(form);

    QTest::mouseClick(form.EnableSound, Qt::LeftButton);
    QVERIFY(!form.EnableSound->isChecked());
    QVERIFY(!form.AudioSubSystem->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isChecked());

    QTest::mouseClick(form.EnableSound, Qt::LeftButton);
    QVERIFY(form.EnableSound->isChecked());
    QVERIFY(form.AudioSubSystem->isEnabled());
    QVERIFY(form.Audio_BuiltIn->isEnabled());
    QVERIFY(form.Audio_BuiltIn->isChecked());

    // The option stays chosen when clicked again: it is the only one.
    QTest::mouseClick(form.Audio_BuiltIn, Qt::LeftButton);
    QVERIFY(form.Audio_BuiltIn->isChecked());
}

// Tabbing onto Enable sound applies the rule without changing the switch.
void tst_LauncherMain::soundRuleOnFocus() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    form.PageControl1->setCurrentWidget(form.About);
    ShowAndActivate(form);

    {
        const QSignalBlocker quiet(form.EnableSound);
        form.EnableSound->setChecked(false);
    }
    QVERIFY(form.Audio_BuiltIn->isChecked());
    form.PageControl1->tabBar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("EnableSound"));
    QVERIFY(!form.EnableSound->isChecked());
    QVERIFY(!form.AudioSubSystem->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isChecked());
}

void tst_LauncherMain::focusStartsOnLaunch() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);
    QCOMPARE(FocusName(), QStringLiteral("Button1"));
}

void tst_LauncherMain::tabOrder_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("order");

    const QStringList window = {"Button1", "Button2", "PageControl1"};
    QTest::newRow("Graphics") << "Graphics"
                              << window +
                                     QStringList{"BitsPerPixel", "Resolution",      "zBufferBits",
                                                 "Fullscreen",   "Frequency",       "Multisampling",
                                                 "EnableHDR",    "TexturesQuality", "Button1"};
    QTest::newRow("Sound") << "About"
                           << window + QStringList{"EnableSound", "Audio_BuiltIn", "Button1"};
    QTest::newRow("About") << "TabSheet1" << window + QStringList{"Button1"};
    QTest::newRow("Developer") << "TabSheet2"
                               << window + QStringList{"ForceGPU", "OutlinedFonts", "EmulateMRT",
                                                       "RunInternalTests", "Button1"};
}

void tst_LauncherMain::tabOrder() {
    QFETCH(QString, page);
    QFETCH(QStringList, order);

    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    form.PageControl1->setCurrentWidget(form.findChild<QWidget*>(page));
    ShowAndActivate(form);
    form.Button1->setFocus();

    QStringList visited = {FocusName()};
    for (int step = 1; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << FocusName();
    }
    QCOMPARE(visited, order);
}

void tst_LauncherMain::escapeDoesNothing() {
    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);

    for (QWidget* target :
         {static_cast<QWidget*>(form.Button1), static_cast<QWidget*>(form.Resolution)}) {
        target->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QVERIFY(form.isVisible());
    QVERIFY(fake.commandLines.isEmpty() && fake.messages.isEmpty());
    QCOMPARE(EngineFolder::settings(), FullSettings);
}

void tst_LauncherMain::keysOnLaunch_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;
}

// Launch holds the focus, so the key pressed at once saves, starts the engine and closes.
void tst_LauncherMain::keysOnLaunch() {
    QFETCH(Qt::Key, key);

    EngineFolder engine(CapitalTrue);
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);

    QTest::keyClick(QApplication::focusWidget(), key);
    QCOMPARE(fake.commandLines, QList<QByteArray>({DesignedModule}));
    QVERIFY(fake.settingsWhenStarted.contains("Fullscreen= false\r\n"));
    QTRY_VERIFY(!form.isVisible());
}

void tst_LauncherMain::keysOnExit_data() {
    keysOnLaunch_data();
}

// Exit closes without saving, whatever the user changed.
void tst_LauncherMain::keysOnExit() {
    QFETCH(Qt::Key, key);

    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);
    form.Fullscreen->setChecked(true);
    form.Resolution->setEditText(QStringLiteral("800x600"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Button2"));
    QTest::keyClick(QApplication::focusWidget(), key);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(fake.commandLines.isEmpty());
    QCOMPARE(EngineFolder::settings(), FullSettings);
}

// Any typed text is kept as typed: the items are only suggestions.
void tst_LauncherMain::typedTextIsKept() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);

    form.Resolution->setFocus();
    form.Resolution->lineEdit()->clear();
    QTest::keyClicks(form.Resolution->lineEdit(), QStringLiteral("1366x768"));
    QTest::keyClick(form.Resolution->lineEdit(), Qt::Key_Return);
    QCOMPARE(form.Resolution->currentText(), QStringLiteral("1366x768"));
    QCOMPARE(form.Resolution->count(), 17);
}

// Typing completes from the first item that begins with the typed text, ignoring case; the
// completed part is selected, so typing on replaces it.
void tst_LauncherMain::completionFromItems() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);

    QLineEdit* edit = form.TexturesQuality->lineEdit();
    form.TexturesQuality->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("n"));
    QCOMPARE(edit->text(), QStringLiteral("normal"));
    QCOMPARE(edit->selectedText(), QStringLiteral("ormal"));

    edit = form.Resolution->lineEdit();
    form.Resolution->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1280x7"));
    QCOMPARE(edit->text(), QStringLiteral("1280x720 (widescreen)"));
    QCOMPARE(edit->selectedText(), QStringLiteral("20 (widescreen)"));
    QTest::keyClicks(edit, QStringLiteral("68"));
    QCOMPARE(edit->text(), QStringLiteral("1280x768 (widescreen)"));
}

void tst_LauncherMain::loadedItemBecomesCurrent_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("list");  // the editable list's name
    QTest::addColumn<QString>("shown"); // its text once loaded
    QTest::addColumn<int>("current");   // its current item then, -1 for none
    QTest::addColumn<int>("key");       // pressed in it then, 0 for none
    QTest::addColumn<QString>("next");  // its text after the key
    QTest::addColumn<QByteArray>("key_written");
    QTest::addColumn<QByteArray>("written"); // what Launch then writes

    QTest::newRow("Resolution") << Crlf({"[Viewport]", "Width= 1280", "Height= 720"})
                                << "Resolution"
                                << "1280x720 (widescreen)" << 5 << int(Qt::Key_Down)
                                << "1280x768 (widescreen)" << QByteArray("Height")
                                << QByteArray(" 768");
    QTest::newRow("Frequency") << Crlf({"[Viewport]", "Frequency= 75"}) << "Frequency"
                               << "75" << 1 << int(Qt::Key_Down) << "85" << QByteArray("Frequency")
                               << QByteArray(" 85");
    QTest::newRow("BitsPerPixel") << Crlf({"[Viewport]", "BitsPerPixel= 16"}) << "BitsPerPixel"
                                  << "16" << 0 << int(Qt::Key_Down) << "32"
                                  << QByteArray("BitsPerPixel") << QByteArray(" 32");
    QTest::newRow("zBufferBits") << Crlf({"[Viewport]", "zBufferBits= 32"}) << "zBufferBits"
                                 << "32" << 2 << int(Qt::Key_Up) << "24"
                                 << QByteArray("zBufferBits") << QByteArray(" 24");
    QTest::newRow("Multisampling")
        << Crlf({"[Viewport]", "Multisample= 8"}) << "Multisampling"
        << "8" << 3 << int(Qt::Key_Down) << "16" << QByteArray("Multisample") << QByteArray(" 16");
    QTest::newRow("TexturesQuality")
        << Crlf({"[Renderer]", "TexturesQuality= Low"}) << "TexturesQuality"
        << "Low" << 0 << int(Qt::Key_Down) << "Normal" << QByteArray("TexturesQuality")
        << QByteArray(" Normal");
    QTest::newRow("not an item") << Crlf({"[Viewport]", "Frequency= 59"}) << "Frequency"
                                 << "59" << -1 << 0 << "59" << QByteArray("Frequency")
                                 << QByteArray(" 59");
    QTest::newRow("an item in other case")
        << Crlf({"[Renderer]", "TexturesQuality= low"}) << "TexturesQuality"
        << "low" << -1 << 0 << "low" << QByteArray("TexturesQuality") << QByteArray(" low");
}

// A loaded text that is one of a list's items makes that item the current one, so the list
// highlights it and Up and Down move on from it; any other text is shown as it is. Launch writes
// the text.
void tst_LauncherMain::loadedItemBecomesCurrent() {
    QFETCH(QByteArray, entries);
    QFETCH(QString, list);
    QFETCH(QString, shown);
    QFETCH(int, current);
    QFETCH(int, key);
    QFETCH(QString, next);
    QFETCH(QByteArray, key_written);
    QFETCH(QByteArray, written);

    EngineFolder engine(entries);
    FakeServices fake;
    TForm1 form(fake.platform());
    QComboBox* box = form.findChild<QComboBox*>(list);
    QVERIFY(box);
    const int items = box->count();
    QCOMPARE(box->currentText(), shown);
    QCOMPARE(box->currentIndex(), current);

    ShowAndActivate(form);
    if (key != 0) {
        box->setFocus();
        QTest::keyClick(box->lineEdit(), Qt::Key(key));
    }
    QCOMPARE(box->currentText(), next);
    QCOMPARE(box->count(), items);
    form.Button1->click();
    QCOMPARE(EngineFolder::stored(key_written), written);
}

void tst_LauncherMain::moduleNameCannotBeEdited() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.platform());
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    ShowAndActivate(form);

    QVERIFY(!form.ModuleName->isEnabled());
    QTest::mouseClick(form.ModuleName, Qt::LeftButton);
    QTest::keyClicks(form.ModuleName, QStringLiteral("evil.exe"));
    QCOMPARE(form.ModuleName->text(), QString::fromLatin1(DesignedModule));
}

// Fourteen entries, one at a time and in this order; new keys land after their section's last
// entry and new sections at the end, so the file shows the order. The module name is never
// written, and what the launcher does not manage stays as it was.
void tst_LauncherMain::saveWritesEntriesInOrder() {
    EngineFolder engine(
        Crlf({"; Engine settings", "[Engine]", "LogLevel= 2", "", "[Network]", "Port= 7777"}));
    FakeServices fake;
    TForm1 form(fake.platform());
    form.zBufferBits->setEditText(QStringLiteral("24"));
    form.Multisampling->setEditText(QStringLiteral("4"));
    form.Resolution->setEditText(QStringLiteral("1280x720 (widescreen)"));
    form.Fullscreen->setChecked(true);
    form.EnableHDR->setChecked(false);
    form.ForceGPU->setChecked(true);
    form.OutlinedFonts->setChecked(false);
    form.EmulateMRT->setChecked(true);
    form.RunInternalTests->setChecked(false);
    form.Frequency->setEditText(QStringLiteral("75"));
    form.BitsPerPixel->setEditText(QStringLiteral("32"));
    form.TexturesQuality->setEditText(QStringLiteral("High"));
    form.EnableSound->setChecked(true);

    form.Button1->click();

    QCOMPARE(EngineFolder::settings(), Crlf({"; Engine settings",
                                             "[Engine]",
                                             "LogLevel= 2",
                                             "RunInternalTests= false",
                                             "",
                                             "[Network]",
                                             "Port= 7777",
                                             "[Viewport]",
                                             "zBufferBits= 24",
                                             "Multisample= 4",
                                             "Width= 1280",
                                             "Height= 720",
                                             "Fullscreen= true",
                                             "Frequency= 75",
                                             "BitsPerPixel= 32",
                                             "[Renderer]",
                                             "EnablePostProcessing= false",
                                             "DisableCaps= true",
                                             "OutlinedFonts= false",
                                             "EmulateMRT= true",
                                             "TexturesQuality= High",
                                             "[Audio]",
                                             "AudioSubSystem= clAudioSubSystem"}));
    QVERIFY(fake.messages.isEmpty());
}

// A settings file the user may not change, as a system-wide installation's is for players
// outside its group: Launch with nothing changed has nothing to write, so it says nothing and
// starts the engine.
void tst_LauncherMain::unchangedReadOnlyFileLaunches() {
    EngineFolder engine(FullSettings);
    {
        FakeServices first; // a first Launch writes the file in the window's own way
        TForm1 form(first.platform());
        form.Button1->click();
        QVERIFY(first.messages.isEmpty());
    }
    QVERIFY(QFile::setPermissions(QString(testsupport::SettingsFile),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = EngineFolder::settings();
    FakeServices fake;
    TForm1 form(fake.platform());
    form.Button1->click();

    QVERIFY(fake.messages.isEmpty());
    QVERIFY(fake.errors.isEmpty());
    QCOMPARE(fake.commandLines.size(), 1);
    QCOMPARE(EngineFolder::settings(), before);
}

void tst_LauncherMain::saveResolution_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QByteArray>("height");

    QTest::newRow("1024x768") << "1024x768" << QByteArray(" 1024") << QByteArray(" 768");
    QTest::newRow("with mark") << "1600x1024 (widescreen)" << QByteArray(" 1600")
                               << QByteArray(" 1024");
    QTest::newRow("blanks around x") << "1024 x 768" << QByteArray(" 1024 ") << QByteArray("  768");
    QTest::newRow("no x") << "1024" << QByteArray(" ") << QByteArray(" 1024");
    QTest::newRow("empty") << "" << QByteArray(" ") << QByteArray(" ");
    QTest::newRow("not numbers") << "wide x tall" << QByteArray(" wide ") << QByteArray("  tall");
}

void tst_LauncherMain::saveResolution() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, width);
    QFETCH(QByteArray, height);

    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.platform());
    form.Resolution->setEditText(typed);
    form.Button1->click();
    QCOMPARE(EngineFolder::stored("Width"), width);
    QCOMPARE(EngineFolder::stored("Height"), height);
}

// A value stays within the 254 characters a setting can hold: the blank and 253 characters.
void tst_LauncherMain::saveLongText() {
    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.platform());
    QString typed;
    for (int index = 0; index < 300; ++index)
        typed += QLatin1Char('a' + index % 26);
    form.Frequency->setEditText(typed);
    form.TexturesQuality->setEditText(typed);
    form.EnableSound->setChecked(false);
    form.Button1->click();

    const QByteArray expected = ' ' + typed.left(253).toLatin1();
    QCOMPARE(EngineFolder::stored("Frequency"), expected);
    QCOMPARE(EngineFolder::stored("TexturesQuality"), expected);
    QCOMPARE(EngineFolder::stored("AudioSubSystem"), QByteArray(" clNullAudioSubSystem"));
}

// Bytes read go back unchanged, and a character without a single-byte form becomes its
// look-alike, or '?' where it has none.
void tst_LauncherMain::saveKeepsAnsiBytes() {
    EngineFolder engine(Crlf({"[Renderer]"}) + "TexturesQuality= Tr\xe8s \x80\x81 haute\r\n");
    FakeServices fake;
    TForm1 form(fake.platform());
    QCOMPARE(form.TexturesQuality->currentText(), QStringLiteral("Tr\u00e8s \u20ac\u0081 haute"));
    form.Frequency->setEditText(QStringLiteral("60 \u03a9\u65e5"));
    form.Button1->click();
    QCOMPARE(EngineFolder::stored("TexturesQuality"), QByteArray(" Tr\xe8s \x80\x81 haute"));
    QCOMPARE(EngineFolder::stored("Frequency"), QByteArray(" 60 O?"));
}

// The save's messages name the settings file by its real path; %1 stands for the engine's folder.
// What happens after a failed save: the engine starts all the same, with what the file holds.
const QString StartsWithFile =
    QStringLiteral("The engine starts with the settings the file already holds.");
const QString StartsWithout = QStringLiteral("The engine starts without them.");

QString InFolder(QString text) {
    return text.replace(QLatin1String("%1"), RealFolder());
}
// The box gives the advice where there is one, else the system's reason; standard error gives
// the reason and then the advice.
QString SaveFailureBox(const QString& reason, const QString& advice, const QString& after) {
    const QString told = advice.isEmpty() ? reason : advice;
    return QStringLiteral("Unable to save the settings to \"%1/data/stdconfig/engine.ini\".")
               .arg(RealFolder()) +
           (told.isEmpty() ? QString() : QLatin1Char(' ') + InFolder(told)) + QLatin1Char(' ') +
           after;
}
QString SaveFailureLine(const QString& reason, const QString& advice, const QString& after) {
    const QString unable =
        QStringLiteral("Unable to save the settings to \"%1/data/stdconfig/engine.ini\"")
            .arg(RealFolder());
    QStringList told{reason, advice};
    told.removeAll(QString());
    return (told.isEmpty()
                ? unable + QLatin1Char('.')
                : unable + QStringLiteral(": ") + InFolder(told.join(QLatin1Char(' ')))) +
           QLatin1Char(' ') + after;
}

void tst_LauncherMain::saveFailureIsReported_data() {
    // The engine's folder: "read-only" (the settings file without write permission), "no
    // folder" (no data/stdconfig) or "folder" (a folder in place of the file).
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("reason"); // the system's text, on standard error
    QTest::addColumn<QString>("advice"); // what to do about it, in the box and on standard error
    QTest::addColumn<QString>("after");  // the last sentence: what happens now
    // The user's own file, read-only: the user, not its owner, can mend that.
    QTest::newRow("read-only file")
        << "read-only"
        << "Permission denied."
        << "The file is read-only: give yourself write access to it (chmod u+w) to save."
        << StartsWithFile;
    QTest::newRow("missing folder")
        << "no folder"
        << "No such file or directory."
        << "Its folder \"%1/data/stdconfig\" is missing: start the launcher in the engine's "
           "folder."
        << StartsWithout;
    QTest::newRow("a folder in its place") << "folder"
                                           << "Is a directory."
                                           << "It is a folder." << StartsWithout;
}

// A save that fails is reported once, after every entry was tried, in words a person can act on
// where there is something to do; standard error keeps the system's text. The launch goes on.
void tst_LauncherMain::saveFailureIsReported() {
    QFETCH(QString, made);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    QFETCH(QString, after);

    const bool readOnly = made == QLatin1String("read-only");
    EngineFolder engine(readOnly ? FullSettings : QByteArray());
    if (readOnly)
        QVERIFY(::chmod("data/stdconfig/engine.ini", 0444) == 0);
    if (made == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(QString(testsupport::SettingsFile)));
    FakeServices fake;
    TForm1 form(fake.platform());
    const qsizetype atStart = fake.messages.size(); // the box about the file, when it is not there
    QCOMPARE(atStart, readOnly ? 0 : 1);
    fake.errors.clear();
    form.Fullscreen->setChecked(!form.Fullscreen->isChecked());
    form.Button1->click();

    QCOMPARE(fake.messages.size(), atStart + 1);
    const Message& message = fake.messages.last();
    QCOMPARE(message.text, SaveFailureBox(reason, advice, after));
    QCOMPARE(message.informative, QString());
    QCOMPARE(message.caption, QStringLiteral("Quillmere Engine Launcher"));
    QCOMPARE(message.icon, QMessageBox::Warning);
    QCOMPARE(message.owner, &form);
    QCOMPARE(fake.errors, QStringList({SaveFailureLine(reason, advice, after)}));
    QCOMPARE(fake.commandLines.size(), 1);
    QCOMPARE(EngineFolder::settings(), readOnly ? FullSettings : QByteArray());
    QVERIFY(!form.isVisible());
}

// The module name comes from the file the load read: when others could have changed that file, or
// can change the file there at Launch, only the engine's own program may start, and the box
// names the file as it was loaded.
void tst_LauncherMain::startJudgedOnLoadedFile_data() {
    QTest::addColumn<bool>("exposedAtLoad");
    QTest::addColumn<bool>("exposedAtLaunch");
    QTest::newRow("private throughout") << false << false;
    QTest::newRow("exposed when loaded, replaced by a private file") << true << false;
    QTest::newRow("private when loaded, exposed at Launch") << false << true;
    QTest::newRow("exposed throughout") << true << true;
}

void tst_LauncherMain::startJudgedOnLoadedFile() {
    QFETCH(bool, exposedAtLoad);
    QFETCH(bool, exposedAtLaunch);
    EngineFolder engine(FullSettings);
    FakeServices fake;
    platform::Exposure loaded;
    loaded.path = "/loaded/engine.ini";
    loaded.cause = platform::Exposure::Cause::Owner;
    loaded.owner = 4242;
    fake.reading = [&] {
        platform::ProfileSnapshot reading = platform::ReadProfileSnapshot(SettingsFilePath);
        reading.exposure.reset();
        if (exposedAtLoad)
            reading.exposure = loaded;
        return reading;
    };
    fake.savedExposure = [&]() -> std::optional<platform::Exposure> {
        if (!exposedAtLaunch)
            return std::nullopt;
        platform::Exposure now;
        now.path = "/now/engine.ini";
        now.cause = platform::Exposure::Cause::OthersWritable;
        return now;
    };
    fake.start = [](const std::string&, platform::ProgramTrust trust, platform::Exposure* refusal) {
        if (trust == platform::ProgramTrust::Any)
            return true;
        refusal->path = "/usr/bin/touch";
        refusal->cause = platform::Exposure::Cause::NotRelative;
        errno = EPERM;
        return false;
    };
    TForm1 form(fake.platform());
    form.Button1->click();

    const bool limited = exposedAtLoad || exposedAtLaunch;
    QCOMPARE(fake.trusts, QList<platform::ProgramTrust>{limited ? platform::ProgramTrust::OwnFolder
                                                                : platform::ProgramTrust::Any});
    QCOMPARE(fake.messages.size(), limited ? 1 : 0);
    if (limited) {
        // The file as loaded where it was exposed then, whatever it is now.
        const QString text = fake.messages[0].text;
        QVERIFY2(text.contains(exposedAtLoad ? "/loaded/engine.ini" : "/now/engine.ini"),
                 qPrintable(text));
        QVERIFY2(!text.contains(exposedAtLoad ? "/now/engine.ini" : "/loaded/engine.ini"),
                 qPrintable(text));
    }
}

void tst_LauncherMain::launchStartsModuleName_data() {
    QTest::addColumn<QByteArray>("moduleName");
    QTest::addColumn<QByteArray>("commandLine");

    QTest::newRow("designed") << QByteArray() << DesignedModule;
    QTest::newRow("with arguments") << QByteArray("Data\\System\\Quillmere.exe -window --fast")
                                    << QByteArray("Data\\System\\Quillmere.exe -window --fast");
    QTest::newRow("blank in a folder, unquoted") << QByteArray("Data\\My Engine\\Quillmere.exe")
                                                 << QByteArray("Data\\My Engine\\Quillmere.exe");
    QTest::newRow("shell characters are plain text")
        << QByteArray("Quillmere.exe; rm -rf x") << QByteArray("Quillmere.exe; rm -rf x");
    const QByteArray longName = "Data\\" + QByteArray(300, 'q') + ".exe";
    QTest::newRow("cut to 254") << longName.left(248) << longName.left(248);
}

// The module name is the whole command line, unchanged; the settings are saved before.
void tst_LauncherMain::launchStartsModuleName() {
    QFETCH(QByteArray, moduleName);
    QFETCH(QByteArray, commandLine);

    EngineFolder engine(moduleName.isNull()
                            ? Crlf({"[Engine]"})
                            : Crlf({"[Engine]"}) + "ModuleName= " + moduleName + "\r\n");
    FakeServices fake;
    TForm1 form(fake.platform());
    ShowAndActivate(form);
    form.Button1->click();

    QCOMPARE(fake.commandLines, QList<QByteArray>({commandLine}));
    QVERIFY(fake.settingsWhenStarted.contains("AudioSubSystem= clAudioSubSystem"));
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(!form.isVisible());
}

void tst_LauncherMain::failedStartIsReported_data() {
    QTest::addColumn<QString>("moduleName");
    QTest::addColumn<QByteArray>("commandLine");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");  // the box's informative text
    QTest::addColumn<QString>("reason"); // the system's, on standard error

    const QString designedText = QStringLiteral("Unable to run \"Data\\System\\Quillmere.exe\"");
    QTest::newRow("designed") << QString::fromLatin1(DesignedModule) << DesignedModule << ENOENT
                              << designedText << "The file does not exist."
                              << "No such file or directory";
    const QString longName = QStringLiteral("Data\\") + QString(260, QLatin1Char('q'));
    QTest::newRow("long name") << longName << longName.left(254).toLatin1() << ENOEXEC
                               << (QStringLiteral("Unable to run \"") + longName).left(254)
                               << "The file is not a program this system can run."
                               << "Exec format error";
    QTest::newRow("other reason") << QString::fromLatin1(DesignedModule) << DesignedModule << E2BIG
                                  << designedText << "Argument list too long."
                                  << "Argument list too long";
}

// The box keeps its designed caption and text and gives the reason under it, in a person's
// words; standard error gets the system's.
void tst_LauncherMain::failedStartIsReported() {
    QFETCH(QString, moduleName);
    QFETCH(QByteArray, commandLine);
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, reason);

    EngineFolder engine(CapitalTrue);
    FakeServices fake;
    fake.startSucceeds = false;
    fake.startError = error;
    TForm1 form(fake.platform());
    form.ModuleName->setText(moduleName);
    ShowAndActivate(form);
    form.Button1->click();

    QCOMPARE(fake.commandLines, QList<QByteArray>({commandLine}));
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, text);
    QCOMPARE(fake.messages[0].informative, shown);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("FATAL:"));
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.messages[0].owner, nullptr);
    QCOMPARE(fake.errors, QStringList({text + QStringLiteral(": ") + reason}));
    QCOMPARE(EngineFolder::stored("Fullscreen"), QByteArray(" false"));
    QVERIFY(!form.isVisible());
}

void tst_LauncherMain::failedStartReason_data() {
    QTest::addColumn<QByteArray>("engine"); // the engine file's bytes; no file when null
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("reason"); // the system's, on standard error
    QTest::addColumn<QString>("shown");  // in the box

    QTest::newRow("missing") << QByteArray() << false << "No such file or directory"
                             << "The file does not exist.";
    QTest::newRow("no program") << QByteArray("not a program\n") << true << "Exec format error"
                                << "The file is not a program this system can run.";
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\n") << false << "Permission denied"
                                    << "The file is not executable.";
}

// The reason is the one the process start gives, on the real platform.
void tst_LauncherMain::failedStartReason() {
    QFETCH(QByteArray, engine);
    QFETCH(bool, executable);
    QFETCH(QString, reason);
    QFETCH(QString, shown);

    EngineFolder folder(CapitalTrue);
    if (!engine.isNull()) {
        QVERIFY(QDir().mkpath(QStringLiteral("Data/System")));
        QFile file(QStringLiteral("Data/System/Quillmere.exe"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(engine) == engine.size());
        file.close();
        QVERIFY(file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner
                                               : QFile::ReadOwner));
    }
    FakeServices fake;
    fake.start = [](const std::string& commandLine, platform::ProgramTrust trust,
                    platform::Exposure* refusal) {
        return platform::StartProcess(commandLine, trust, refusal);
    };
    TForm1 form(fake.platform());
    form.Button1->click();

    QCOMPARE(
        fake.errors,
        QStringList({QStringLiteral("Unable to run \"Data\\System\\Quillmere.exe\": ") + reason}));
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("FATAL:"));
    QCOMPARE(fake.messages[0].text,
             QStringLiteral("Unable to run \"Data\\System\\Quillmere.exe\""));
    QCOMPARE(fake.messages[0].informative, shown);
}

void tst_LauncherMain::saveFailureReason_data() {
    // How the save fails: a failure the save tells (its kind, errno, and the file, copy or owner
    // it names), or, with kind -1, an entry that could not be set (writeValue gives errno only),
    // or with throws, std::bad_alloc.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("path");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<QString>("reason"); // the system's text, on standard error
    QTest::addColumn<QString>("advice"); // what to do about it, in the box and on standard error
    QTest::addColumn<QString>("after");  // the last sentence: what happens now

    using Kind = platform::Failure::Kind;
    const QString held =
        QStringLiteral("Another program was holding the file, so nothing was written.");
    const QString othersFile = QStringLiteral(
        "You may not change this file: its owner, user 4242, can give you write access.");
    const QString ownFile = QStringLiteral(
        "The file is read-only: give yourself write access to it (chmod u+w) to save.");
    const QString readOnlyMount = QStringLiteral("It lies on a file system mounted read-only.");
    const QString noFolder = QStringLiteral(
        "Its folder \"%1/data/stdconfig\" is missing: start the launcher in the engine's folder.");
    const QString full = QStringLiteral("The disk is full: free some space to save.");
    const QString replaced = QStringLiteral(
        "Another program kept replacing the file while the launcher saved it, so nothing was "
        "written.");
    const QString notFlushed = QStringLiteral(
        "The settings were written, but the system could not confirm that they reached the "
        "disk.");
    const QString mixed = QStringLiteral(
        "The file may hold old and new settings mixed; \"/copy\" holds it as it was, and the "
        "next start puts that back.");
    const QString fifo = QStringLiteral("It is not a regular file.");
    const uint me = ::geteuid();
    auto row = [](const char* name, int kind, int error, const QString& path, uint owner,
                  const QString& reason, const QString& advice, const QString& after) {
        QTest::newRow(name) << kind << error << false << path << owner << reason << advice << after;
    };
    row("lock held", int(Kind::LockHeld), EWOULDBLOCK, QString(), 0,
        "Resource temporarily unavailable.", held, StartsWithFile);
    row("another's file", int(Kind::ReadOnly), EACCES, QString(), 4242, "Permission denied.",
        othersFile, StartsWithFile);
    row("the user's own read-only file", int(Kind::ReadOnly), EACCES, QString(), me,
        "Permission denied.", ownFile, StartsWithFile);
    row("another's file, not permitted", int(Kind::ReadOnly), EPERM, QString(), 4242,
        "Operation not permitted.", othersFile, StartsWithFile);
    row("read-only file system", int(Kind::ReadOnly), EROFS, QString(), me,
        "Read-only file system.", readOnlyMount, StartsWithFile);
    row("folder missing", int(Kind::FolderMissing), ENOENT, QString(), 0,
        "No such file or directory.", noFolder, StartsWithFile);
    row("a file in place of a folder", int(Kind::FolderMissing), ENOTDIR, QString(), 0,
        "Not a directory.", noFolder, StartsWithFile);
    row("a FIFO in place of the file", int(Kind::NotAFile), EINVAL, QString(), 0,
        "Invalid argument.", fifo, StartsWithFile);
    row("disk full", int(Kind::System), ENOSPC, QString(), 0, "No space left on device.", full,
        StartsWithFile);
    row("quota used up", int(Kind::System), EDQUOT, QString(), 0, "Disk quota exceeded.", full,
        StartsWithFile);
    row("kept being replaced", int(Kind::KeptReplaced), ESTALE, QString(), 0, "Stale file handle.",
        replaced, StartsWithFile);
    row("folder not flushed", int(Kind::NotFlushed), EIO, QString(), 0, "Input/output error.",
        notFlushed, QStringLiteral("The engine starts with the new settings."));
    row("rewrite not undone", int(Kind::Mixed), EIO, "/copy", 0, "Input/output error.", mixed,
        QStringLiteral("The engine starts with what the file holds now."));
    row("interrupted save's copy not trusted", int(Kind::BackupUntrusted), EUCLEAN, "/copy", 4242,
        "Structure needs cleaning.",
        QStringLiteral("The file may hold old and new settings mixed: a save of user 4242 was cut "
                       "off, and the launcher cannot tell \"/copy\", the copy of the file as it "
                       "was that the save left, from one made up, so nothing was written on top "
                       "of it. It is put right when user 4242 starts the launcher, or by the "
                       "administrator."),
        QStringLiteral("The engine starts with what the file holds now."));
    row("other reason", int(Kind::System), EIO, QString(), 0, "Input/output error.", QString(),
        StartsWithFile);
    row("an entry not set, reason unknown", -1, 0, QString(), 0, QString(), QString(),
        StartsWithFile);
    row("an entry not set, disk full", -1, ENOSPC, QString(), 0, "No space left on device.", full,
        StartsWithFile);
    QTest::newRow("out of memory") << -1 << 0 << true << QString() << 0u
                                   << "Cannot allocate memory." << QString() << StartsWithFile;
}

// Every entry is tried and the save is told once: the reason, as the save gives it, is told in
// the box as a person can act on it, and standard error keeps the system's own text; the engine
// is started all the same.
void tst_LauncherMain::saveFailureReason() {
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(bool, throws);
    QFETCH(QString, path);
    QFETCH(uint, owner);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    QFETCH(QString, after);

    EngineFolder engine(FullSettings);
    FakeServices fake;
    int writes = 0, commits = 0;
    fake.writeValue = [&](const std::string&, const std::string&,
                          const std::string&) -> std::optional<platform::Failure> {
        ++writes;
        if (throws)
            throw std::bad_alloc();
        if (kind >= 0)
            return std::nullopt;
        return platform::SystemFailure(error);
    };
    fake.commitSave = [&] {
        ++commits;
        SaveReport report; // the file as the save found it: there, and read
        report.path = (RealFolder() + QStringLiteral("/data/stdconfig/engine.ini")).toStdString();
        report.read = true;
        if (kind >= 0)
            report.failure = platform::MakeFailure(platform::Failure::Kind(kind), error,
                                                   path.toStdString(), owner);
        return report;
    };
    TForm1 form(fake.platform());
    errno = EPERM; // left over from before: no reason of this save
    QVERIFY_THROWS_NO_EXCEPTION(form.Button1->click());

    QCOMPARE(writes, 14);
    QCOMPARE(commits, 1);
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, SaveFailureBox(reason, advice, after));
    QCOMPARE(fake.errors, QStringList({SaveFailureLine(reason, advice, after)}));
    QCOMPARE(fake.commandLines.size(), 1);
    QCOMPARE(EngineFolder::settings(), FullSettings);
    QVERIFY(!form.isVisible());
}

void tst_LauncherMain::exceptionsStayInTheWindow_data() {
    QTest::addColumn<QString>("throwing"); // the stand-in that throws std::bad_alloc
    QTest::addColumn<bool>("startSucceeds");
    QTest::addColumn<QStringList>("captions"); // of the message boxes shown
    QTest::addColumn<QStringList>("errors");

    const QString fatal = QStringLiteral("FATAL:");
    const QString unableToRun = QStringLiteral("Unable to run \"Data\\System\\Quillmere.exe\": ");
    QTest::newRow("starting the engine")
        << "start" << true << QStringList{fatal}
        << QStringList{unableToRun + QStringLiteral("Cannot allocate memory")};
    QTest::newRow("showing a message")
        << "messageBox" << false << QStringList()
        << QStringList{unableToRun + QStringLiteral("No such file or directory"),
                       QStringLiteral("Starting the engine failed: Cannot allocate memory")};
    QTest::newRow("writing to standard error")
        << "printError" << false << QStringList{fatal} << QStringList();
}

// No exception leaves a handler: Launch reports what went wrong and still closes the window.
void tst_LauncherMain::exceptionsStayInTheWindow() {
    QFETCH(QString, throwing);
    QFETCH(bool, startSucceeds);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, errors);

    EngineFolder engine(CapitalTrue);
    FakeServices fake;
    fake.startSucceeds = startSucceeds;
    TForm1 form(fake.platform());
    ShowAndActivate(form);
    fake.throwing = throwing;
    QVERIFY_THROWS_NO_EXCEPTION(form.Button1->click());

    QStringList shown;
    for (const Message& message : fake.messages)
        shown << message.caption;
    QCOMPARE(shown, captions);
    QCOMPARE(fake.errors, errors);
    QCOMPARE(fake.commandLines.size(), 1);
    QVERIFY(fake.settingsWhenStarted.contains("Fullscreen= false\r\n"));
    QVERIFY(!form.isVisible());
}

// A picture that cannot be decoded leaves its control empty; the window goes on.
void tst_LauncherMain::pictureFailureStaysInTheWindow() {
    EngineFolder engine;
    FakeServices fake;
    const QString suffix = ScreenRatio() > 1 ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg");
    fake.throwing = QStringLiteral(":/about") + suffix;
    TForm1 form(fake.platform());
    ShowAndActivate(form);
    fake.errors.clear();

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
    QCOMPARE(form.Image2->pixmap().deviceIndependentSize(), QSizeF(348, 104));
    form.Button2->click();
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(tst_LauncherMain)
#include "tst_launchermain.moc"
