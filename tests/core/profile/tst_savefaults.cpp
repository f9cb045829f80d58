// SPDX-License-Identifier: MIT
// Saving the settings file when the system underneath fails or forbids the usual way. A helper
// process writes one entry: with faults injected into its calls (a full or failing disk), in
// folders mounted read-only or on a full file system (in a mount namespace of its own, where the
// machine allows one), and in a folder it may not create files in. Each failure must come back
// as false with its errno, leaving the file as it was byte for byte and no temporary file; where
// only the folder forbids the atomic replace, the file is rewritten in place instead.

#include "EngineFolder.h"
#include "LaunchEntries.h"
#include "ProcessRun.h"
#include "ProfileWriter.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const QByteArray Before = "[Viewport]\r\nWidth=800\r\nHeight=600\r\n";
const QByteArray After = "[Viewport]\r\nWidth=1024\r\nHeight=600\r\n";

ino_t InodeOf(const QString& path) {
    return StatOf(path).st_ino;
}

// Runs a shell script as root of a new mount namespace, where it may mount what it likes; the
// mounts end with it. Empty when that is possible here, else why not.
QString MountNamespaceUnavailable(QStringList& prefix) {
    const QList<QStringList> candidates = {{"--mount"}, {"--user", "--map-root-user", "--mount"}};
    QString why;
    for (const QStringList& candidate : candidates) {
        if (candidate.size() == 1 && ::geteuid() != 0) {
            continue;
        }
        QTemporaryDir mountPoint;
        QProcess probe;
        probe.start("unshare", candidate + QStringList{"sh", "-c", "mount -t tmpfs tmpfs \"$1\"",
                                                       "sh", mountPoint.path()});
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            prefix = candidate;
            return QString();
        }
        why += (probe.error() == QProcess::FailedToStart
                    ? probe.errorString()
                    : QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()) +
               " ";
    }
    return "no mount namespace here (" + why.trimmed() + ")";
}

} // namespace

class tst_SaveFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void injectedFaults_data();
    void injectedFaults();
    void mountedFolders_data();
    void mountedFolders();
    void folderNotWritable();
    void launchIsOneSave_data();
    void launchIsOneSave();
};

void tst_SaveFaults::initTestCase() {
    QVERIFY2(QFileInfo(ProfileWriter()).isExecutable(), qPrintable(ProfileWriter()));
    const QString shim = qEnvironmentVariable("SETTINGS_FAULT_SHIM");
    QVERIFY2(QFileInfo(shim).isFile(), "SETTINGS_FAULT_SHIM does not name the fault library");
}

void tst_SaveFaults::injectedFaults_data() {
    QTest::addColumn<QStringList>("faults"); // SETTINGS_FAULT_ variables, without the prefix
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("result"); // what the helper prints: ok or errno's name
    QTest::addColumn<bool>("inPlace");      // the file keeps its inode (rewritten in place)
    QTest::addColumn<bool>("saved");        // the file holds the new entry: when the result is ok

    auto row = [](const char* name, const QStringList& faults, bool fileExists,
                  const QByteArray& result, bool inPlace) {
        QTest::newRow(name) << faults << fileExists << result << inPlace << (result == "ok");
    };
    row("no fault: the file is replaced", {}, true, "ok", false);
    for (const char* error : {"ENOSPC", "EIO"}) {
        for (const char* call : {"WRITE", "FSYNC", "CLOSE", "RENAME"}) {
            const QByteArray name = QByteArray(call).toLower() + " fails with " + error;
            row(name.constData(), {QString(call) + "=" + error, "FILE=temporary"}, true, error,
                false);
        }
    }
    row("creating a file fails with ENOSPC", {"CREATE=ENOSPC"}, true, "ENOSPC", false);
    // The folder forbids the atomic replace, the file may be written: it is saved in place.
    row("no new file allowed in the folder (EACCES)", {"CREATE=EACCES"}, true, "ok", true);
    row("folder on a read-only mount (EROFS)", {"CREATE=EROFS"}, true, "ok", true);
    row("no new file allowed and no file yet", {"CREATE=EACCES"}, false, "EACCES", false);
    // A rename's EBUSY or EXDEV means a mount point only when the file is one (the real ones are
    // in mountedFolders); a busy file on a network share is not rewritten in place.
    row("rename EBUSY, file not a mount point", {"RENAME=EBUSY", "FILE=settings"}, true, "EBUSY",
        false);
    row("rename EXDEV, file not a mount point", {"RENAME=EXDEV", "FILE=settings"}, true, "EXDEV",
        false);
    // Saving in place fails too: the old bytes stay, or are put back.
    row("in place, write fails with ENOSPC", {"CREATE=EACCES", "WRITE=ENOSPC"}, true, "ENOSPC",
        true);
    row("in place, fsync fails with EIO", {"CREATE=EACCES", "FSYNC=EIO"}, true, "EIO", true);
    // The file vanishes for a moment while another machine replaces it: the write waits for it,
    // and never puts a new file holding only its own entry in its place.
    row("file not found twice, then back", {"OPEN=ENOENT", "TIMES=2", "FILE=settings"}, true, "ok",
        false);
    row("file never found, yet there", {"OPEN=ENOENT", "FILE=settings"}, true, "ENOENT", false);
    row("stale file handle once", {"READ=ESTALE", "TIMES=1", "FILE=settings"}, true, "ok", false);
    // A handle that stays stale (the file replaced on its server, again and again) is told as
    // such when the write's deadline has passed, never as a missing file.
    row("stale file handle on every read", {"READ=ESTALE", "FILE=settings"}, true, "ESTALE", false);
    row("stale handle while the name is looked up", {"STAT=ESTALE", "TIMES=1", "FILE=settings"},
        true, "ok", false);
    // The name stands for another file each time the file is locked, until the deadline: told
    // as a file that keeps being replaced, never as a lock another program holds.
    row("file replaced at every lock", {"REPLACED=always"}, true, "ESTALE", false);
    // Giving the new file the old one's identity fails because the file system does: that is no
    // reason to rewrite the old file in place, which may be one replaced on its server.
    row("identity not given, stale handle once: replaced afresh",
        {"FCHOWN=ESTALE", "TIMES=1", "FILE=temporary"}, true, "ok", false);
    row("identity not given, input/output error", {"FCHOWN=EIO", "FILE=temporary"}, true, "EIO",
        false);
    row("identity not given, not permitted: rewritten in place", {"FCHOWN=EPERM", "FILE=temporary"},
        true, "ok", true);
    // On an SMB share the file is saved as Windows saves it: in place, never renamed over, which
    // the server refuses for an open file.
    row("SMB share: rewritten in place", {"FSTYPE=smb", "RENAME=EACCES"}, true, "ok", true);
    row("SMB share, no file yet: made", {"FSTYPE=smb"}, false, "ok", false);
    row("temporary file removed before its rename", {"RENAME=ENOENT", "TIMES=1", "FILE=temporary"},
        true, "ok", false);
    // A new file takes the name only while it is free; where the file system lacks the rename
    // that keeps a name free (EINVAL), a hard link does it, and its own error is the one told.
    row("no file yet, no rename keeping the name free: linked", {"RENAME=EINVAL"}, false, "ok",
        false);
    row("no file yet, no rename keeping the name free, link refused",
        {"RENAME=EINVAL", "LINK=EACCES"}, false, "EACCES", false);
    // A save counts only once the folder that holds the new file is flushed: the new content has
    // the name, but the save fails, and says so.
    QTest::newRow("folder not flushed (EIO)")
        << QStringList{"FSYNC=EIO", "FILE=folder"} << true << QByteArray("EIO") << false << true;
    // Another user who may write the folder puts a file of their own, or a link, in place of the
    // temporary file before it is renamed: it never becomes the settings file. The same whether
    // the temporary file was made unnamed or, where the file system cannot (EOPNOTSUPP), has had
    // its name from the start.
    for (const bool named : {false, true}) {
        const QStringList made = named ? QStringList{"TMPFILE=EOPNOTSUPP"} : QStringList();
        const QByteArray which = named ? ", named temporary file" : "";
        row(("temporary file swapped for another file" + which).constData(),
            made + QStringList{"SWAP=file", "FILE=temporary"}, true, "EBUSY", false);
        row(("temporary file swapped for a link" + which).constData(),
            made + QStringList{"SWAP=link", "FILE=temporary"}, true, "ELOOP", false);
    }
}

void tst_SaveFaults::injectedFaults() {
    QFETCH(QStringList, faults);
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, result);
    QFETCH(bool, inPlace);
    QFETCH(bool, saved);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(SettingsFolder));
    ino_t inode = 0;
    if (fileExists) {
        QVERIFY(scratch.writeSettings(Before));
        QCOMPARE(::chmod(SettingsFile, 0640), 0);
        inode = InodeOf(SettingsFile);
    }

    const Outcome outcome =
        Run(ProfileWriter(), {"--once", scratch.path(), "Viewport", "Width", "1024"},
            FaultEnvironment(faults));
    QVERIFY2(outcome.exitCode == 0, outcome.errors.constData());
    QCOMPARE(outcome.output, result);

    if (!fileExists) {
        QCOMPARE(Entries(SettingsFolder),
                 result == "ok" ? QStringList{"engine.ini"} : QStringList());
        if (result == "ok")
            QCOMPARE(ReadBytes(SettingsFile), QByteArray("[Viewport]\r\nWidth=1024\r\n"));
        return;
    }
    QCOMPARE(ReadBytes(SettingsFile), saved ? After : Before);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
    QCOMPARE(StatOf(SettingsFile).st_mode & 07777, mode_t(0640));
    if (result == "ok") {
        QCOMPARE(InodeOf(SettingsFile) == inode, inPlace);
    }
}

// Real mounts: a folder mounted read-only with the file mounted writable on its own, a file
// that is a mount point, everything read-only, and a file system too full for a second copy.
void tst_SaveFaults::mountedFolders_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("sameInode");

    QTest::newRow("folder read-only, file writable (EROFS)")
        << "folder-read-only" << QByteArray("ok") << true;
    QTest::newRow("file is a mount point (EBUSY)")
        << "file-mount-point" << QByteArray("ok") << true;
    QTest::newRow("everything read-only") << "all-read-only" << QByteArray("EROFS") << true;
    QTest::newRow("file system full (ENOSPC)") << "full" << QByteArray("ENOSPC") << true;
}

void tst_SaveFaults::mountedFolders() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, result);
    QFETCH(bool, sameInode);

    QStringList unshare;
    const QString unavailable = MountNamespaceUnavailable(unshare);
    if (!unavailable.isEmpty()) {
        QSKIP(qPrintable(unavailable));
    }

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    // 40 KB, so that a file system of 64 KB holds it but not a second copy beside it.
    QByteArray filler;
    while (filler.size() < 40 * 1024) {
        filler += "; filler line to make the file larger than half the file system\r\n";
    }
    const QByteArray before = Before + filler;
    const QByteArray after = After + filler;
    QVERIFY(scratch.writeSettings(before));
    QVERIFY(QDir().mkpath("results"));

    // The script reports from inside the namespace, since a file system mounted there is gone
    // once it ends.
    const QString script = R"(
        folder=$1 results=$2 setup=$3
        shift 3
        file=$folder/engine.ini
        case $setup in
        folder-read-only)
            mount --bind "$file" "$file" && mount --rbind "$folder" "$folder" &&
                mount -o remount,bind,ro "$folder" ;;
        file-mount-point)
            mount --bind "$file" "$file" ;;
        all-read-only)
            mount --bind "$folder" "$folder" && mount -o remount,bind,ro "$folder" ;;
        full)
            cp "$file" "$results/fixture" && mount -t tmpfs -o size=64k tmpfs "$folder" &&
                cp "$results/fixture" "$file" ;;
        esac || exit 77
        stat -c %i "$file" >"$results/inode-before"
        "$@" >"$results/result" || exit 1
        stat -c %i "$file" >"$results/inode-after"
        cat "$file" >"$results/after"
        # The writers' lock file stays by design (see EngineFolder.h).
        ls -A "$folder" | grep -v '[.]launcher-lock$' >"$results/entries"
    )";
    const QString folder = scratch.path() + "/" + SettingsFolder;
    const QString results = scratch.path() + "/results";
    QProcess process;
    process.start("unshare", unshare + QStringList{"sh", "-c", script, "sh", folder, results, setup,
                                                   ProfileWriter(), "--once", scratch.path(),
                                                   "Viewport", "Width", "1024"});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() == 77) {
        QSKIP(qPrintable("cannot mount that here: " + QString::fromLocal8Bit(errors)));
    }
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             errors.constData());

    QCOMPARE(ReadBytes(results + "/result").trimmed(), result);
    QCOMPARE(ReadBytes(results + "/after"), result == "ok" ? after : before);
    QCOMPARE(ReadBytes(results + "/entries"), QByteArray("engine.ini\n"));
    QCOMPARE(ReadBytes(results + "/inode-after") == ReadBytes(results + "/inode-before"),
             sameInode);
}

// A folder the writer may not create files in (as root, the helper runs as nobody; otherwise
// the folder's write bits are cleared): the writable file is saved in place.
void tst_SaveFaults::folderNotWritable() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(Before));
    QStringList user;
    if (::geteuid() == 0) {
        QCOMPARE(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
        QCOMPARE(::chmod("data", 0755), 0);
        QCOMPARE(::chmod(SettingsFolder, 0755), 0);
        QCOMPARE(::chmod(SettingsFile, 0666), 0);
        user = QStringList{"--user", "65534"};
    } else {
        QCOMPARE(::chmod(SettingsFolder, 0555), 0);
    }
    const ino_t inode = InodeOf(SettingsFile);

    const Outcome outcome =
        Run(ProfileWriter(),
            QStringList{"--once"} + user + QStringList{scratch.path(), "Viewport", "Width", "1024"},
            QProcessEnvironment::systemEnvironment());
    ::chmod(SettingsFolder, 0755);
    if (outcome.exitCode == 3 && !user.isEmpty()) { // it could not enter the scratch folder
        QSKIP(qPrintable("the scratch folder is out of reach of user nobody: " +
                         QString::fromLocal8Bit(outcome.errors)));
    }
    QVERIFY2(outcome.exitCode == 0, outcome.errors.constData());
    QCOMPARE(outcome.output, QByteArray("ok"));
    QCOMPARE(ReadBytes(SettingsFile), After);
    QCOMPARE(InodeOf(SettingsFile), inode);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

void tst_SaveFaults::launchIsOneSave_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QStringList>("calls"); // the log's lines: what was made, renamed, flushed
    QTest::newRow("replaced") << QStringList() << true
                              << QStringList{"create temporary 0600",     "fchown temporary",
                                             "permissions temporary",     "write temporary",
                                             "link temporary temporary",  "fsync temporary",
                                             "rename temporary settings", "fsync folder"};
    QTest::newRow("made") << QStringList() << false << QStringList{"create temporary 0600",
                                                                   "permissions temporary",
                                                                   "write temporary",
                                                                   "fsync temporary",
                                                                   "link temporary settings",
                                                                   "fsync temporary",
                                                                   "fsync folder"};
    // Where no unnamed file can be made, the temporary file has its own name from the start.
    QTest::newRow("replaced, named temporary file")
        << QStringList{"CREATE=EOPNOTSUPP", "TIMES=1"} << true
        << QStringList{"create temporary 0600",     "create temporary 0600", "fchown temporary",
                       "permissions temporary",     "write temporary",       "fsync temporary",
                       "rename temporary settings", "fsync folder"};
    // A group member's save of another member's file: in place, behind a flushed copy.
    QTest::newRow("rewritten in place")
        << QStringList{"FCHOWN=EPERM", "FILE=temporary"} << true
        << QStringList{"create temporary 0600", "fchown temporary",   "create backup 0600",
                       "fchown backup",         "permissions backup", "write backup",
                       "write backup",          "fsync backup",       "fsync folder",
                       "write settings",        "fsync settings",     "unlink backup",
                       "fsync folder"};
}

// The window's Launch changes fourteen entries in one save: the file is written once, by one
// rename or one rewrite in place, and flushed once with its folder. The new file is readable by
// its owner alone until it has its owner and its mode, and only then gets its content.
void tst_SaveFaults::launchIsOneSave() {
    QFETCH(QStringList, faults);
    QFETCH(bool, fileExists);
    QFETCH(QStringList, calls);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(SettingsFolder));
    const mode_t mask = ::umask(022);
    if (fileExists) {
        QVERIFY(scratch.writeSettings(Before));
        QCOMPARE(::chmod(SettingsFile, 0640), 0);
    }
    const QString log = scratch.path() + "/calls.log";
    QProcessEnvironment environment = FaultEnvironment(faults);
    environment.insert("SETTINGS_FAULT_LOG", log);
    const Outcome outcome = Run(
        ProfileWriter(), QStringList{"--session", scratch.path()} + LaunchArguments(), environment);
    ::umask(mask);
    QVERIFY2(outcome.exitCode == 0, outcome.errors.constData());
    QCOMPARE(outcome.output, QByteArray("ok"));

    // Reads and other files' calls aside, and one line for each run of writes.
    QStringList seen;
    for (const QString& line : QString::fromUtf8(ReadBytes(log)).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("write ") && !seen.isEmpty() && seen.last() == line &&
            !line.endsWith("backup"))
            continue;
        seen << line;
    }
    QCOMPARE(seen, calls);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
    QCOMPARE(StatOf(SettingsFile).st_mode & 07777, mode_t(fileExists ? 0640 : 0644));
    const QByteArray saved = ReadBytes(SettingsFile);
    QVERIFY(saved.contains("Width= 1280\r\n") &&
            saved.contains("AudioSubSystem= clNullAudioSubSystem"));
    if (fileExists)
        QVERIFY(saved.startsWith("[Viewport]\r\nWidth= 1280\r\nHeight= 720\r\n"));
}

QTEST_GUILESS_MAIN(tst_SaveFaults)
#include "tst_savefaults.moc"
