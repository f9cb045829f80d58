// SPDX-License-Identifier: MIT
// The settings file shared the ways players set their folders up: a save must leave it the same
// file for everyone (owner, group, mode, ACL, extended attributes, links), writers on two mounts
// of one folder must not lose each other's entries, and a writer killed while it rewrites the
// file in place must leave one whole version behind.
//
// The helper program writes as other users through setpriv, with numeric ids that need no
// accounts; that, the ACLs and FUSE need root, which the tests have in CI.

#include "EngineFolder.h"
#include "LaunchEntries.h"
#include "ProcessRun.h"
#include "ProfileWriter.h"
#include "TestAccounts.h"

#include "core/profile/ProfileFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const QByteArray Before = "[Viewport]\r\nWidth=800\r\nHeight=600\r\n";
const QByteArray After = "[Viewport]\r\nWidth=1024\r\nHeight=600\r\n";

// The environment of a process run as another user: the tests' accounts copied where that user
// may read them (the build folder may lie in a home folder only its owner may enter).
QProcessEnvironment AsOtherUser(QProcessEnvironment environment) {
    static QTemporaryDir folder;
    if (!folder.isValid() ||
        !QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther) ||
        !ShareTestAccounts(folder.path(), environment))
        qFatal("the tests' accounts could not be shared with other users");
    return environment;
}

// All a file is besides its bytes, as text: owner, group, mode, links, ACL and the user.*
// extended attributes.
QString Identity(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const struct stat st = StatOf(path);
    QString text = QString("owner %1:%2 mode %3 links %4\n")
                       .arg(st.st_uid)
                       .arg(st.st_gid)
                       .arg(st.st_mode & 07777, 4, 8, QChar('0'))
                       .arg(st.st_nlink);
    if (acl_t acl = ::acl_get_file(name.constData(), ACL_TYPE_ACCESS)) {
        if (char* entries = ::acl_to_text(acl, nullptr)) {
            text += entries;
            ::acl_free(entries);
        }
        ::acl_free(acl);
    }
    char names[4096];
    const ssize_t length = ::listxattr(name.constData(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const QByteArray attribute(names + at);
        if (!attribute.startsWith("user.")) {
            continue;
        }
        char value[256];
        const ssize_t size = ::getxattr(name.constData(), names + at, value, sizeof value);
        text += attribute + "=" + QByteArray(value, size > 0 ? size : 0) + "\n";
    }
    return text;
}

bool Chown(const char* path, uid_t uid, gid_t gid) {
    return ::chown(path, uid, gid) == 0;
}

// The first line of a copy of the settings file's old content, as a save writes it.
QByteArray CopyHeader(ino_t inode, qint64 size) {
    return "; Settings file backup: inode " + QByteArray::number(quint64(inode)) + ", " +
           QByteArray::number(size) + " bytes. The file as it was follows this line.\n";
}

// The README's shared folder: root's settings file holding `content`, group-writable, in a
// sticky set-group-id folder of the players' group (2000).
bool MakeSharedRecipe(const EngineFolder& scratch, const QByteArray& content) {
    return ::chmod(QFile::encodeName(scratch.path()).constData(), 0755) == 0 &&
           QDir().mkpath(SettingsFolder) && Chown(SettingsFolder, 0, 2000) &&
           ::chmod(SettingsFolder, 03775) == 0 && scratch.writeSettings(content) &&
           Chown(SettingsFile, 0, 2000) && ::chmod(SettingsFile, 0664) == 0;
}

// setpriv's arguments that run the helper as `player`, holding the players' group.
QStringList AsPlayer(uid_t player, const QStringList& arguments) {
    return QStringList{"--reuid=" + QString::number(player), "--regid=" + QString::number(player),
                       "--groups=2000", ProfileWriter()} +
           arguments;
}

// Two FUSE mounts of one folder, unmounted when the object goes away, whatever failed.
class BindMounts {
public:
    ~BindMounts() {
        for (const QString& mount : mounts_) {
            QProcess::execute("fusermount", {"-u", "-z", mount});
        }
    }
    // Empty when mounted, else why not.
    QString mount(const QString& folder, const QString& mountPoint) {
        QProcess bindfs;
        // NFS revalidates what a client has cached when it takes a lock; the kernel's FUSE
        // caches are not told of changes made through the other mount, so they are turned off,
        // or a writer could edit a stale copy however well it locks.
        bindfs.start("bindfs", {"--multithreaded", "--enable-lock-forwarding", "-o",
                                "attr_timeout=0,entry_timeout=0,negative_timeout=0,direct_io",
                                folder, mountPoint});
        if (!bindfs.waitForFinished(30000) || bindfs.exitStatus() != QProcess::NormalExit ||
            bindfs.exitCode() != 0) {
            return bindfs.error() == QProcess::FailedToStart
                       ? bindfs.errorString()
                       : QString::fromLocal8Bit(bindfs.readAllStandardError());
        }
        mounts_ << mountPoint;
        return QString();
    }

private:
    QStringList mounts_;
};

} // namespace

class tst_SharedSaves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void identityKept_data();
    void identityKept();
    void writersOnTwoMounts();
    void killedInPlaceRewriteLeavesWholeVersion();
    void killedSavesOnTheSharedRecipe();
    void copyOthersCouldMakeUpIsLeftAlone_data();
    void copyOthersCouldMakeUpIsLeftAlone();
    void madeUpCopiesDoNotBlock_data();
    void madeUpCopiesDoNotBlock();
    void cutOffCopyThatCannotBeTrustedIsNotBuiltOn();
};

// The players: A (1001) and B (1002), each with a group of their own, both in players (2000).
void tst_SharedSaves::initTestCase() {
    testsupport::UseDefaultUmask();
    QVERIFY2(QFileInfo(ProfileWriter()).isExecutable(), qPrintable(ProfileWriter()));
    QVERIFY2(testsupport::WriteTestAccounts(
                 {"a:x:1001:1001:::/nonexistent:/bin/sh", "b:x:1002:1002:::/nonexistent:/bin/sh"},
                 {"a:x:1001:", "b:x:1002:", "players:x:2000:a,b"}),
             "the tests' accounts are not in use: run it through ctest");
}

// Each row sets up the folder and the file as root, then one save by the user it names. The
// file must hold the new entry and be the same file to everyone as before: same owner, group,
// mode, links, ACL and attributes.
void tst_SharedSaves::identityKept_data() {
    QTest::addColumn<QString>("folderOwner"); // uid:gid
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("fileOwner");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("extra");  // "acl", "attribute", "link" or nothing
    QTest::addColumn<QStringList>("as"); // setpriv's options for the saving user

    const QStringList owner = {"--reuid=1001", "--regid=1001", "--groups=2000"};
    const QStringList member = {"--reuid=1002", "--regid=1002", "--groups=2000"};
    const QStringList other = {"--reuid=1002", "--regid=1002", "--clear-groups"};
    QTest::newRow("named-user ACL, saved by the owner")
        << "1001:1001" << 0755 << "1001:2000" << 0640 << "acl" << owner;
    QTest::newRow("user attribute")
        << "1001:1001" << 0755 << "1001:1001" << 0644 << "attribute" << owner;
    QTest::newRow("group member saves another member's file")
        << "1001:2000" << 0775 << "1001:2000" << 0664 << "" << member;
    QTest::newRow("group member saves it in a setgid folder")
        << "1001:2000" << 02775 << "1001:2000" << 0664 << "" << member;
    QTest::newRow("second hard link")
        << "1001:1001" << 0755 << "1001:1001" << 0644 << "link" << owner;
    QTest::newRow("sticky folder, another user's writable file")
        << "0:0" << 01777 << "1001:1001" << 0666 << "" << other;
}

void tst_SharedSaves::identityKept() {
    QFETCH(QString, folderOwner);
    QFETCH(int, folderMode);
    QFETCH(QString, fileOwner);
    QFETCH(int, fileMode);
    QFETCH(QString, extra);
    QFETCH(QStringList, as);

    if (::geteuid() != 0) {
        QSKIP("saving as other users needs root");
    }
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) {
        QFAIL("setpriv is missing: install Debian's util-linux (bash scripts/setup.sh test)");
    }
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(Before));
    QCOMPARE(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
    QCOMPARE(::chmod("data", 0755), 0);
    QVERIFY(Chown(SettingsFolder, folderOwner.section(':', 0, 0).toUInt(),
                  folderOwner.section(':', 1).toUInt()));
    QCOMPARE(::chmod(SettingsFolder, static_cast<mode_t>(folderMode)), 0);
    QVERIFY(Chown(SettingsFile, fileOwner.section(':', 0, 0).toUInt(),
                  fileOwner.section(':', 1).toUInt()));
    QCOMPARE(::chmod(SettingsFile, static_cast<mode_t>(fileMode)), 0);
    QByteArray output;
    if (extra == "acl") {
        QVERIFY2(Run("setfacl", {"-m", "u:1003:rw", SettingsFile}, output), output.constData());
    } else if (extra == "attribute") {
        QCOMPARE(::setxattr(SettingsFile, "user.origin", "fixture", 7, 0), 0);
    } else if (extra == "link") {
        QCOMPARE(::link(SettingsFile, "engine-link.ini"), 0);
    }
    const QString before = Identity(SettingsFile);

    QVERIFY2(Run("setpriv",
                 as + QStringList{ProfileWriter(), "--once", scratch.path(), "Viewport", "Width",
                                  "1024"},
                 output, AsOtherUser(QProcessEnvironment::systemEnvironment())),
             output.constData());
    QCOMPARE(output, QByteArray("ok"));
    QCOMPARE(ReadBytes(SettingsFile), After);
    QCOMPARE(Identity(SettingsFile), before);
    if (extra == "link") {
        QCOMPARE(ReadBytes("engine-link.ini"), After);
    }
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"}); // no temporary file, no copy
}

// Two writers, each through a FUSE mount of the same folder that carries locks to it, as two
// machines share a network folder: a folder's flock stays with its mount, so only the lock on the
// file keeps them apart. Each writes its own keys; every one must be there at the end, with the
// entries that were there before.
void tst_SharedSaves::writersOnTwoMounts() {
    if (::geteuid() != 0) {
        QSKIP("mounting with FUSE needs root");
    }
    if (QStandardPaths::findExecutable("bindfs").isEmpty()) {
        QFAIL("bindfs is missing: install Debian's bindfs (bash scripts/setup.sh test)");
    }
    constexpr int Keys = 60;
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Engine]\r\nModuleName=Game.dll\r\n[Keys]\r\nOld=1\r\n"));
    QTemporaryDir mountPoints;
    QVERIFY(mountPoints.isValid());
    const QStringList mounts = {mountPoints.filePath("one"), mountPoints.filePath("two")};
    BindMounts bindMounts;
    for (const QString& mount : mounts) {
        QVERIFY(QDir().mkpath(mount));
        const QString why = bindMounts.mount(scratch.path(), mount);
        if (!why.isEmpty()) {
            QSKIP(qPrintable("cannot mount with bindfs here: " + why));
        }
    }

    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w].start(ProfileWriter(),
                         {"--keys", mounts[w], QString("w%1_").arg(w), QString::number(Keys)});
    }
    for (QProcess& writer : writers) {
        QVERIFY(writer.waitForFinished(100000));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                 writer.readAllStandardError().constData());
    }
    const QByteArray content = ReadBytes(SettingsFile);
    QVERIFY(content.startsWith("[Engine]\r\nModuleName=Game.dll\r\n[Keys]\r\nOld=1\r\n"));
    int lost = 0;
    for (int w = 0; w < 2; ++w) {
        for (int k = 0; k < Keys; ++k) {
            const QByteArray line = QString("w%1_%2=v%2\r\n").arg(w).arg(k).toLatin1();
            lost += content.contains(line) ? 0 : 1;
        }
    }
    qInfo("%d writes through two mounts: %d lost", 2 * Keys, lost);
    QCOMPARE(lost, 0);
}

// A file with a second link is rewritten in place, beside a flushed copy of its old content. The
// helper writes slowly (the fault library cuts each write short and pauses), and is killed at
// random moments of the save: afterwards the file is whole, old or new, or the copy beside it is
// the whole old file.
void tst_SharedSaves::killedInPlaceRewriteLeavesWholeVersion() {
    const QString shim = qEnvironmentVariable("SETTINGS_FAULT_SHIM");
    QVERIFY2(QFileInfo(shim).isFile(), "SETTINGS_FAULT_SHIM does not name the fault library");
    QByteArray tail = "\r\n[Renderer]\r\n";
    for (int i = 0; i < 800; ++i) {
        tail += "Option" + QByteArray::number(i) + "=Value" + QByteArray::number(i) + "\r\n";
    }
    const QByteArray oldFile = "[Viewport]\r\nWidth=800" + tail;
    const QByteArray newFile = "[Viewport]\r\nWidth=1024" + tail;

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(oldFile));
    QCOMPARE(::link(SettingsFile, "engine-link.ini"), 0);
    const QProcessEnvironment slow = FaultEnvironment({"WRITE=slow"});
    const QStringList save = {"--once", scratch.path(), "Viewport", "Width", "1024"};
    const QRegularExpression backupName("^engine\\.ini\\.launcher-backup-[A-Za-z0-9]{6}$");
    const QRegularExpression temporaryName("^\\.engine\\.ini\\.launcher-[A-Za-z0-9]{6}$");

    // One whole save, timed, so the kills spread over all of it.
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    QVERIFY2(Run(ProfileWriter(), save, output, slow), output.constData());
    QCOMPARE(output, QByteArray("ok"));
    const auto latest = static_cast<quint32>(timer.nsecsElapsed() / 1000);
    QCOMPARE(ReadBytes(SettingsFile), newFile);
    QCOMPARE(StatOf(SettingsFile).st_nlink, nlink_t(2));
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u, kills up to %.1f ms after the start", seed, latest / 1000.0);
    QRandomGenerator random(seed);
    int seenOld = 0, seenNew = 0, seenMixed = 0;
    for (int kill = 0; kill < 60; ++kill) {
        for (const QString& entry : Entries(SettingsFolder)) {
            if (entry != "engine.ini") {
                QVERIFY(QFile::remove(QDir(SettingsFolder).filePath(entry)));
            }
        }
        QVERIFY(WriteBytes(SettingsFile, oldFile)); // the same inode: the link stays
        QProcess writer;
        writer.setProcessEnvironment(slow);
        writer.start(ProfileWriter(), save);
        QVERIFY(writer.waitForStarted());
        QThread::usleep(random.bounded(300u, latest));
        writer.kill();
        QVERIFY(writer.waitForFinished());

        // Besides the file: the copy of its old content, and a temporary file of the killed
        // writer's (left for a later save to remove).
        const QByteArray now = ReadBytes(SettingsFile);
        QStringList copies;
        for (const QString& entry : Entries(SettingsFolder)) {
            QVERIFY2(entry == "engine.ini" || backupName.match(entry).hasMatch() ||
                         temporaryName.match(entry).hasMatch(),
                     qPrintable(entry));
            if (backupName.match(entry).hasMatch()) {
                copies << entry;
            }
        }
        if (now == oldFile) {
            ++seenOld;
        } else if (now == newFile) {
            ++seenNew;
        } else {
            // The copy's first line names the file; the old content follows.
            const QByteArray copy =
                copies.size() == 1 ? ReadBytes(QDir(SettingsFolder).filePath(copies[0])) : "";
            QVERIFY2(copy.startsWith("; Settings file backup: inode ") &&
                         copy.mid(copy.indexOf('\n') + 1) == oldFile,
                     qPrintable(
                         QString("kill %1 left the file mixed and no whole copy of it").arg(kill)));
            ++seenMixed;
        }
    }
    qInfo("60 kills: file old %d times, new %d times, mixed with a whole copy beside it %d times",
          seenOld, seenNew, seenMixed);
    QVERIFY2(seenMixed > 0, "no kill landed in the rewrite itself");
}

// The README's shared folder: root's settings file, group-writable, in a sticky set-group-id
// folder of the players' group. Player A's Launch (fourteen entries, written slowly) is killed
// at random moments; player B starts next, each time: B sees the old settings or the new ones,
// never a mix, and puts the file right. Copies A's killed saves left, B may not remove (the
// folder is sticky) but marks done; A's next save removes them. KILL_RUNS sets how many kills
// (60 by default).
void tst_SharedSaves::killedSavesOnTheSharedRecipe() {
    if (::geteuid() != 0)
        QSKIP("playing as other users needs root");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QFAIL("setpriv is missing: install Debian's util-linux (bash scripts/setup.sh test)");
    constexpr uid_t PlayerA = 1001, PlayerB = 1002;
    constexpr gid_t Players = 2000;
    const auto as = [](uid_t player, const QStringList& arguments) {
        return QStringList{"--reuid=" + QString::number(player),
                           "--regid=" + QString::number(player),
                           "--groups=" + QString::number(Players), ProfileWriter()} +
               arguments;
    };
    QByteArray tail = "[Renderer]\r\n";
    for (int i = 0; i < 400; ++i)
        tail += "Option" + QByteArray::number(i) + "= Value" + QByteArray::number(i) + "\r\n";
    const QByteArray oldFile = "[Viewport]\r\nzBufferBits= 16\r\nMultisample= 0\r\nWidth= 800\r\n"
                               "Height= 600\r\nFullscreen= true\r\n" +
                               tail;

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QCOMPARE(::chmod(scratch.path().toLocal8Bit(), 0755), 0);
    QVERIFY(QDir().mkpath(SettingsFolder));
    QVERIFY(Chown("data/stdconfig", 0, Players));
    QCOMPARE(::chmod("data/stdconfig", 03775), 0);
    QVERIFY(scratch.writeSettings(oldFile));
    QVERIFY(Chown(SettingsFile, 0, Players));
    QCOMPARE(::chmod(SettingsFile, 0664), 0);
    const QStringList save =
        as(PlayerA, QStringList{"--session", scratch.path()} + LaunchArguments());
    const QStringList read = as(PlayerB, {"--read", scratch.path()});
    const QProcessEnvironment slow = FaultEnvironment({"WRITE=slow"});

    // One whole save, timed, so the kills spread over all of it.
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(Run("setpriv", save, output, AsOtherUser(slow)), output.constData());
    QCOMPARE(output, QByteArray("ok"));
    const auto latest = static_cast<quint32>(timer.nsecsElapsed() / 1000);
    const QByteArray newFile = ReadBytes(SettingsFile);
    QCOMPARE(StatOf(SettingsFile).st_uid, uid_t(0)); // rewritten in place: still root's

    const int runs =
        qEnvironmentVariableIsSet("KILL_RUNS") ? qEnvironmentVariableIntValue("KILL_RUNS") : 60;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u, kills up to %.1f ms after the start", seed, latest / 1000.0);
    QRandomGenerator random(seed);
    int seenOld = 0, seenNew = 0, mixed = 0, restored = 0;
    for (int kill = 0; kill < runs; ++kill) {
        QVERIFY(WriteBytes(SettingsFile, oldFile)); // the same inode, still root's
        QProcess writer;
        writer.setProcessEnvironment(AsOtherUser(slow));
        writer.start("setpriv", save);
        QVERIFY(writer.waitForStarted());
        QThread::usleep(random.bounded(300u, latest));
        writer.kill();
        QVERIFY(writer.waitForFinished());

        QProcess reader;
        reader.setProcessEnvironment(AsOtherUser(QProcessEnvironment::systemEnvironment()));
        reader.start("setpriv", read);
        QVERIFY(reader.waitForFinished());
        const QByteArray seen = reader.readAllStandardOutput();
        const QByteArray said = reader.readAllStandardError();
        restored += said.contains("restored ");
        // A's copies in the sticky folder B may not remove, only empty; and B says which it did.
        QVERIFY2(!said.contains("removed "), said.constData());
        QVERIFY2(!said.contains("restored ") || said.contains("emptied "), said.constData());
        seenOld += seen == oldFile;
        seenNew += seen == newFile;
        mixed += seen != oldFile && seen != newFile;
        QCOMPARE(ReadBytes(SettingsFile), seen); // B put the file right
    }
    qInfo("%d kills: B saw the old settings %d times, the new ones %d times, a mix %d times; "
          "%d times B put the old ones back",
          runs, seenOld, seenNew, mixed, restored);
    QCOMPARE(mixed, 0);

    // A's next save removes every copy A's killed saves left.
    QVERIFY2(Run("setpriv", save, output, AsOtherUser(QProcessEnvironment::systemEnvironment())),
             output.constData());
    QCOMPARE(ReadBytes(SettingsFile), newFile);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// A copy beside the file that says it holds the file's old content, where a rewrite in place was
// cut off, is put back only when whoever could have written it may write the file too: a player
// who may not could otherwise make up what another player's file holds, and with it the program
// that player's launcher starts.
void tst_SharedSaves::copyOthersCouldMakeUpIsLeftAlone_data() {
    QTest::addColumn<QString>("fileOwner"); // uid:gid
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("copyOwner");
    QTest::addColumn<int>("copyMode");
    QTest::addColumn<bool>("putBack");

    QTest::newRow("a player's copy of a file the players may write")
        << "0:2000" << 0664 << "1001:2000" << 0664 << true;
    QTest::newRow("the owner's copy of a file only its owner may write")
        << "1002:2000" << 0644 << "1002:1002" << 0644 << true;
    QTest::newRow("a player's copy of another player's private file")
        << "1002:2000" << 0644 << "1001:2000" << 0644 << false;
    QTest::newRow("a copy of someone outside the players' group")
        << "0:2000" << 0664 << "4242:2000" << 0644 << false;
    QTest::newRow("a copy everyone may write") << "0:2000" << 0664 << "1001:2000" << 0666 << false;
    QTest::newRow("a copy another group may write")
        << "0:2000" << 0664 << "1001:1001" << 0664 << false;
}

void tst_SharedSaves::copyOthersCouldMakeUpIsLeftAlone() {
    QFETCH(QString, fileOwner);
    QFETCH(int, fileMode);
    QFETCH(QString, copyOwner);
    QFETCH(int, copyMode);
    QFETCH(bool, putBack);
    if (::geteuid() != 0)
        QSKIP("giving files to other users needs root");

    // The README's shared folder; the user (root) may write whatever is in it.
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(Before));
    QVERIFY(Chown(SettingsFolder, 0, 2000));
    QCOMPARE(::chmod(SettingsFolder, 03775), 0);
    QVERIFY(Chown(SettingsFile, fileOwner.section(':', 0, 0).toUInt(),
                  fileOwner.section(':', 1).toUInt()));
    QCOMPARE(::chmod(SettingsFile, static_cast<mode_t>(fileMode)), 0);
    const QString copy = QDir(SettingsFolder).filePath("engine.ini.launcher-backup-madeup");
    QVERIFY(WriteBytes(copy, "; Settings file backup: inode " +
                                 QByteArray::number(quint64(StatOf(SettingsFile).st_ino)) + ", " +
                                 QByteArray::number(After.size()) +
                                 " bytes. The file as it was follows this line.\n" + After));
    QVERIFY(Chown(QFile::encodeName(copy).constData(), copyOwner.section(':', 0, 0).toUInt(),
                  copyOwner.section(':', 1).toUInt()));
    QCOMPARE(::chmod(QFile::encodeName(copy).constData(), static_cast<mode_t>(copyMode)), 0);

    const platform::ProfileSnapshot snapshot = platform::ReadProfileSnapshot(SettingsPath);
    QVERIFY(snapshot.content);
    QCOMPARE(Bytes(*snapshot.content), putBack ? After : Before);
    QCOMPARE(ReadBytes(SettingsFile), putBack ? After : Before);
    QCOMPARE(QFileInfo::exists(copy), !putBack); // put back, it is retired; else left alone
}

// Whatever a player puts beside the file under a copy's name, another player's start shows the
// file as it is and leaves it so, and that player's save succeeds, leaving what the first player
// made alone: a hard link to the file itself (emptying it would empty the file), the file headed
// as a copy of itself, a whole copy of the player's own that others may not empty (it would be
// put back at every start and fail every save), and 300 sparse 64 MiB files headed as copies,
// which are neither read nor put back.
void tst_SharedSaves::madeUpCopiesDoNotBlock_data() {
    QTest::addColumn<QString>("madeUp");
    QTest::newRow("a hard link to the file") << "link";
    QTest::newRow("a hard link to the file, headed as a copy of it") << "headed link";
    QTest::newRow("a player's whole copy that other players may not empty") << "own copy";
    QTest::newRow("a player's whole copy that an ACL lets someone outside write") << "acl copy";
    QTest::newRow("300 sparse 64 MiB files headed as copies") << "sparse";
}

void tst_SharedSaves::madeUpCopiesDoNotBlock() {
    QFETCH(QString, madeUp);
    if (::geteuid() != 0)
        QSKIP("playing as other users needs root");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QFAIL("setpriv is missing: install Debian's util-linux (bash scripts/setup.sh test)");
    constexpr uid_t PlayerA = 1001, PlayerB = 1002;
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(MakeSharedRecipe(scratch, Before));
    const ino_t inode = StatOf(SettingsFile).st_ino;
    QByteArray before = Before, after = After;
    if (madeUp == "headed link") {
        before = CopyHeader(inode, Before.size()) + Before;
        after = CopyHeader(inode, Before.size()) + After;
        QVERIFY(WriteBytes(SettingsFile, before));
    }
    const QDir folder(SettingsFolder);
    QStringList made;
    const QByteArray own = "[Engine]\r\nModuleName=Player_A_s.exe\r\n";
    const QByteArray ownCopy = CopyHeader(inode, own.size()) + own;
    if (madeUp == "link" || madeUp == "headed link") {
        made << folder.filePath("engine.ini.launcher-backup-AAAAAA");
        QCOMPARE(::link(SettingsFile, QFile::encodeName(made[0]).constData()), 0);
    } else if (madeUp == "own copy" || madeUp == "acl copy") {
        made << folder.filePath("engine.ini.launcher-backup-AAAAAA");
        QVERIFY(WriteBytes(made[0], ownCopy));
        QVERIFY(Chown(QFile::encodeName(made[0]).constData(), PlayerA, 2000));
        QCOMPARE(
            ::chmod(QFile::encodeName(made[0]).constData(), madeUp == "own copy" ? 0644 : 0664), 0);
        QByteArray output;
        if (madeUp == "acl copy") // an outsider may write it: it cannot be trusted, nor block
            QVERIFY2(Run("setfacl", {"-m", "u:4242:rw", made[0]}, output), output.constData());
    } else {
        constexpr qint64 Size = qint64(64) << 20;
        for (int i = 0; i < 300; ++i) {
            made << folder.filePath(
                QString("engine.ini.launcher-backup-%1").arg(i, 6, 10, QChar('0')));
            QFile decoy(made.back());
            const QByteArray header = CopyHeader(inode, Size - CopyHeader(inode, Size).size());
            QVERIFY(decoy.open(QIODevice::WriteOnly) && decoy.write(header) == header.size() &&
                    decoy.resize(Size));
            decoy.close();
            QVERIFY(Chown(QFile::encodeName(made.back()).constData(), PlayerA, 2000));
            QCOMPARE(::chmod(QFile::encodeName(made.back()).constData(), 0664), 0);
        }
    }
    const auto untouched = [&] {
        for (const QString& path : made) {
            const struct stat st = StatOf(path);
            if (madeUp.endsWith("copy") ? ReadBytes(path) != ownCopy
                : madeUp == "sparse"    ? st.st_size != (qint64(64) << 20) || st.st_uid != PlayerA
                                        : st.st_ino != StatOf(SettingsFile).st_ino)
                return false;
        }
        return true;
    };

    // B's start shows the file as it is, and changes nothing.
    QByteArray output;
    QVERIFY2(Run("setpriv", AsPlayer(PlayerB, {"--read", scratch.path()}), output),
             output.constData());
    QCOMPARE(output, before.trimmed());
    QCOMPARE(ReadBytes(SettingsFile), before);
    QVERIFY(untouched());

    // B's save succeeds, and what A made stays as it was.
    QVERIFY2(Run("setpriv",
                 AsPlayer(PlayerB, {"--once", scratch.path(), "Viewport", "Width", "1024"}),
                 output),
             output.constData());
    QCOMPARE(output, QByteArray("ok"));
    QCOMPARE(ReadBytes(SettingsFile), after);
    QVERIFY(untouched());
    QVERIFY2(Run("setpriv", AsPlayer(PlayerB, {"--read", scratch.path()}), output),
             output.constData());
    QCOMPARE(output, after.trimmed());
}

// A copy that a cut-off rewrite in place left, whose owner holds the players' group without the
// accounts database saying so: the other players cannot tell it from one made up, so nobody but
// its owner and root puts it back. Until then another player's start does not show the file,
// which may hold two versions mixed, and that player's save writes nothing on top of it; the
// copy's owner starting the launcher puts the file right, and saves go through again.
void tst_SharedSaves::cutOffCopyThatCannotBeTrustedIsNotBuiltOn() {
    if (::geteuid() != 0)
        QSKIP("playing as other users needs root");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QFAIL("setpriv is missing: install Debian's util-linux (bash scripts/setup.sh test)");
    constexpr uid_t PlayerA = 1001, Unlisted = 1003; // 1003: no account, in no group's list
    const QByteArray mixed = "[Viewport]\r\nWidth=1024\r\nHei";
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(MakeSharedRecipe(scratch, mixed));
    const QString copy = QDir(SettingsFolder).filePath("engine.ini.launcher-backup-Cut0ff");
    const QByteArray whole = CopyHeader(StatOf(SettingsFile).st_ino, Before.size()) + Before;
    QVERIFY(WriteBytes(copy, whole));
    QVERIFY(Chown(QFile::encodeName(copy).constData(), Unlisted, 2000));
    QCOMPARE(::chmod(QFile::encodeName(copy).constData(), 0664), 0);

    QProcess reader;
    reader.start("setpriv", AsPlayer(PlayerA, {"--read", scratch.path()}));
    QVERIFY(reader.waitForFinished());
    QCOMPARE(reader.readAllStandardOutput().trimmed(), QByteArray("EUCLEAN")); // nothing shown
    QVERIFY(reader.readAllStandardError().contains("untrusted "));
    QByteArray output;
    QVERIFY2(Run("setpriv",
                 AsPlayer(PlayerA, {"--once", scratch.path(), "Viewport", "Height", "720"}),
                 output),
             output.constData());
    QCOMPARE(output, QByteArray("EUCLEAN"));
    QCOMPARE(ReadBytes(SettingsFile), mixed);
    QCOMPARE(ReadBytes(copy), whole);

    // Its owner's start puts the old content back, and retires the copy.
    QVERIFY2(Run("setpriv", AsPlayer(Unlisted, {"--read", scratch.path()}), output),
             output.constData());
    QCOMPARE(output, Before.trimmed());
    QCOMPARE(ReadBytes(SettingsFile), Before);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
    QVERIFY2(Run("setpriv",
                 AsPlayer(PlayerA, {"--once", scratch.path(), "Viewport", "Width", "1024"}),
                 output),
             output.constData());
    QCOMPARE(output, QByteArray("ok"));
    QCOMPARE(ReadBytes(SettingsFile), After);
}

QTEST_GUILESS_MAIN(tst_SharedSaves)
#include "tst_sharedsaves.moc"
