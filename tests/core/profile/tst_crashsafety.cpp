// SPDX-License-Identifier: MIT
// The settings file under other processes: it must never be left truncated or half written,
// whenever a writing process dies, and writers in several processes at once must take turns so
// that no write is lost.
//
// A helper process writes the file over and over and is killed (SIGKILL) at random moments;
// after every kill the file must be exactly the old or the new whole file; so too when a save is
// killed just before each of its calls in turn. A kill between naming the temporary file and
// renaming it over the settings file leaves that temporary file behind
// (".engine.ini.launcher-XXXXXX", beside the file); the next save removes it: on a local disk
// every writer holds the folder's lock while it has one, so none is another's at work.

#include "EngineFolder.h"
#include "ProcessRun.h"
#include "ProfileWriter.h"

#include "core/profile/ProfileFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <memory>
#include <set>
#include <vector>

#include <unistd.h>

using namespace testsupport;

namespace {

// The value of Key in Section of the settings file, "-" when it has none.
QByteArray Read(const char* section, const QByteArray& key) {
    char buffer[255];
    platform::GetPrivateProfileStringA(section, key.constData(), "-", buffer, sizeof buffer,
                                       SettingsPath);
    return QByteArray(buffer);
}

} // namespace

class tst_CrashSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedWriterLeavesWholeFile();
    void concurrentWritersLoseNothing();
    void killedLockHolderDoesNotBlock();
    void stuckLockHolderFailsTheWrite();
    void killedBetweenEachTwoCalls_data();
    void killedBetweenEachTwoCalls();
    void fileChangedWhileRead();
};

void tst_CrashSafety::initTestCase() {
    QVERIFY2(QFileInfo(ProfileWriter()).isExecutable(), qPrintable(ProfileWriter()));
}

void tst_CrashSafety::killedWriterLeavesWholeFile() {
    const QString writer = ProfileWriter();

    // Large enough that a write takes a while, so kills land inside writes too.
    QByteArray tail = "\r\nHeight=600\r\n[Renderer]\r\n";
    for (int i = 0; i < 4000; ++i) {
        tail += "Option" + QByteArray::number(i) + "=Value" + QByteArray::number(i) + "\r\n";
    }
    const QByteArray head = "[Engine]\r\nModuleName=Game.dll\r\n[Viewport]\r\nWidth=";
    const QByteArray oldFile = head + "800" + tail;
    const QByteArray newFile = head + "1280" + tail;

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(oldFile));

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    const QRegularExpression temporaryName("^\\.engine\\.ini\\.launcher-[A-Za-z0-9]{6}$");

    // Kills land from just after the start to well into the writes: the writer's start-up
    // (longer in a sanitizer build, for one) is measured by a run that changes nothing.
    QElapsedTimer timer;
    timer.start();
    const Outcome startUp = Run(writer, {"--once", scratch.path(), "Viewport", "Width", "800"});
    QVERIFY2(startUp.exitCode == 0, startUp.errors.constData());
    QCOMPARE(startUp.output, QByteArray("ok"));
    const auto latest = static_cast<quint32>(timer.nsecsElapsed() / 1000) + 8000;
    qInfo("kills from 0.3 ms to %.1f ms after the start", latest / 1000.0);

    timer.restart();
    int kills = 0, seenOld = 0, seenNew = 0;
    qsizetype leftovers = 0;
    for (; kills < 200; ++kills) {
        QProcess process;
        process.start(writer, {scratch.path(), "800", "1280"});
        QVERIFY(process.waitForStarted());
        QThread::usleep(random.bounded(300u, latest));
        process.kill();
        QVERIFY(process.waitForFinished());
        QVERIFY2(process.exitStatus() == QProcess::CrashExit,
                 process.readAllStandardError().constData());

        const QByteArray now = ReadBytes(SettingsFile);
        if (now == oldFile) {
            ++seenOld;
        } else if (now == newFile) {
            ++seenNew;
        } else {
            QFAIL(qPrintable(QString("kill %1 left a file of %2 bytes that is neither")
                                 .arg(kills)
                                 .arg(now.size())));
        }

        const QStringList entries = Entries(SettingsFolder);
        QVERIFY(entries.contains("engine.ini"));
        for (const QString& entry : entries) {
            QVERIFY2(entry == "engine.ini" || temporaryName.match(entry).hasMatch(),
                     qPrintable(entry));
        }
        QVERIFY2(entries.size() - 1 <= leftovers + 1, qPrintable(entries.join(' ')));
        leftovers = entries.size() - 1;
    }
    qInfo("%d kills in %lld ms: old file %d times, new file %d times, %lld temporary files left",
          kills, static_cast<long long>(timer.elapsed()), seenOld, seenNew,
          static_cast<long long>(leftovers));
    // Both values seen: the writer did write between kills.
    QVERIFY(seenOld > 0 && seenNew > 0);

    // Once they are old, the next write leaves nothing behind.
    for (const QString& entry : Entries(SettingsFolder)) {
        QVERIFY(MakeOld(QDir(SettingsFolder).filePath(entry)));
    }
    QVERIFY(platform::WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// Four processes write 50 keys each into one file at once: all 200 are there at the end. A
// reader alongside always finds the entries that were there before, and never loses a key it
// has seen once.
void tst_CrashSafety::concurrentWritersLoseNothing() {
    constexpr int Runs = 5, Writers = 4, Keys = 50;
    int lost = 0, readerPasses = 0;
    for (int run = 0; run < Runs; ++run) {
        EngineFolder scratch;
        QVERIFY(scratch.isValid());
        QVERIFY(scratch.writeSettings("[Engine]\r\nModuleName=Game.dll\r\n[Keys]\r\nOld=1\r\n"));
        std::vector<std::unique_ptr<QProcess>> writers;
        QList<QByteArray> keys;
        for (int w = 0; w < Writers; ++w) {
            const QString prefix = QString("w%1_").arg(w);
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->start(ProfileWriter(),
                                  {"--keys", scratch.path(), prefix, QString::number(Keys)});
            for (int k = 0; k < Keys; ++k) {
                keys << (prefix + QString::number(k)).toLatin1();
            }
        }
        std::set<QByteArray> seen;
        const auto running = [&writers] {
            for (const auto& writer : writers) {
                if (writer->state() != QProcess::NotRunning) {
                    return true;
                }
            }
            return false;
        };
        QElapsedTimer timer;
        timer.start();
        while (running() && timer.elapsed() < 100000) {
            QCOMPARE(Read("Engine", "ModuleName"), QByteArray("Game.dll"));
            QCOMPARE(Read("Keys", "Old"), QByteArray("1"));
            for (const QByteArray& key : keys) {
                const bool present = Read("Keys", key) != "-";
                QVERIFY2(present || seen.count(key) == 0, "a key seen before is gone: " + key);
                if (present) {
                    seen.insert(key);
                }
            }
            ++readerPasses;
            QCoreApplication::processEvents();
        }
        for (const auto& writer : writers) {
            QVERIFY(writer->state() == QProcess::NotRunning || writer->waitForFinished(60000));
            QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                     writer->readAllStandardError().constData());
        }
        for (int k = 0; k < keys.size(); ++k) {
            const QByteArray expected = "v" + QByteArray::number(k % Keys);
            lost += Read("Keys", keys[k]) == expected ? 0 : 1;
        }
    }
    qInfo("%d runs of %d writers with %d keys each: %d entries lost, %d reader passes", Runs,
          Writers, Keys, lost, readerPasses);
    QCOMPARE(lost, 0);
}

// Writes the settings file with Width=800, then starts a writer that stops while it holds the
// lock (the fault injection library stalls it just before it renames its temporary file over the
// settings file) and waits until it has stopped.
static void StartStalledWriter(QProcess& holder, const EngineFolder& scratch) {
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Viewport]\r\nWidth=800\r\n"));
    holder.setProcessEnvironment(FaultEnvironment({"RENAME=stall"}));
    holder.start(ProfileWriter(), {"--once", scratch.path(), "Viewport", "Width", "1024"});
    QByteArray said;
    QElapsedTimer timer;
    timer.start();
    while (!said.contains("stalled") && holder.state() != QProcess::NotRunning &&
           timer.elapsed() < 30000) {
        holder.waitForReadyRead(100);
        said += holder.readAllStandardError();
    }
    QVERIFY2(said.contains("stalled"), said.constData());
    QCOMPARE(Entries(SettingsFolder).size(), 2); // its temporary file, written, not renamed
}

// A writer that is killed while it holds the lock blocks the next writer only until it dies;
// the next writer then saves, and removes the killed one's temporary file: on a local disk every
// writer holds the folder's lock while it has one, so none is another's at work.
void tst_CrashSafety::killedLockHolderDoesNotBlock() {
    EngineFolder scratch;
    QProcess holder;
    StartStalledWriter(holder, scratch);
    if (QTest::currentTestFailed())
        return;

    QProcess next;
    next.start(ProfileWriter(), {"--once", scratch.path(), "Viewport", "Height", "600"});
    QVERIFY(next.waitForStarted());
    QVERIFY2(!next.waitForFinished(500), "the next writer did not wait for the lock");

    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.readAllStandardOutput().trimmed(), QByteArray("ok"));
    QCOMPARE(ReadBytes(SettingsFile), QByteArray("[Viewport]\r\nWidth=800\r\nHeight=600\r\n"));
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// A lock holder that never lets go makes a write fail, saying so, instead of waiting for ever:
// the window that saves must not freeze.
void tst_CrashSafety::stuckLockHolderFailsTheWrite() {
    EngineFolder scratch;
    QProcess holder;
    StartStalledWriter(holder, scratch);
    if (QTest::currentTestFailed())
        return;

    errno = 0;
    const bool written =
        platform::WritePrivateProfileStringA("Viewport", "Height", "600", SettingsPath);
    const int error = errno;
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(!written);
    QCOMPARE(error, EWOULDBLOCK);
    QCOMPARE(ReadBytes(SettingsFile), QByteArray("[Viewport]\r\nWidth=800\r\n"));
}

void tst_CrashSafety::killedBetweenEachTwoCalls_data() {
    QTest::addColumn<bool>("inPlace"); // a second link keeps the file from being replaced
    QTest::newRow("replaced") << false;
    QTest::newRow("rewritten in place") << true;
}

// A writer killed before each of the calls its save makes on the file, its copies and its folder,
// one after the other: the next reader sees the old file or the new one, never a mix, and puts
// the file right; one more save then leaves the new file alone in the folder, with no copy and no
// temporary file.
void tst_CrashSafety::killedBetweenEachTwoCalls() {
    QFETCH(bool, inPlace);
    const QByteArray oldFile = "[Viewport]\r\nWidth= 800\r\nHeight= 600\r\n[Renderer]\r\n"
                               "EnablePostProcessing= true\r\nDisableCaps= false\r\n";
    const QStringList entries =
        EntryArguments({{"Viewport", "Width", " 1024"},
                        {"Viewport", "Height", " 768"},
                        {"Renderer", "EnablePostProcessing", " false"},
                        {"Audio", "AudioSubSystem", " clNullAudioSubSystem"}});
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(oldFile));
    if (inPlace)
        QCOMPARE(::link(SettingsFile, "engine-link.ini"), 0);
    const QStringList save = QStringList{"--session", scratch.path()} + entries;

    QProcess writer;
    writer.start(ProfileWriter(), save);
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.readAllStandardOutput().trimmed(), QByteArray("ok"));
    const QByteArray newFile = ReadBytes(SettingsFile);
    QVERIFY(newFile != oldFile);
    if (inPlace)
        QCOMPARE(ReadBytes("engine-link.ini"), newFile); // rewritten in place, not replaced

    int kills = 0, seenOld = 0, seenNew = 0;
    for (int step = 1;; ++step) {
        QVERIFY2(step < 200, "the save never ended");
        QVERIFY(WriteBytes(SettingsFile, oldFile)); // the same inode: a link stays
        QProcessEnvironment environment = FaultEnvironment({});
        environment.insert("SETTINGS_FAULT_KILL_AT", QString::number(step));
        writer.setProcessEnvironment(environment);
        writer.start(ProfileWriter(), save);
        QVERIFY(writer.waitForFinished());
        if (writer.exitStatus() == QProcess::NormalExit) {
            QCOMPARE(writer.readAllStandardOutput().trimmed(), QByteArray("ok"));
            QCOMPARE(ReadBytes(SettingsFile), newFile);
            break; // every call of the save has had a kill before it
        }
        ++kills;

        // The next reader: a whole version, and the file put right.
        const Outcome reader = Run(ProfileWriter(), {"--read", scratch.path()});
        QVERIFY2(reader.exitCode == 0, reader.errors.constData());
        const QByteArray read = reader.bytes;
        QVERIFY2(read == oldFile || read == newFile,
                 qPrintable(QString("killed before call %1: read a mix").arg(step)));
        QCOMPARE(ReadBytes(SettingsFile), read);
        seenOld += read == oldFile;
        seenNew += read == newFile;

        // One more save: the new file, and nothing else.
        const Outcome again = Run(ProfileWriter(), save);
        QVERIFY2(again.exitCode == 0, again.errors.constData());
        QCOMPARE(again.output, QByteArray("ok"));
        QCOMPARE(ReadBytes(SettingsFile), newFile);
        QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
        if (inPlace)
            QCOMPARE(ReadBytes("engine-link.ini"), newFile); // still the same file
    }
    qInfo("%d kills: the next reader saw the old file %d times, the new one %d times", kills,
          seenOld, seenNew);
    QVERIFY(kills >= 5);
    // Kills landed before the new content was in place and after it.
    QVERIFY(seenOld > 0 && seenNew > 0);
}

// Another program saves while the window's load reads the file (the fault injection library
// rewrites it in place after the load's first few bytes): the load sees that the file changed
// and reads it again, and shows one whole version, never the start of one and the rest of the
// other.
void tst_CrashSafety::fileChangedWhileRead() {
    const QByteArray oldFile = "[Viewport]\r\nWidth=800\r\nHeight=600\r\n";
    const QByteArray newFile = "[Display]\r\nFullscreen=1\r\n; saved while it was read\r\n";
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(oldFile));

    const Outcome reader = Run(ProfileWriter(), {"--read", scratch.path()},
                               FaultEnvironment({"CHANGE=" + QString::fromLatin1(newFile)}));
    QVERIFY2(reader.exitCode == 0, reader.errors.constData());
    QCOMPARE(ReadBytes(SettingsFile), newFile); // the change did land in the middle of the read
    QCOMPARE(reader.bytes, newFile);
}

QTEST_GUILESS_MAIN(tst_CrashSafety)
#include "tst_crashsafety.moc"
