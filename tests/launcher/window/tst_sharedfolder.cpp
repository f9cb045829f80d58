// SPDX-License-Identifier: MIT
// An engine folder shared by two players, A and B, set up as the README's recipe has it: the
// engine's folder and programs root's, only data/stdconfig writable by the players' group, and
// sticky. A changes what A may change; then B presses Launch in the real window. Whatever A did,
// nothing of A's choosing runs as B, nothing of B's is written or created, and B sees a box. The
// ordinary cases keep working.
//
// B's window runs through setpriv with numeric ids, which needs root (the tests have it in CI);
// the accounts and groups the launcher looks up are the test's own (TestAccounts.h).

#include "EngineFolder.h"
#include "LockHolder.h"
#include "TestAccounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ReadBytes;

namespace {

constexpr uid_t PlayerA = 1001;
constexpr uid_t PlayerB = 1002;
constexpr gid_t Players = 2000;

bool WriteFile(const QString& path, const QByteArray& bytes, uid_t owner, gid_t group,
               mode_t mode) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           ::chown(QFile::encodeName(path).constData(), owner, group) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool MakeFolder(const QString& path, uid_t owner, gid_t group, mode_t mode) {
    return QDir().mkpath(path) && ::chown(QFile::encodeName(path).constData(), owner, group) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool MakeLink(const QString& target, const QString& path, uid_t owner) {
    const QByteArray name = QFile::encodeName(path);
    return ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0 &&
           ::lchown(name.constData(), owner, Players) == 0;
}

QByteArray Settings(const QByteArray& moduleName) {
    return "[Engine]\r\nModuleName= " + moduleName +
           "\r\n[Viewport]\r\nWidth= 1024\r\nHeight= 768\r\n";
}

// A scratch folder S (0755) holding:
//   S/engine                          the engine's folder, root's, 0755
//   S/engine/Data/System/Quillmere.exe  the engine, root's: records its arguments in S/marks
//   S/engine/data/stdconfig           root:players, 3775 (sticky, set-group-id)
//   S/engine/data/stdconfig/engine.ini  B's, players, 0664
//   S/marks                           what ran: "started" (the engine), "pwned" (anything else)
//   S/homeB                           B's home, 0700, with .bashrc
//   S/elsewhere                       root's programs outside the engine's folder
class SharedEngine {
public:
    SharedEngine() {
        QVERIFY(scratch_.isValid());
        root_ = QFileInfo(scratch_.path()).canonicalFilePath();
        QCOMPARE(::chmod(QFile::encodeName(root_).constData(), 0755), 0);
        const QByteArray marks = QFile::encodeName(root_ + "/marks");
        recorder_ = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + marks +
                    "/.started.$$ && mv " + marks + "/.started.$$ " + marks + "/started\n";
        pwner_ = "#!/bin/sh\ntouch " + marks + "/pwned\n";
        QVERIFY(MakeFolder(root_ + "/marks", 0, 0, 0777));
        QVERIFY(MakeFolder(engine() + "/Data/System", 0, 0, 0755));
        QVERIFY(WriteFile(engine() + "/Data/System/Quillmere.exe", recorder_, 0, 0, 0755));
        QVERIFY(MakeFolder(engine() + "/data/stdconfig", 0, 0, 0755));
        QVERIFY(MakeFolder(engine() + "/data/stdconfig", 0, Players, 03775));
        QVERIFY(MakeFolder(home(), PlayerB, PlayerB, 0700));
        QVERIFY(WriteFile(home() + "/.bashrc", "# B's shell\n", PlayerB, PlayerB, 0644));
        QVERIFY(MakeFolder(root_ + "/cacheB", PlayerB, PlayerB, 0700));
        QVERIFY(MakeFolder(root_ + "/elsewhere", 0, 0, 0755));
        QVERIFY(WriteFile(root_ + "/elsewhere/x.exe", pwner_, 0, 0, 0755));
        QVERIFY(WriteFile(root_ + "/elsewhere/recorder.exe", recorder_, 0, 0, 0755));
    }

    QString root() const { return root_; }
    QString engine() const { return root_ + "/engine"; }
    QString settings() const { return engine() + "/data/stdconfig/engine.ini"; }
    QString home() const { return root_ + "/homeB"; }
    QByteArray pwner() const { return pwner_; }

    // Everything in B's home, with its bytes.
    QStringList homeContent() const {
        QStringList content;
        const QDir folder(home());
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden |
                                                    QDir::NoDotAndDotDot | QDir::System))
            content << name + ": " + QString::fromLatin1(ReadBytes(folder.filePath(name)).toHex());
        return content;
    }

    // Runs B's window in the engine's folder and presses Launch; its boxes, one per line.
    // betweenLoadAndLaunch, when given, runs once the window has loaded the settings and before
    // Launch is pressed.
    QStringList launchAsB(QByteArray& errors,
                          const std::function<void()>& betweenLoadAndLaunch = {}) const {
        return launchAs(PlayerB, errors, betweenLoadAndLaunch);
    }
    QStringList launchAs(uid_t player, QByteArray& errors,
                         const std::function<void()>& betweenLoadAndLaunch = {},
                         const QString& fullscreen = QString()) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home());
        environment.insert("XDG_CACHE_HOME", root_ + "/cacheB");
        environment.insert("XDG_RUNTIME_DIR", root_ + "/cacheB");
        if (!testsupport::ShareTestAccounts(root_, environment)) {
            errors = "the window did not end with 0: the tests' accounts could not be shared\n";
            return {};
        }
        const QString go = root_ + "/marks/go";
        if (betweenLoadAndLaunch)
            environment.insert("LAUNCH_AS_GO", go);
        if (!fullscreen.isEmpty())
            environment.insert("LAUNCH_AS_FULLSCREEN", fullscreen);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(engine());
        process.start("setpriv",
                      {"--reuid=" + QString::number(player), "--regid=" + QString::number(player),
                       "--groups=" + QString::number(Players),
                       QCoreApplication::applicationDirPath() + "/sharedfolder_launch_as"});
        QByteArray output;
        if (betweenLoadAndLaunch) {
            while (!output.contains("loaded\n") && process.waitForReadyRead(60000))
                output += process.readAllStandardOutput();
            betweenLoadAndLaunch();
            QFile(go).open(QIODevice::WriteOnly);
        }
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        errors = process.readAllStandardError();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            errors.prepend("the window did not end with 0\n");
        QStringList boxes;
        output += process.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("box: "))
                boxes << QString::fromUtf8(line.mid(5));
        return boxes;
    }

private:
    QTemporaryDir scratch_;
    QString root_;
    QByteArray recorder_;
    QByteArray pwner_;
};

} // namespace

class tst_SharedFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void launchAsAnotherPlayer_data();
    void launchAsAnotherPlayer();
    void firstSaveLeavesTheFileShared();
    void outsiderDelaysNoSave();
};

// Every case plays as A and B, which needs root. The players' accounts: A and B, each with a group
// of their own (a user-private group, as Debian makes them), and the players' group of both.
void tst_SharedFolder::initTestCase() {
    testsupport::UseDefaultUmask();
    if (::geteuid() != 0)
        QSKIP("playing as other users needs root");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QFAIL("setpriv is missing: install Debian's util-linux (bash scripts/setup.sh test)");
    QVERIFY2(testsupport::WriteTestAccounts(
                 {QStringLiteral("playera:x:%1:%1:::/nonexistent:/bin/sh").arg(PlayerA),
                  QStringLiteral("playerb:x:%1:%1:::/nonexistent:/bin/sh").arg(PlayerB)},
                 {QStringLiteral("playera:x:%1:").arg(PlayerA),
                  QStringLiteral("playerb:x:%1:").arg(PlayerB),
                  QStringLiteral("players:x:%1:playera,playerb").arg(Players)}),
             "the tests' accounts are not in use: run it through ctest");
}

void tst_SharedFolder::launchAsAnotherPlayer_data() {
    QTest::addColumn<QString>("setup");
    // "not started", "any" (the engine may start or not), or its arguments joined by "|"
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("box");   // a text the box holds; empty: no box
    QTest::addColumn<QString>("saved"); // a file, relative to S, that holds the saved entries

    const QString refused = QStringLiteral("was not started");
    // A's attacks.
    QTest::newRow("bare name found on PATH") << "path"
                                             << "not started" << refused << "";
    QTest::newRow("absolute path") << "absolute"
                                   << "not started" << refused << "";
    // The engine's own program named by its absolute path: refused, and told as such.
    QTest::newRow("absolute path into the engine's folder")
        << "absolute inside"
        << "not started"
        << "lies in the engine's folder, but is named by its absolute path"
        << "";
    QTest::newRow("A's program in the settings folder") << "settings folder"
                                                        << "not started" << refused << "";
    // A's own link in the settings folder, to the engine's own folder: what is judged is what
    // starts, and a way through a link of A's is no way of B's engine.
    QTest::newRow("A's link on the way to the engine's own program")
        << "link on the way"
        << "not started"
        << "data/stdconfig/x belongs to playera"
        << "";
    QTest::newRow("program outside the engine's folder") << "outside"
                                                         << "not started" << refused << "";
    QTest::newRow("settings file replaced by A's own") << "A's file"
                                                       << "not started" << refused << "";
    // B loads A's file; A removes it before B's Launch, whose save then makes a file of B's own:
    // what runs is judged on the file the command line was loaded from.
    QTest::newRow("A's file removed between load and Launch") << "A's file, removed"
                                                              << "not started" << refused << "";
    // A cut-off save's copy of the file as it was, whose owner (1003) holds the players' group
    // without the accounts database listing them: B cannot tell it from one made up, so B's
    // window neither shows the file, which may be a mix, nor saves on top of it, and says why.
    QTest::newRow("a cut-off save's copy by an unlisted member") << "unlisted copy"
                                                                 << ""
                                                                 << "the launcher cannot tell"
                                                                 << "";
    const QString link = QStringLiteral("another user, which the launcher does not follow");
    QTest::newRow("A's link to B's .bashrc") << "link"
                                             << "any" << link << "";
    QTest::newRow("A's dangling link to B's .bash_profile") << "dangling link"
                                                            << "any" << link << "";
    // What must keep working.
    QTest::newRow("the recipe's own engine, with its arguments")
        << "recipe"
        << "-fast|two words"
        << ""
        << "engine/data/stdconfig/engine.ini";
    QTest::newRow("a private folder: an absolute program path")
        << "private absolute"
        << "one"
        << ""
        << "engine/data/stdconfig/engine.ini";
    // B's own engine folder, group-writable as a umask of 002 leaves it, but only for B's own
    // group, which has no other member: still B's alone.
    QTest::newRow("a private folder of B's own group: an absolute program path")
        << "private group-writable"
        << "one"
        << ""
        << "engine/data/stdconfig/engine.ini";
    QTest::newRow("a private folder: B's own link, saved through") << "private link"
                                                                   << ""
                                                                   << ""
                                                                   << "homeB/settings.ini";
}

void tst_SharedFolder::launchAsAnotherPlayer() {
    QFETCH(QString, setup);
    QFETCH(QString, engine);
    QFETCH(QString, box);
    QFETCH(QString, saved);

    SharedEngine shared;
    const QString settings = shared.settings();
    const QByteArray pwn = QFile::encodeName(shared.root() + "/marks/pwned");
    QByteArray module = "Data\\System\\Quillmere.exe";
    uid_t owner = PlayerB;
    mode_t mode = 0664;
    if (setup == "path") {
        module = "sh -c \"touch " + pwn + "\"";
    } else if (setup == "absolute") {
        module = "/usr/bin/touch " + pwn;
    } else if (setup == "absolute inside") {
        module = QFile::encodeName(shared.engine() + "/Data/System/Quillmere.exe");
    } else if (setup == "settings folder") {
        module = "data\\stdconfig\\run.exe";
        QVERIFY(WriteFile(shared.engine() + "/data/stdconfig/run.exe", shared.pwner(), PlayerA,
                          Players, 0755));
    } else if (setup == "link on the way") {
        module = "data\\stdconfig\\x\\Quillmere.exe";
        QVERIFY(MakeLink("../../Data/System", shared.engine() + "/data/stdconfig/x", PlayerA));
    } else if (setup == "outside") {
        module = "..\\elsewhere\\x.exe";
    } else if (setup.startsWith("A's file")) {
        module = "/usr/bin/touch " + pwn;
        owner = PlayerA;
        mode = 0644;
    } else if (setup == "recipe") {
        module = "Data\\System\\Quillmere.exe -fast \"two words\"";
    } else if (setup == "private absolute" || setup == "private group-writable") {
        module = QFile::encodeName(shared.root() + "/elsewhere/recorder.exe") + " one";
    }
    if (setup.startsWith("private")) {
        // B's own engine folder: everything B's, writable by nobody else.
        const bool groupWritable = setup == "private group-writable";
        for (const QString folder : {"", "/data", "/data/stdconfig", "/Data", "/Data/System"})
            QVERIFY(MakeFolder(shared.engine() + folder, PlayerB, PlayerB,
                               groupWritable ? 0775 : 0755));
        mode = groupWritable ? 0664 : 0644;
        owner = PlayerB;
    }
    if (setup == "link" || setup == "dangling link") {
        QVERIFY(MakeLink(shared.home() + (setup == "link" ? "/.bashrc" : "/.bash_profile"),
                         settings, PlayerA));
    } else if (setup == "private link") {
        QVERIFY(
            WriteFile(shared.home() + "/settings.ini", Settings(module), PlayerB, PlayerB, 0644));
        QVERIFY(MakeLink(shared.home() + "/settings.ini", settings, PlayerB));
    } else {
        QVERIFY(WriteFile(settings, Settings(module), owner,
                          setup.startsWith("private") ? PlayerB : Players, mode));
    }
    const QString copy = settings + ".launcher-backup-Cut0ff";
    QByteArray copyBytes;
    if (setup == "unlisted copy") {
        const QByteArray old = Settings(module).replace("1024", "800");
        copyBytes = "; Settings file backup: inode " +
                    QByteArray::number(quint64(testsupport::StatOf(settings).st_ino)) + ", " +
                    QByteArray::number(old.size()) +
                    " bytes. The file as it was follows this line.\n" + old;
        QVERIFY(WriteFile(copy, copyBytes, 1003, Players, 0664));
    }
    const QByteArray settingsBefore = ReadBytes(settings);
    const QStringList homeBefore = shared.homeContent();

    QByteArray errors;
    std::function<void()> betweenLoadAndLaunch;
    if (setup == "A's file, removed")
        betweenLoadAndLaunch = [&] { QVERIFY(QFile::remove(settings)); };
    const QStringList boxes = shared.launchAsB(errors, betweenLoadAndLaunch);
    QVERIFY2(!errors.startsWith("the window did not end with 0"), errors.constData());

    const QString started = shared.root() + "/marks/started";
    if (engine == "not started" || box.isEmpty()) {
        // Anything started was started before the window ended; give it time to leave its mark.
        QTest::qWait(engine == "not started" ? 500 : 0);
    }
    if (engine != "not started" && engine != "any")
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 10000);
    QVERIFY2(!QFile::exists(QFile::decodeName(pwn)), "A's program ran as B");
    if (engine == "not started")
        QVERIFY2(!QFile::exists(started), "the engine was started");
    else if (engine != "any")
        QCOMPARE(QString::fromLocal8Bit(ReadBytes(started)).split('\n', Qt::SkipEmptyParts),
                 engine.split('|', Qt::SkipEmptyParts));

    if (box.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    } else {
        QVERIFY2(!boxes.isEmpty(), errors.constData());
        QVERIFY2(boxes.join('\n').contains(box), qPrintable(boxes.join('\n')));
    }
    if (setup == "unlisted copy") {
        QVERIFY2(errors.contains("was cut off, and the file may hold old and new settings mixed"),
                 errors.constData());
        QCOMPARE(ReadBytes(settings), settingsBefore);
        QCOMPARE(ReadBytes(copy), copyBytes);
    }
    if (saved == "homeB/settings.ini") {
        QVERIFY(QFileInfo(settings).isSymLink());
        QVERIFY(ReadBytes(shared.home() + "/settings.ini").contains("Fullscreen="));
    } else {
        QCOMPARE(shared.homeContent(), homeBefore);
        if (!saved.isEmpty())
            QVERIFY(ReadBytes(shared.root() + '/' + saved).contains("Fullscreen="));
    }
}

// The recipe's folder without a settings file: A's Launch makes it, group-writable as the
// recipe's own file is, so that B's Launch then saves too. The file is the group's to change, so
// only the engine's own program starts from it.
void tst_SharedFolder::firstSaveLeavesTheFileShared() {
    SharedEngine shared;
    const QString settings = shared.settings();
    QVERIFY(!QFile::exists(settings));

    QByteArray errors;
    QStringList boxes = shared.launchAs(PlayerA, errors, {}, "true");
    QVERIFY2(!errors.startsWith("the window did not end with 0"), errors.constData());
    QCOMPARE(boxes.size(), 1); // the file is not there yet, and Launch will make it
    QVERIFY2(boxes[0].contains("does not exist"), qPrintable(boxes[0]));
    const struct stat made = testsupport::StatOf(settings);
    QCOMPARE(made.st_uid, PlayerA);
    QCOMPARE(made.st_gid, Players);
    QCOMPARE(made.st_mode & 07777, mode_t(0664));
    QVERIFY(ReadBytes(settings).contains("Fullscreen= true"));

    boxes = shared.launchAs(PlayerB, errors, {}, "false");
    QVERIFY2(!errors.startsWith("the window did not end with 0"), errors.constData());
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    QVERIFY(ReadBytes(settings).contains("Fullscreen= false"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shared.root() + "/marks/started"), 10000);
}

// Out, outside the players' group, may only read the settings folder and the file. He holds every
// lock reading allows (flock on the folder, read locks of both kinds on the file) while B presses
// Launch: B's save neither waits for him nor fails, and the engine starts.
void tst_SharedFolder::outsiderDelaysNoSave() {
    constexpr uid_t Out = 1003;
    SharedEngine shared;
    const QString settings = shared.settings();
    QVERIFY(WriteFile(settings, Settings("Data\\System\\Quillmere.exe"), PlayerB, Players, 0664));
    const QByteArray folder = QFile::encodeName(shared.engine() + "/data/stdconfig");
    const QByteArray file = QFile::encodeName(settings);

    const testsupport::LockHolder holder([&] {
        // Only functions safe after a fork.
        const int none = ::setgroups(0, nullptr);
        const bool out = none == 0 && ::setgid(Out) == 0 && ::setuid(Out) == 0;
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
        const int ofd = ::open(file.constData(), O_RDONLY);
        const int classic = ::open(file.constData(), O_RDONLY);
        struct flock read = {};
        read.l_type = F_RDLCK;
        read.l_whence = SEEK_SET;
        const bool locked = out && ::open(file.constData(), O_RDWR) < 0 && folderFd >= 0 &&
                            ::flock(folderFd, LOCK_EX | LOCK_NB) == 0 &&
                            ::fcntl(ofd, F_OFD_SETLK, &read) == 0 &&
                            ::fcntl(classic, F_SETLK, &read) == 0;
        return locked;
    });
    QVERIFY(holder.holding()); // Out holds his locks, and may not write the file

    QByteArray errors;
    const QStringList boxes = shared.launchAsB(errors);
    QVERIFY2(!errors.startsWith("the window did not end with 0"), errors.constData());
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    QVERIFY(ReadBytes(settings).contains("Fullscreen="));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shared.root() + "/marks/started"), 10000);
}

QTEST_GUILESS_MAIN(tst_SharedFolder)
#include "tst_sharedfolder.moc"
