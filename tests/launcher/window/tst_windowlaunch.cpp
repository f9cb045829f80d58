// SPDX-License-Identifier: MIT
// Saving and launching: the entries written, what the user is told when the save or the start
// fails, whose program may start, and that nothing escapes a handler.
#include "WindowFixture.h"

using namespace windowtest;

class tst_WindowLaunch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveWritesEntriesInOrder();
    void unchangedReadOnlyFileLaunches();
    void saveResolution_data();
    void saveResolution();
    void saveLongText();
    void saveKeepsAnsiBytes();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void startJudgedOnLoadedFile_data();
    void startJudgedOnLoadedFile();
    void launchStartsModuleName_data();
    void launchStartsModuleName();
    void failedStartIsReported_data();
    void failedStartIsReported();
    void failedStartReason_data();
    void failedStartReason();
    void saveFailureReason_data();
    void saveFailureReason();
    void exceptionsStayInTheWindow_data();
    void exceptionsStayInTheWindow();
};

void tst_WindowLaunch::initTestCase() {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
}

// Fourteen entries, one at a time and in this order; new keys land after their section's last
// entry and new sections at the end, so the file shows the order. The module name is never
// written, and what the launcher does not manage stays as it was.
void tst_WindowLaunch::saveWritesEntriesInOrder() {
    EngineFolder engine(
        Crlf({"; Engine settings", "[Engine]", "LogLevel= 2", "", "[Network]", "Port= 7777"}));
    FakeServices fake;
    TForm1 form(fake.services());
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
void tst_WindowLaunch::unchangedReadOnlyFileLaunches() {
    EngineFolder engine(FullSettings);
    {
        FakeServices first; // a first Launch writes the file in the window's own way
        TForm1 form(first.services());
        form.Button1->click();
        QVERIFY(first.messages.isEmpty());
    }
    QVERIFY(QFile::setPermissions(QString(testsupport::SettingsFile),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = EngineFolder::settings();
    FakeServices fake;
    TForm1 form(fake.services());
    form.Button1->click();

    QVERIFY(fake.messages.isEmpty());
    QVERIFY(fake.errors.isEmpty());
    QCOMPARE(fake.commandLines.size(), 1);
    QCOMPARE(EngineFolder::settings(), before);
}

void tst_WindowLaunch::saveResolution_data() {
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

void tst_WindowLaunch::saveResolution() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, width);
    QFETCH(QByteArray, height);

    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.services());
    form.Resolution->setEditText(typed);
    form.Button1->click();
    QCOMPARE(EngineFolder::stored("Width"), width);
    QCOMPARE(EngineFolder::stored("Height"), height);
}

// A value stays within the 254 characters a setting can hold: the blank and 253 characters.
void tst_WindowLaunch::saveLongText() {
    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.services());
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
void tst_WindowLaunch::saveKeepsAnsiBytes() {
    EngineFolder engine(Crlf({"[Renderer]"}) + "TexturesQuality= Tr\xe8s \x80\x81 haute\r\n");
    FakeServices fake;
    TForm1 form(fake.services());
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

void tst_WindowLaunch::saveFailureIsReported_data() {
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
void tst_WindowLaunch::saveFailureIsReported() {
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
    TForm1 form(fake.services());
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
void tst_WindowLaunch::startJudgedOnLoadedFile_data() {
    QTest::addColumn<bool>("exposedAtLoad");
    QTest::addColumn<bool>("exposedAtLaunch");
    QTest::newRow("private throughout") << false << false;
    QTest::newRow("exposed when loaded, replaced by a private file") << true << false;
    QTest::newRow("private when loaded, exposed at Launch") << false << true;
    QTest::newRow("exposed throughout") << true << true;
}

void tst_WindowLaunch::startJudgedOnLoadedFile() {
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
    TForm1 form(fake.services());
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

void tst_WindowLaunch::launchStartsModuleName_data() {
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
void tst_WindowLaunch::launchStartsModuleName() {
    QFETCH(QByteArray, moduleName);
    QFETCH(QByteArray, commandLine);

    EngineFolder engine(moduleName.isNull()
                            ? Crlf({"[Engine]"})
                            : Crlf({"[Engine]"}) + "ModuleName= " + moduleName + "\r\n");
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);
    form.Button1->click();

    QCOMPARE(fake.commandLines, QList<QByteArray>({commandLine}));
    QVERIFY(fake.settingsWhenStarted.contains("AudioSubSystem= clAudioSubSystem"));
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(!form.isVisible());
}

void tst_WindowLaunch::failedStartIsReported_data() {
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
void tst_WindowLaunch::failedStartIsReported() {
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
    TForm1 form(fake.services());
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

void tst_WindowLaunch::failedStartReason_data() {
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
void tst_WindowLaunch::failedStartReason() {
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
    TForm1 form(fake.services());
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

void tst_WindowLaunch::saveFailureReason_data() {
    // How the save fails: a failure the save tells (its kind, errno, and the file, copy or owner
    // it names), or, with kind -1, an entry that could not be set (the save's set gives only a
    // failure of the system), or with throws, std::bad_alloc. The texts of every kind of failure
    // are tst_messages' table; here, how the window puts them together.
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
    const QString full = QStringLiteral("The disk is full: free some space to save.");
    auto row = [](const char* name, int kind, int error, const QString& path, uint owner,
                  const QString& reason, const QString& advice, const QString& after) {
        QTest::newRow(name) << kind << error << false << path << owner << reason << advice << after;
    };
    // A reason with advice, and one without.
    row("lock held", int(Kind::LockHeld), EWOULDBLOCK, QString(), 0,
        "Resource temporarily unavailable.", held, StartsWithFile);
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
void tst_WindowLaunch::saveFailureReason() {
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
    TForm1 form(fake.services());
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

void tst_WindowLaunch::exceptionsStayInTheWindow_data() {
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
void tst_WindowLaunch::exceptionsStayInTheWindow() {
    QFETCH(QString, throwing);
    QFETCH(bool, startSucceeds);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, errors);

    EngineFolder engine(CapitalTrue);
    FakeServices fake;
    fake.startSucceeds = startSucceeds;
    TForm1 form(fake.services());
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

QTEST_MAIN(tst_WindowLaunch)
#include "tst_windowlaunch.moc"
