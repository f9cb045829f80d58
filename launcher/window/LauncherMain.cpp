// SPDX-License-Identifier: MIT
#include "launcher/window/LauncherMain.h"

#include "core/settings/Resolution.h"
#include "launcher/window/AnsiText.h"
#include "launcher/window/JPEGImage.h"
#include "launcher/window/Messages.h"
#include "launcher/window/StandardError.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QResource>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Switches are stored as "true" or "false" and only the exact word "true" turns one on.
bool IsTrue(const std::string& value) {
    return value == "true";
}

const char* SwitchValue(const QAbstractButton* box) {
    return box->isChecked() ? " true" : " false";
}

std::string TextValue(const QComboBox* box) {
    return " " + ToAnsi(box->currentText());
}

// What the exception being handled says; called only from a catch block.
QString ExceptionText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ErrorText(ENOMEM);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return ErrorText(0);
    }
}

// What the exception being handled comes to as the reason a save failed; called only from a
// catch block.
platform::Failure ExceptionFailure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return platform::SystemFailure(ENOMEM);
    } catch (...) {
        return platform::SystemFailure(0);
    }
}

// Shows a loaded text in an editable list: when it is one of the items, that item becomes the
// current one, so that the list highlights it and Up and Down move from it; any other text is
// shown as it is, with no item current.
void ShowLoaded(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    box->setEditText(text);
}

void ShowMessageBox(QWidget* owner, const QString& text, const QString& informative,
                    const QString& caption, QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setInformativeText(informative);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

// Embedded pictures are stored as they are (JPEG does not compress further), so they are decoded
// where they lie, without a copy.
QImage LoadPicture(const QString& resource) {
    return DecodeJPEG(QResource(resource).uncompressedData());
}

// Designed in "MS Sans Serif" at 11 pixels. Where it is missing, a face of about the same widths
// stands in, else the desktop's sans-serif, at the same pixel size. Only the faces installed are
// named: for each one missing, Qt would have fontconfig work out what stands in for it.
QFont DesignFont() {
    const char* const design[] = {"MS Sans Serif", "Microsoft Sans Serif", "Arial",
                                  "Liberation Sans"};
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char* family : design)
        if (installed.contains(QLatin1String(family), Qt::CaseInsensitive))
            families << QLatin1String(family);
    // None installed: fontconfig's stand-in for them.
    if (families.isEmpty())
        for (const char* family : design)
            families << QLatin1String(family);
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

} // namespace

WindowServices WindowServices::Default() {
    WindowServices services;
    services.loadSettings = [] { return std::make_unique<SettingsSnapshot>(); };
    services.saveSettings = [](std::function<void()> whileWaiting) {
        return std::make_unique<SettingsSave>(std::move(whileWaiting));
    };
    services.startProcess = platform::StartProcess;
    services.messageBox = ShowMessageBox;
    services.printError = PrintToStandardError;
    services.loadPicture = LoadPicture;
    return services;
}

// Runs one handler's work. An exception must never pass through Qt's event loop (it would end
// the program): what escapes is reported on standard error, and the window goes on.
template <typename Action> void TForm1::Guarded(const char* doing, Action&& action) noexcept {
    try {
        action();
    } catch (...) {
        try {
            PrintError(tr("%1 failed: %2").arg(tr(doing), ExceptionText()));
        } catch (...) {
        }
    }
}

// A line that cannot be written is let go: the report on standard error never stops the work.
void TForm1::PrintError(const QString& line) noexcept {
    try {
        Services.printError(line);
    } catch (...) {
    }
}

TForm1::TForm1(WindowServices services, QWidget* parent)
    : QWidget(parent), AudioOptions(nullptr), Services(std::move(services)) {
    // The font and the colours are given before the controls are made, so that each control
    // takes them once as it is made.
    setFont(DesignFont());
    UseButtonFace();
    setAutoFillBackground(true);
    setupUi(this);
    // The version is the project's; the design names it too (0.74), as a test checks.
    Label14->setText(
        tr("Quillmere Engine launcher. Version %1 Beta.").arg(QLatin1String(QUILLMERE_VERSION)));
    AudioOptions = new QButtonGroup(this);

    // A small fixed window with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // The page in front now, each other page when it is first shown.
    FitCaptions(PageControl1->currentWidget());
    for (int index = 0; index < PageControl1->count(); ++index)
        if (PageControl1->widget(index) != PageControl1->currentWidget())
            PageControl1->widget(index)->installEventFilter(this);

    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // The banner is seen at once; the About picture is decoded when its page is first shown.
    Guarded(QT_TR_NOOP("Showing the banner"), [this] { Image2->setPixmap(Picture("banner")); });
    Image1->installEventFilter(this);
    AudioOptions->addButton(Audio_BuiltIn);
    // BitsPerPixel's list is kept sorted as designed: the design lists its items in order and
    // nothing adds to it (no insertion), so it is not sorted again here, which would bring in a
    // part of Qt's code the start needs for nothing else.

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(EnableSound, &QCheckBox::toggled, this, [this] {
        Guarded(QT_TR_NOOP("Applying the sound rule"), [this] { EnableSoundClick(); });
    });
    EnableSound->installEventFilter(this);

    // A settings file that cannot be read is not loaded: every control keeps its designed
    // value, which Launch then saves.
    // The file is read once, here: the values below come from that one version of it.
    bool readable = false;
    Guarded(QT_TR_NOOP("Looking at the settings file"), [&] {
        Loaded = Services.loadSettings();
        readable = SettingsFileReadable(*Loaded);
    });
    // The framework's safety net: a failure while loading is shown, and the window opens with
    // what was loaded until then.
    try {
        if (readable)
            ReadConfigFile();
    } catch (...) {
        Guarded(QT_TR_NOOP("Reporting a failed load"), [this] {
            QString text = ExceptionText();
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            Services.messageBox(nullptr, text, QString(), tr(ApplicationTitle),
                                QMessageBox::Critical);
        });
    }
    Loaded.reset();

    // Every loaded text shows from its start, as a text the user has not edited yet.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->lineEdit()->home(false);
    Button1->setFocus();
}

// The window's background is the button-face colour of the desktop's palette, also after the
// desktop changes its colours (light to dark) while the window is open.
void TForm1::UseButtonFace() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    if (colours != palette())
        setPalette(colours);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        Guarded(QT_TR_NOOP("Following the desktop's colours"), [this] { UseButtonFace(); });
    QWidget::changeEvent(event);
}

// The launcher reads and writes the settings file relative to the folder it runs in. When the
// file is missing or cannot be read, a box says why, where it looked and what happens now, before
// the window is first shown; standard error gets the same text. What was put right before it was
// read goes to standard error.
bool TForm1::SettingsFileReadable(const SettingsSnapshot& snapshot) {
    LoadedExposure = snapshot.exposure();
    LoadFailure = snapshot.failure();
    for (const platform::Recovered& recovered : snapshot.recovered())
        PrintError(RecoveredText(recovered));
    if (!LoadFailure)
        return true;
    Guarded(QT_TR_NOOP("Reporting the settings file"), [&] {
        const QString text = UnreadableSettingsText({snapshot.path(), LoadFailure});
        PrintError(text);
        Services.messageBox(nullptr, text, QString(), tr(ApplicationTitle), QMessageBox::Critical);
    });
    return false;
}

void TForm1::FitCaptions(QWidget* page) {
    // Labels size themselves to their text, and a check box whose caption is wider in the font
    // at hand than it was designed grows to the right, so no caption is ever cut off.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    for (QCheckBox* box : page->findChildren<QCheckBox*>())
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
}

// The picture called name, for the screen the window is on: where a pixel has more than one
// device pixel, the one drawn at twice the size ("@2x"), shown at the same logical size.
QPixmap TForm1::Picture(const char* name) const {
    const bool doubled = devicePixelRatioF() > 1;
    const QString resource = QLatin1String(":/") + QLatin1String(name) +
                             (doubled ? QLatin1String("@2x.jpg") : QLatin1String(".jpg"));
    QPixmap pixmap = QPixmap::fromImage(Services.loadPicture(resource));
    pixmap.setDevicePixelRatio(doubled ? 2 : 1);
    return pixmap;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        PageControl1->indexOf(static_cast<QWidget*>(watched)) >= 0) {
        // A page's captions are fitted before its first paint, once.
        watched->removeEventFilter(this);
        Guarded(QT_TR_NOOP("Fitting the captions"),
                [this, watched] { FitCaptions(static_cast<QWidget*>(watched)); });
    }
    if (watched == EnableSound && event->type() == QEvent::FocusIn) {
        Guarded(QT_TR_NOOP("Applying the sound rule"), [this] { EnableSoundClick(); });
    } else if (watched == Image1 && event->type() == QEvent::Show && !AboutPictureTried) {
        // Shown before its first paint, on the screen it is painted on. A picture that could not
        // be made is not tried (and reported) again each time the page is shown.
        AboutPictureTried = true;
        Guarded(QT_TR_NOOP("Showing the About picture"),
                [this] { Image1->setPixmap(Picture("about")); });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ReadConfigFile() {
    const SettingsSnapshot& snapshot = *Loaded;
    const auto read = [&snapshot](const char* section, const char* key) {
        return snapshot.value(section, key);
    };

    const std::string moduleName = read("Engine", "ModuleName");
    if (!moduleName.empty())
        ModuleName->setText(FromAnsi(moduleName));

    ShowLoaded(zBufferBits, FromAnsi(read("Viewport", "zBufferBits")));

    const std::string width = read("Viewport", "Width");
    const std::string height = read("Viewport", "Height");
    QString resolution = FromAnsi(width + "x" + height);
    if (IsWidescreen(width, height))
        resolution += QStringLiteral(" (widescreen)");
    ShowLoaded(Resolution, resolution);

    Fullscreen->setChecked(IsTrue(read("Viewport", "Fullscreen")));
    EnableHDR->setChecked(IsTrue(read("Renderer", "EnablePostProcessing")));
    ForceGPU->setChecked(IsTrue(read("Renderer", "DisableCaps")));
    OutlinedFonts->setChecked(IsTrue(read("Renderer", "OutlinedFonts")));
    EmulateMRT->setChecked(IsTrue(read("Renderer", "EmulateMRT")));
    RunInternalTests->setChecked(IsTrue(read("Engine", "RunInternalTests")));

    ShowLoaded(Multisampling, FromAnsi(read("Viewport", "Multisample")));
    ShowLoaded(Frequency, FromAnsi(read("Viewport", "Frequency")));
    ShowLoaded(BitsPerPixel, FromAnsi(read("Viewport", "BitsPerPixel")));
    ShowLoaded(TexturesQuality, FromAnsi(read("Renderer", "TexturesQuality")));

    EnableSound->setChecked(read("Audio", "AudioSubSystem") != "clNullAudioSubSystem");
    EnableSoundClick();
}

void TForm1::CreateConfigFile() {
    // Why the save failed: as the save tells it, else the first entry that could not be set.
    std::optional<platform::Failure> failure;
    std::optional<platform::Failure> entryFailure;
    SaveReport report;
    // Until the save tells otherwise, the file counts as exposed.
    report.exposure = platform::NoFileExposure(std::string());
    try {
        const std::unique_ptr<SettingsSave> save = Services.saveSettings([this] { WhileSaving(); });
        // Every entry is tried, whether the ones before were set or not.
        const auto write = [&](const char* section, const char* key, const std::string& value) {
            try {
                std::optional<platform::Failure> refused = save->set(section, key, value);
                if (refused && !entryFailure)
                    entryFailure = std::move(refused);
            } catch (...) {
                if (!entryFailure)
                    entryFailure = ExceptionFailure();
            }
        };
        const ResolutionParts resolution = SplitResolution(ToAnsi(Resolution->currentText()));
        write("Viewport", "zBufferBits", TextValue(zBufferBits));
        write("Viewport", "Multisample", TextValue(Multisampling));
        write("Viewport", "Width", " " + resolution.width);
        write("Viewport", "Height", " " + resolution.height);
        write("Viewport", "Fullscreen", SwitchValue(Fullscreen));
        write("Renderer", "EnablePostProcessing", SwitchValue(EnableHDR));
        write("Renderer", "DisableCaps", SwitchValue(ForceGPU));
        write("Renderer", "OutlinedFonts", SwitchValue(OutlinedFonts));
        write("Renderer", "EmulateMRT", SwitchValue(EmulateMRT));
        write("Engine", "RunInternalTests", SwitchValue(RunInternalTests));
        write("Viewport", "Frequency", TextValue(Frequency));
        write("Viewport", "BitsPerPixel", TextValue(BitsPerPixel));
        write("Renderer", "TexturesQuality", TextValue(TexturesQuality));
        write("Audio", "AudioSubSystem",
              EnableSound->isChecked() ? " clAudioSubSystem" : " clNullAudioSubSystem");
        report = save->commit();
        for (const platform::Recovered& recovered : report.recovered)
            PrintError(RecoveredText(recovered));
        failure = report.failure ? report.failure : entryFailure;
    } catch (...) {
        // A value could not be made: nothing is saved.
        failure = ExceptionFailure();
    }
    SavedExposure = report.exposure;
    if (Saving) {
        Saving = false;
        QGuiApplication::restoreOverrideCursor();
    }
    if (!failure)
        return;

    // The box says what a person can do where there is something to do, and what happens now;
    // standard error keeps the system's own text. Whether the file could be read is what the
    // save found, else what the load found.
    SettingsFileState state;
    state.path = report.path;
    if (report.read ? !*report.read : LoadFailure.has_value())
        state.unreadable = LoadFailure ? *LoadFailure : platform::SystemFailure(ENOENT);
    const QString path = ShownPath(state);
    const QString unable = tr("Unable to save the settings to \"%1\".").arg(path);
    const QString advice = SaveFailureAdvice(*failure, state);
    const QString reason = failure->error != 0 ? ErrorText(failure->error) : QString();
    QString text = unable;
    QString line = unable;
    if (!reason.isEmpty()) {
        line = tr("Unable to save the settings to \"%1\": %2.").arg(path, reason);
        if (advice.isEmpty())
            text = tr("Unable to save the settings to \"%1\". %2.").arg(path, reason);
    }
    if (!advice.isEmpty()) {
        text = Sentences(text, advice);
        line = Sentences(line, advice);
    }
    // The engine starts all the same: the box says with what.
    const QString after = AfterFailedSaveText(*failure, state);
    text = Sentences(text, after);
    line = Sentences(line, after);
    PrintError(line);
    Services.messageBox(this, text, QString(), tr(ApplicationTitle), QMessageBox::Warning);
}

// Launch goes on whatever fails on the way: the engine is started even when the settings could
// not be saved, and the window closes even when the engine could not be started.
void TForm1::Button1Click() {
    Guarded(QT_TR_NOOP("Saving the settings"), [this] { CreateConfigFile(); });
    Guarded(QT_TR_NOOP("Starting the engine"), [this] { StartEngine(); });
    Guarded(QT_TR_NOOP("Closing the window"), [this] { close(); });
}

// Trusted as far as the settings file that named the program (see ProgramTrustFor).
void TForm1::StartEngine() {
    const std::string moduleName = ToAnsi(ModuleName->text());
    QString reason; // the system's own text, for standard error
    QString shown;  // in a person's words, under the box's designed text
    try {
        // The module name came from the file as it was loaded; the file the save left decides too.
        const std::optional<platform::Exposure> shared =
            LoadedExposure ? LoadedExposure : SavedExposure;
        const platform::ProgramTrust trust = ProgramTrustFor(shared);
        platform::Exposure refusal;
        errno = 0;
        if (Services.startProcess(std::string(CutToSettingText(moduleName)), trust, &refusal))
            return;
        const int error = errno;
        if (shared && !refusal.path.empty()) {
            const QString text = UntrustedProgramText(FromAnsi(moduleName), *shared, refusal);
            PrintError(text);
            Services.messageBox(this, text, QString(), tr(ApplicationTitle), QMessageBox::Warning);
            return;
        }
        reason = ErrorText(error);
        shown = StartFailureReason(error);
    } catch (...) {
        reason = ExceptionText();
        shown = reason + QLatin1Char('.');
    }
    // Cut, as a setting text is, to its first 254 characters.
    const QString text =
        tr("Unable to run \"%1\"").arg(FromAnsi(moduleName)).left(int(SettingTextLength));
    PrintError(tr("%1: %2", "what failed: the system's reason").arg(text, reason));
    Services.messageBox(nullptr, text, shown, tr("FATAL:"), QMessageBox::Critical);
}

// While the save waits for another program's lock, the window shows that it is busy and keeps
// painting; what the user does meanwhile waits, as the save does.
void TForm1::WhileSaving() {
    if (!Saving) {
        Saving = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A Launch that is saving ends with the window closed; the desktop's close in the meantime waits
// for that.
void TForm1::closeEvent(QCloseEvent* event) {
    if (Saving) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::Button2Click() {
    Guarded(QT_TR_NOOP("Closing the window"), [this] { close(); });
}

void TForm1::EnableSoundClick() {
    const bool enabled = EnableSound->isChecked();
    AudioSubSystem->setEnabled(enabled);
    Audio_BuiltIn->setEnabled(enabled);
    // The user cannot clear the only option of an exclusive group; the rule itself may.
    AudioOptions->setExclusive(false);
    Audio_BuiltIn->setChecked(enabled);
    AudioOptions->setExclusive(true);
}
