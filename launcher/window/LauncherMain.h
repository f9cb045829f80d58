// SPDX-License-Identifier: MIT
#pragma once

#include "ui_LauncherMain.h"

#include <QButtonGroup>
#include <QImage>
#include <QMessageBox>
#include <QWidget>

#include "core/process/ProcessStart.h"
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
struct LauncherPlatform {
    // How the settings file stands, looked at before the load.
    std::function<SettingsFileState()> checkSettingsFile;
    // Begins the load: the readValue calls made while the returned hold lives see one version of
    // the settings file (a SettingsSnapshot), of which loaded() then tells who else could have
    // changed it and what was put right before it was read.
    std::function<std::shared_ptr<void>()> beginLoad;
    std::function<std::string(const std::string& Section, const std::string& Key)> readValue;
    std::function<LoadReport()> loaded;
    // Begins the save: the writeValue calls made while the returned hold lives wait once for the
    // settings file's lock, no other writer's save comes between them (a SettingsSave), and
    // commitSave() writes what they set, in one save. Whenever the save waits (for a lock another
    // program holds), it calls whileWaiting.
    std::function<std::shared_ptr<void>(std::function<void()> whileWaiting)> beginSave;
    std::function<SaveReport()> commitSave;
    // Who besides the user and root could have changed the settings file as it is now;
    // std::nullopt when nobody could (see platform::ProfileFileExposure).
    std::function<std::optional<platform::Exposure>()> settingsExposure;
    // Starts the program of a command line, only one that `trust` allows. Returns false, with
    // errno set to the reason, when it was not started; refusal then says why a program was not
    // allowed (its path is empty otherwise).
    std::function<bool(const std::string& commandLine, platform::ProgramTrust trust,
                       platform::Exposure* refusal)>
        startProcess;
    // Shows a message with an OK button and returns once the user closed it: text, and under it
    // the informative text (none when empty). owner is null for a message that belongs to the
    // whole application.
    std::function<void(QWidget* owner, const QString& text, const QString& informative,
                       const QString& caption, QMessageBox::Icon icon)>
        messageBox;
    // Returns false, with errno set to the reason (0 when unknown), when the entry was not written
    // (within the save, planned).
    std::function<bool(const std::string& Section, const std::string& Key,
                       const std::string& Value)>
        writeValue;
    // Writes one line to standard error.
    std::function<void(const QString& line)> printError;
    // Decodes one of the window's pictures, named by its resource path (":/banner.jpg").
    std::function<QImage(const QString& resource)> loadPicture;

    static LauncherPlatform Default();
};

// The launcher window: the engine's start-up settings on four pages, loaded from the settings
// file when the window is created and written back by Launch. No exception leaves a handler:
// what goes wrong is reported, and the window goes on.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(LauncherPlatform platform = LauncherPlatform::Default(),
                    QWidget* parent = nullptr);

    void FormCreate();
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
    bool SettingsFileReadable();
    void StartEngine();
    void WhileSaving();
    QPixmap Picture(const char* name) const;
    // doing: what the action does, marked for translation with QT_TR_NOOP.
    template <typename Action> void Guarded(const char* doing, Action&& action) noexcept;
    void PrintError(const QString& line) noexcept;

    QButtonGroup* AudioOptions;
    LauncherPlatform Platform;
    // Who besides the user and root could have changed the settings file the values were loaded
    // from: the module name came from it. Nothing when nobody could, or nothing was loaded.
    std::optional<platform::Exposure> LoadedExposure;
    bool AboutPictureTried = false; // decoded once, when its page is first shown
    bool Saving = false;            // Launch is saving: the window shows it is busy, and stays open
};
