// SPDX-License-Identifier: MIT
// Loading the settings file: what the window shows of it, one version of it, and what the user is
// told when it cannot be read or the load fails.
#include "SettingsPath.h"
#include "WindowFixture.h"

#include "launcher/window/Messages.h"

using namespace windowtest;
using testsupport::MadePath;
using testsupport::MakeSettingsPathA;
using testsupport::SettingsPathKind;
using testsupport::SettingsPathKindNamed;

class tst_WindowLoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void loadTexts();
    void loadSeesOneVersion();
    void sessionsSpanTheirCalls();
    void loadWithoutSettingsFile();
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
    void unreadSnapshotIsReported_data();
    void unreadSnapshotIsReported();
};

void tst_WindowLoad::initTestCase() {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
}

void tst_WindowLoad::loadTexts() {
    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.services());

    QCOMPARE(Shown(form), FullSettingsShown);
    QVERIFY(fake.messages.isEmpty());
    // Values the lists lack are shown as they are; no item is added for them.
    QCOMPARE(form.Frequency->count(), 6);
    QCOMPARE(form.Resolution->count(), 17);
}

// Another program saves the settings file right after the load's first read: the whole load
// still shows the file as it was when the load began, never a mix of the two.
void tst_WindowLoad::loadSeesOneVersion() {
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
    TForm1 form(fake.services());

    QCOMPARE(EngineFolder::settings(), saved);
    QCOMPARE(reads, 15);
    QCOMPARE(Shown(form), FullSettingsShown);
}

// The load's reads are made while its one snapshot is held, and the save's writes while its one
// save is held; the window reaches both through its services, so with stand-ins for them no real
// file is read or written, and the settings path is walked by nothing else.
void tst_WindowLoad::sessionsSpanTheirCalls() {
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
    TForm1 form(fake.services());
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
void tst_WindowLoad::loadWithoutSettingsFile() {
    EngineFolder engine;
    QVERIFY(QDir().mkpath(QStringLiteral("data/stdconfig"))); // the folder without the file
    FakeServices fake;
    TForm1 form(fake.services());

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

void tst_WindowLoad::missingSettingsFileIsReported_data() {
    // What the path given is made in the engine's folder: "none" (not even the data folder), or
    // a kind of testsupport::MakeSettingsPathA ("file" is an empty one).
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
        << "link loop" << settings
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
void tst_WindowLoad::missingSettingsFileIsReported() {
    QFETCH(QString, made);
    QFETCH(QString, path);
    QFETCH(QString, text);

    EngineFolder engine;
    if (made != QLatin1String("none")) {
        const std::optional<SettingsPathKind> kind = SettingsPathKindNamed(made);
        QVERIFY2(kind, qPrintable(made));
        const MadePath madePath = MakeSettingsPathA(*kind, path);
        if (!madePath.cannotHere.isEmpty())
            QSKIP(qPrintable(madePath.cannotHere));
        QVERIFY(madePath.made);
    }
    FakeServices fake;
    TForm1 form(fake.services());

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

void tst_WindowLoad::unreadSnapshotIsReported_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text"); // what the user is told
    using Kind = platform::Failure::Kind;
    // %2: user 4242, as the accounts database names it
    QTest::newRow("a cut-off save's copy that cannot be trusted")
        << int(Kind::BackupUntrusted) << EUCLEAN
        << "The settings file \"/elsewhere/engine.ini\" may hold old and new settings mixed: %2 "
           "left \"/elsewhere/engine.ini.copy\", a copy of it as it was, which only %2 or the "
           "administrator may put back. The window shows the designed values; Launch cannot save "
           "them there.";
    QTest::newRow("a failed read")
        << int(Kind::System) << EIO
        << "The settings file \"/elsewhere/engine.ini\" cannot be read: Input/output error. The "
           "window shows the designed values, and Launch will try to save them to the file.";
}

// Whatever kept the load's one reading from the file is told before the window opens, which
// shows the designed values: it no longer opens with every list empty when the file was found
// but could not be read.
void tst_WindowLoad::unreadSnapshotIsReported() {
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(QString, text);
    text.replace(QLatin1String("%2"), UserName(4242));
    EngineFolder engine(FullSettings);
    FakeServices fake;
    fake.reading = [&] {
        platform::ProfileSnapshot reading;
        reading.path = "/elsewhere/engine.ini";
        reading.failure = platform::MakeFailure(platform::Failure::Kind(kind), error,
                                                "/elsewhere/engine.ini.copy", 4242);
        return reading;
    };
    TForm1 form(fake.services());

    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, text);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.errors, QStringList({text}));
    QCOMPARE(Shown(form), DesignShown);
}

void tst_WindowLoad::loadResolution_data() {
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

void tst_WindowLoad::loadResolution() {
    QFETCH(QByteArray, entries);
    QFETCH(QString, expected);

    EngineFolder engine("[Viewport]\r\n" + entries +
                        "[Audio]\r\nAudioSubSystem= clNullAudioSubSystem\r\n");
    FakeServices fake;
    TForm1 form(fake.services());
    QCOMPARE(form.Resolution->currentText(), expected);
    QVERIFY(fake.messages.isEmpty());
    // The load went on to its end.
    QVERIFY(!form.EnableSound->isChecked());
}

void tst_WindowLoad::loadSwitches_data() {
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
void tst_WindowLoad::loadSwitches() {
    QFETCH(QByteArray, value);
    QFETCH(bool, checked);

    EngineFolder engine(Crlf({"[Engine]"}) + "RunInternalTests=" + value + "\r\n" +
                        "[Viewport]\r\nFullscreen=" + value + "\r\n" +
                        "[Renderer]\r\nEnablePostProcessing=" + value + "\r\nDisableCaps=" + value +
                        "\r\nOutlinedFonts=" + value + "\r\nEmulateMRT=" + value + "\r\n");
    FakeServices fake;
    TForm1 form(fake.services());
    QCOMPARE(Switches(form), QString(6, checked ? QLatin1Char('1') : QLatin1Char('0')));
}

void tst_WindowLoad::loadSound_data() {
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

void tst_WindowLoad::loadSound() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, on);

    EngineFolder engine(settings);
    FakeServices fake;
    TForm1 form(fake.services());
    QCOMPARE(form.EnableSound->isChecked(), on);
    QCOMPARE(form.AudioSubSystem->isEnabled(), on);
    QCOMPARE(form.Audio_BuiltIn->isEnabled(), on);
    QCOMPARE(form.Audio_BuiltIn->isChecked(), on);
}

void tst_WindowLoad::loadModuleName_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("expected");

    QTest::newRow("replaced") << Crlf({"[Engine]", "ModuleName= Bin\\Engine64.exe -window"})
                              << "Bin\\Engine64.exe -window";
    QTest::newRow("empty keeps the design")
        << Crlf({"[Engine]", "ModuleName="}) << QString::fromLatin1(DesignedModule);
    QTest::newRow("missing keeps the design")
        << Crlf({"[Engine]", "LogLevel= 2"}) << QString::fromLatin1(DesignedModule);
}

void tst_WindowLoad::loadModuleName() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, expected);

    EngineFolder engine(settings);
    FakeServices fake;
    TForm1 form(fake.services());
    QCOMPARE(form.ModuleName->text(), expected);
}

void tst_WindowLoad::loadFailureIsReported_data() {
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
void tst_WindowLoad::loadFailureIsReported() {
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
    TForm1 form(fake.services());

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

QTEST_MAIN(tst_WindowLoad)
#include "tst_windowload.moc"
