// A settings file must never be left truncated or half written, whenever the writing process
// dies. A helper process writes the file over and over and is killed (SIGKILL) at random
// moments; after every kill the file must be exactly the old or the new whole file.
//
// A kill between creating the temporary file and renaming it over the settings file leaves that
// temporary file behind (".engine.ini.XXXXXX", beside the file). Writers never delete such
// files, since another writer may be busy with its own; so at most one may be left per kill,
// and nothing else may appear.

#include "SettingsTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using namespace settingstest;

class TestCrashSafety : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeFile();
};

void TestCrashSafety::killedWriterLeavesWholeFile() {
    const QString writer = QCoreApplication::applicationDirPath() + "/settings_profile_writer";
    QVERIFY2(QFileInfo(writer).isExecutable(), qPrintable(writer));

    // Large enough that a write takes a while, so kills land inside writes too.
    QByteArray tail = "\r\nHeight=600\r\n[Renderer]\r\n";
    for (int i = 0; i < 4000; ++i) {
        tail += "Option" + QByteArray::number(i) + "=Value" + QByteArray::number(i) + "\r\n";
    }
    const QByteArray head = "[Engine]\r\nModuleName=Game.dll\r\n[Viewport]\r\nWidth=";
    const QByteArray oldFile = head + "800" + tail;
    const QByteArray newFile = head + "1280" + tail;

    ScratchDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(oldFile));

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    const QRegularExpression temporaryName("^\\.engine\\.ini\\.[A-Za-z0-9]{6}$");

    QElapsedTimer timer;
    timer.start();
    int kills = 0, seenOld = 0, seenNew = 0;
    qsizetype leftovers = 0;
    for (; kills < 200; ++kills) {
        QProcess process;
        process.start(writer, {scratch.path(), "800", "1280"});
        QVERIFY(process.waitForStarted());
        QThread::usleep(random.bounded(300, 8000 * TimeScale));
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
        leftovers = entries.size() - 1;
        QVERIFY(leftovers <= kills + 1);
    }
    qInfo("%d kills in %lld ms: old file %d times, new file %d times, %lld temporary files left",
          kills, static_cast<long long>(timer.elapsed()), seenOld, seenNew,
          static_cast<long long>(leftovers));
    // Both values seen: the writer did write between kills.
    QVERIFY(seenOld > 0 && seenNew > 0);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
