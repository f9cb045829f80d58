// SPDX-License-Identifier: MIT
#pragma once

// The window tests' one fixture: stand-ins for the window's services (FakeServices), which record
// what the window asked and keep the real settings file unless a test replaces a part, and the
// settings texts and views of the window the tests share.
#include "launcher/window/LauncherMain.h"

#include "EngineFolder.h"

#include "core/process/WindowsCommandLine.h"
#include "core/settings/INIinterface.h"
#include "launcher/window/JPEGImage.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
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

namespace windowtest {

using testsupport::EngineFolder;

inline const QByteArray DesignedModule = "Data\\System\\Quillmere.exe";

// Lines joined with CRLF, as the engine's own files are written.
inline QByteArray Crlf(std::initializer_list<const char*> lines) {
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

    WindowServices services() {
        WindowServices services;
        services.loadSettings = [this] { return std::make_unique<Snapshot>(*this); };
        services.saveSettings = [this](std::function<void()> whileWaiting) {
            return std::make_unique<Save>(*this, std::move(whileWaiting));
        };
        services.startProcess = [this](const std::string& commandLine, platform::ProgramTrust trust,
                                       platform::Exposure* refusal) {
            trusts << trust;
            commandLines << QByteArray::fromStdString(commandLine);
            settingsWhenStarted = EngineFolder::settings();
            maybeThrow(QStringLiteral("start"));
            return start(commandLine, trust, refusal);
        };
        services.messageBox = [this](QWidget* owner, const QString& text,
                                     const QString& informative, const QString& caption,
                                     QMessageBox::Icon icon) {
            maybeThrow(QStringLiteral("messageBox"));
            messages << Message{owner, text, informative, caption, icon};
        };
        services.printError = [this](const QString& line) {
            maybeThrow(QStringLiteral("printError"));
            errors << line;
        };
        services.loadPicture = [this](const QString& resource) {
            pictures << resource;
            maybeThrow(resource);
            return WindowServices::Default().loadPicture(resource);
        };
        return services;
    }
};

// The device-pixel ratio the tests run at: 2 when run with QT_SCALE_FACTOR=2.
inline qreal ScreenRatio() {
    const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    return factor > 0 ? factor : 1;
}

// An embedded picture, decoded; one drawn at twice the size ("@2x") has two device pixels to a
// pixel.
inline QImage Decoded(const QString& resource) {
    QFile file(resource);
    QImage image = file.open(QIODevice::ReadOnly) ? DecodeJPEG(file.readAll()) : QImage();
    image.setDevicePixelRatio(resource.contains(QLatin1String("@2x")) ? 2 : 1);
    return image;
}

inline QString Switches(const TForm1& form) {
    QString states;
    for (const QCheckBox* box : {form.Fullscreen, form.EnableHDR, form.ForceGPU, form.OutlinedFonts,
                                 form.EmulateMRT, form.RunInternalTests})
        states += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}

// What the window shows of the loaded settings: the module name, the texts of the combo boxes,
// the switches and the sound switch.
inline QStringList Shown(const TForm1& form) {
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
inline const QStringList FullSettingsShown = {QStringLiteral("Data\\System\\QuillmereGL.exe"),
                                              QStringLiteral("16"),
                                              QStringLiteral("1366x768 (widescreen)"),
                                              QStringLiteral("8"),
                                              QStringLiteral("59"),
                                              QStringLiteral("16"),
                                              QStringLiteral("Normal"),
                                              QStringLiteral("010101"),
                                              QStringLiteral("no sound")};

// Shown() for the window's design.
inline const QStringList DesignShown = {QString::fromLatin1(DesignedModule),
                                        QStringLiteral("24"),
                                        QStringLiteral("1024x768"),
                                        QStringLiteral("2"),
                                        QStringLiteral("120"),
                                        QStringLiteral("32"),
                                        QStringLiteral("High"),
                                        QStringLiteral("111111"),
                                        QStringLiteral("sound")};

// The current directory as this system names it, without links.
inline QString RealFolder() {
    return QFileInfo(QStringLiteral(".")).canonicalFilePath();
}

// The designed name of the control that holds the focus (a combo box for its line edit).
inline QString FocusName() {
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (!widget->objectName().isEmpty() &&
            !widget->objectName().startsWith(QLatin1String("qt_")))
            return widget->objectName();
    }
    return QString();
}

inline void ShowAndActivate(TForm1& form) {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

inline const QByteArray FullSettings = Crlf({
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
inline const QByteArray CapitalTrue = Crlf({"[Viewport]", "Fullscreen= True"});

} // namespace windowtest
