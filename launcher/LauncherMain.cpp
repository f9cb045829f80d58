/*
 * Drives the settings window from loading to starting the program. The constructor builds the
 * widgets, connects their signals and then fills them from the settings; from there on the widgets
 * themselves hold the settings, with no second copy. Button1 writes them all back, starts the
 * named program and closes, while Button2 only closes. Reading, starting and message boxes go
 * through the Platform functions given to the constructor, but writing calls WriteINIValue
 * directly. Texts cross between QString and single-byte strings through FromAnsi and ToAnsi.
 */
#include "launcher/LauncherMain.h"

#include "launcher/AnsiText.h"
#include "launcher/JPEGImage.h"
#include "launcher/settings/INIinterface.h"
#include "launcher/settings/Resolution.h"
#include "platform/ProcessStart.h"

#include <QEvent>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace {

// Switches are stored as "true" or "false" and only the exact word "true" turns one on.
bool IsTrue(const std::string& value) {
    return value == "true";
}

// The leading blank is part of the value handed to WriteINIValue. IsTrue accepts the bare word
// only, so loading a saved switch relies on the reader dropping that blank.
const char* SwitchValue(const QAbstractButton* box) {
    return box->isChecked() ? " true" : " false";
}

std::string TextValue(const QComboBox* box) {
    return " " + ToAnsi(box->currentText());
}

// Counts bytes; with one byte per character in ToAnsi's result, the cut cannot split a character.
std::string CutToSettingText(std::string text) {
    if (text.size() > SettingTextLength)
        text.resize(SettingTextLength);
    return text;
}

// Blocks until the box is closed. Without an owner it holds up every window of the application,
// otherwise just the owner's.
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

// An unopened resource and a damaged picture both end as a null image, which leaves the label
// without a picture.
QImage LoadPicture(const QString& resource) {
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? DecodeJPEG(file.readAll()) : QImage();
}

} // namespace

LauncherPlatform LauncherPlatform::Default() {
    return {ReadINIValue, platform::StartProcess, ShowMessageBox};
}

TForm1::TForm1(LauncherPlatform platform, QWidget* parent)
    : QWidget(parent), AudioOptions(new QButtonGroup(this)), Platform(std::move(platform)) {
    // Creates the child widgets, so it has to come before every line that uses one.
    setupUi(this);

    // A small fixed window with a close box only, in the system's button-face colour.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Freezes the size that setupUi gave the window.
    setFixedSize(size());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);

    // Designed in "MS Sans Serif" at 11 pixels. Where it is missing, a face of about the same
    // widths stands in, else the desktop's sans-serif, at the same pixel size.
    QFont designFont;
    designFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    designFont.setStyleHint(QFont::SansSerif);
    designFont.setPixelSize(11);
    setFont(designFont);
    // Has to follow setFont, because the size hints are measured in the current font.
    FitCaptions();

    // rect() starts at 0,0, so the difference is the top-left corner: a 400x300 window on a
    // 1920x1040 area goes to 959-199, 519-149, that is 760,370.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    ShowPictures();
    AudioOptions->addButton(Audio_BuiltIn);
    BitsPerPixel->model()->sort(0); // its list is kept sorted

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(EnableSound, &QCheckBox::toggled, this, &TForm1::EnableSoundClick);
    EnableSound->installEventFilter(this);

    // The framework's safety net: a failure while loading is shown, and the window opens with
    // what was loaded until then.
    try {
        FormCreate();
    } catch (const std::exception& error) {
        QString text = QString::fromLocal8Bit(error.what());
        if (!text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        // The window is still under construction, so the box gets no owner.
        Platform.messageBox(nullptr, text, QString::fromLatin1(ApplicationTitle),
                            QMessageBox::Critical);
    }

    // Every loaded text shows from its start, as a text the user has not edited yet.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->lineEdit()->home(false);
    Button1->setFocus();
}

void TForm1::FitCaptions() {
    // Labels size themselves to their text, and a check box whose caption is wider in the font
    // at hand than it was designed grows to the right, so no caption is ever cut off.
    for (QLabel* label : findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    // Widths only grow: a box 60 pixels wide whose caption needs 72 becomes 72, and one needing 50
    // stays at 60.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
}

void TForm1::ShowPictures() {
    Image2->setPixmap(QPixmap::fromImage(LoadPicture(QStringLiteral(":/banner.jpg"))));
    Image1->setPixmap(QPixmap::fromImage(LoadPicture(QStringLiteral(":/about.jpg"))));
}

// Sets the audio controls again whenever the sound box gains focus; the event itself still goes on
// to the box.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EnableSound && event->type() == QEvent::FocusIn)
        EnableSoundClick();
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate() {
    ReadConfigFile();
}

// Fills the widgets one after another, so an exception from a read leaves the later ones as
// setupUi made them.
void TForm1::ReadConfigFile() {
    const auto read = Platform.readValue;

    const std::string moduleName = read("Engine", "ModuleName");
    // An empty name keeps the text already in the field.
    if (!moduleName.empty())
        ModuleName->setText(FromAnsi(moduleName));

    zBufferBits->setEditText(FromAnsi(read("Viewport", "zBufferBits")));

    const std::string width = read("Viewport", "Width");
    const std::string height = read("Viewport", "Height");
    Resolution->setEditText(FromAnsi(width + "x" + height));
    // The suffix becomes part of the edit text, so SplitResolution is given it too when the
    // settings are saved.
    if (IsWidescreen(width, height))
        Resolution->setEditText(Resolution->currentText() + QStringLiteral(" (widescreen)"));

    Fullscreen->setChecked(IsTrue(read("Viewport", "Fullscreen")));
    EnableHDR->setChecked(IsTrue(read("Renderer", "EnablePostProcessing")));
    ForceGPU->setChecked(IsTrue(read("Renderer", "DisableCaps")));
    OutlinedFonts->setChecked(IsTrue(read("Renderer", "OutlinedFonts")));
    EmulateMRT->setChecked(IsTrue(read("Renderer", "EmulateMRT")));
    RunInternalTests->setChecked(IsTrue(read("Engine", "RunInternalTests")));

    Multisampling->setEditText(FromAnsi(read("Viewport", "Multisample")));
    Frequency->setEditText(FromAnsi(read("Viewport", "Frequency")));
    BitsPerPixel->setEditText(FromAnsi(read("Viewport", "BitsPerPixel")));
    TexturesQuality->setEditText(FromAnsi(read("Renderer", "TexturesQuality")));

    // Only this exact name turns sound off; an empty value counts as on.
    EnableSound->setChecked(read("Audio", "AudioSubSystem") != "clNullAudioSubSystem");
    // Called directly because toggled is not emitted when setChecked leaves the state unchanged,
    // and the audio controls would then not follow the box.
    EnableSoundClick();
}

void TForm1::CreateConfigFile() {
    bool saved = true;
    const auto write = [&saved](const char* section, const char* key, const std::string& value) {
        // The write stands left of &&, so later values are still written after one has failed, and
        // a single failure keeps saved false.
        saved = WriteINIValue(section, key, value) && saved;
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

    // However many writes failed, one message is shown, and the caller carries on afterwards.
    if (!saved)
        Platform.messageBox(this,
                            QStringLiteral("Unable to save the settings to \"%1\".")
                                .arg(QString::fromLatin1(SettingsFilePath)),
                            QString::fromLatin1(ApplicationTitle), QMessageBox::Warning);
}

void TForm1::Button1Click() {
    // Saved before the start, so that the new program can already read these settings.
    CreateConfigFile();

    const std::string moduleName = ToAnsi(ModuleName->text());
    // The name is cut before starting, but the message is built from the full name and cut as a
    // whole. Its opening words and quote take 15 bytes, so a long name loses its end and the
    // closing quote there.
    if (!Platform.startProcess(CutToSettingText(moduleName)))
        Platform.messageBox(nullptr,
                            FromAnsi(CutToSettingText("Unable to run \"" + moduleName + "\"")),
                            QStringLiteral("FATAL:"), QMessageBox::Critical);
    // Reached whether or not the program started.
    close();
}

// Closes without CreateConfigFile, so edits made in the window are dropped.
void TForm1::Button2Click() {
    close();
}

// Makes the audio controls follow the sound box. It depends on nothing but the box's state, so
// repeated calls from loading, toggling and focus do no harm.
void TForm1::EnableSoundClick() {
    const bool enabled = EnableSound->isChecked();
    AudioSubSystem->setEnabled(enabled);
    Audio_BuiltIn->setEnabled(enabled);
    // The user cannot clear the only option of an exclusive group; the rule itself may.
    AudioOptions->setExclusive(false);
    Audio_BuiltIn->setChecked(enabled);
    AudioOptions->setExclusive(true);
}
