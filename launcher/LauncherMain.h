#pragma once

#include "ui_LauncherMain.h"

#include <QButtonGroup>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <string>

// The application's title, shown on the task bar and as the caption of its messages.
inline constexpr const char* ApplicationTitle = "Quillmere Engine Launcher";

// What the window needs from outside. The defaults read the settings file, start real processes
// and show real message boxes; tests put their own in.
struct LauncherPlatform {
    std::function<std::string(const std::string& Section, const std::string& Key)> readValue;
    std::function<bool(const std::string& commandLine)> startProcess;
    // Shows a message with an OK button and returns once the user closed it. owner is null for
    // a message that belongs to the whole application.
    std::function<void(QWidget* owner, const QString& text, const QString& caption,
                       QMessageBox::Icon icon)>
        messageBox;

    static LauncherPlatform Default();
};

// The launcher window: the engine's start-up settings on four pages, loaded from the settings
// file when the window is created and written back by Launch.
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

private:
    void FitCaptions();
    void ShowPictures();

    QButtonGroup* AudioOptions;
    LauncherPlatform Platform;
};
