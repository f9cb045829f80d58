// SPDX-License-Identifier: MIT
#pragma once

#include "ui_LauncherMain.h"

#include <QButtonGroup>
#include <QImage>
#include <QMessageBox>
#include <QWidget>

#include "core/settings/EngineStart.h"
#include "core/settings/INIinterface.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The application's title, shown on the task bar and, translated, as the caption of its messages.
// Untranslated it is also the application's name: the desktop's window class and --version.
inline constexpr const char* ApplicationTitle =
    QT_TRANSLATE_NOOP("TForm1", "Quillmere Engine Launcher");

// What the window needs from outside. The defaults read and write the settings file, start real
// processes, show real message boxes, write to standard error and decode the embedded pictures;
// tests put their own in. Every member must be set.
struct WindowServices {
    // Makes the load's snapshot, which every value the window loads comes from.
    std::function<std::unique_ptr<SettingsSnapshot>()> loadSettings;
    // Makes the save of Launch's entries, which calls whileWaiting whenever it waits.
    std::function<std::unique_ptr<SettingsSave>(std::function<void()> whileWaiting)> saveSettings;
    // As platform::StartProcess; refusal's path is empty unless a program was not allowed.
    std::function<bool(const std::string& commandLine, platform::ProgramTrust trust,
                       platform::Exposure* refusal)>
        startProcess;
    // Shows a message with an OK button and returns once the user closed it: text, and under it
    // the informative text (none when empty). owner is null for a message that belongs to the
    // whole application.
    std::function<void(QWidget* owner, const QString& text, const QString& informative,
                       const QString& caption, QMessageBox::Icon icon)>
        messageBox;
    // Writes one line to standard error.
    std::function<void(const QString& line)> printError;
    // Decodes one of the window's pictures, named by its resource path (":/banner.jpg").
    std::function<QImage(const QString& resource)> loadPicture;

    static WindowServices Default();
};

// The launcher window: the engine's start-up settings on four pages, loaded from the settings
// file when the window is created and written back by Launch. No exception leaves a handler:
// what goes wrong is reported, and the window goes on.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(WindowServices services = WindowServices::Default(), QWidget* parent = nullptr);

    void ReadConfigFile();
    void CreateConfigFile();

public slots:
    void Button1Click(); // Launch: save, start the engine, close.
    void Button2Click(); // Exit: close without saving.
    // Keeps the audio choices in step with the Enable sound switch.
    void EnableSoundClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UseButtonFace();
    void FitCaptions(QWidget* page); // its labels and check boxes grow to their text
    bool SettingsFileReadable(const SettingsSnapshot& snapshot);
    void StartEngine();
    void WhileSaving();
    QPixmap Picture(const char* name) const;
    // doing: what the action does, marked for translation with QT_TR_NOOP.
    template <typename Action> void Guarded(const char* doing, Action&& action) noexcept;
    void PrintError(const QString& line) noexcept;

    QButtonGroup* AudioOptions;
    WindowServices Services;
    // The load's snapshot while the window is made; the values are read from it.
    std::unique_ptr<SettingsSnapshot> Loaded;
    // The load's verdict on the settings file (SettingsSnapshot::exposure()), which named the
    // module.
    std::optional<platform::Exposure> LoadedExposure;
    // Why the settings file could not be read at the load; nothing when it was.
    std::optional<platform::Failure> LoadFailure;
    // The verdict of Launch's save on the file it left (SaveReport::exposure).
    std::optional<platform::Exposure> SavedExposure;
    bool AboutPictureTried = false; // decoded once, when its page is first shown
    bool Saving = false;            // Launch is saving: the window shows it is busy, and stays open
};
