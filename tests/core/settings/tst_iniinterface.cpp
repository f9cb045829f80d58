// SPDX-License-Identifier: MIT
// The launcher's settings layer over the profile functions: fixed path, texts cut to their
// longest length, values read back as the engine sees them, one version of the file for all reads
// of a snapshot, and no exception escaping when memory runs out.

#include "EngineFolder.h"

#include "core/settings/INIinterface.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

using namespace testsupport;

namespace {

// While set, every allocation through operator new of at least this many bytes fails, as when
// a settings file is larger than the memory left.
std::atomic<std::size_t> FailingAllocations{SIZE_MAX};

} // namespace

void* operator new(std::size_t size) {
    if (size >= FailingAllocations.load()) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

class tst_INIinterface : public QObject {
    Q_OBJECT

private slots:
    void writesAndReadsBack_data();
    void writesAndReadsBack();
    void missingFileReadsEmpty();
    void snapshotSeesOneVersion_data();
    void snapshotSeesOneVersion();
    void outOfMemoryNeitherThrowsNorWrites();
    void readsOnTwoThreads();
    void walkNamesTheRealFile_data();
    void walkNamesTheRealFile();
    void saveVerdictNamesTheFile();
};

void tst_INIinterface::writesAndReadsBack_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("stored"); // the text after '=' in the file
    QTest::addColumn<QByteArray>("readBack");

    QByteArray longValue;
    for (int i = 0; i < 300; ++i) {
        longValue += static_cast<char>('a' + i % 26);
    }
    QTest::newRow("300 characters stored as their first 254")
        << longValue << longValue.left(254) << longValue.left(254);
    QTest::newRow("blank before the value is stored, not read")
        << QByteArray(" true") << QByteArray(" true") << QByteArray("true");
    QTest::newRow("empty value") << QByteArray("") << QByteArray("") << QByteArray("");
}

void tst_INIinterface::writesAndReadsBack() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, readBack);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Engine]\r\nModuleName=Game.dll\r\n"));
    QVERIFY(WriteINIValue("Renderer", "TexturesQuality", StdBytes(value)));
    QCOMPARE(ReadBytes(SettingsFile),
             "[Engine]\r\nModuleName=Game.dll\r\n[Renderer]\r\nTexturesQuality=" + stored + "\r\n");
    QCOMPARE(Bytes(ReadINIValue("Renderer", "TexturesQuality")), readBack);
}

void tst_INIinterface::missingFileReadsEmpty() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QCOMPARE(ReadINIValue("Engine", "ModuleName"), std::string());
    QVERIFY(QDir(".").isEmpty());
}

// Another program changes the file between two reads of a snapshot: the snapshot's reads all
// give the file as it was when the snapshot was made; a snapshot made after the change, and reads
// once the snapshot is gone, give the file as it is.
void tst_INIinterface::snapshotSeesOneVersion_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("existed"); // whether the file is there when the snapshot is made
    QTest::addColumn<QByteArray>("heightBefore");
    QTest::addColumn<int>("errorBefore"); // why the snapshot could not read the file
    QTest::addColumn<QByteArray>("heightAfter");

    QTest::newRow("replaced by rename")
        << "rename" << true << QByteArray("600") << 0 << QByteArray("700");
    QTest::newRow("rewritten in place, same size")
        << "in place" << true << QByteArray("600") << 0 << QByteArray("700");
    QTest::newRow("removed") << "remove" << true << QByteArray("600") << 0 << QByteArray();
    QTest::newRow("written through WriteINIValue")
        << "write" << true << QByteArray("600") << 0 << QByteArray("700");
    QTest::newRow("created") << "rename" << false << QByteArray() << ENOENT << QByteArray("700");
}

void tst_INIinterface::snapshotSeesOneVersion() {
    QFETCH(QString, change);
    QFETCH(bool, existed);
    QFETCH(QByteArray, heightBefore);
    QFETCH(int, errorBefore);
    QFETCH(QByteArray, heightAfter);

    const QByteArray first("[Viewport]\r\nWidth=800\r\nHeight=600\r\n");
    const QByteArray second("[Viewport]\r\nWidth=900\r\nHeight=700\r\n");
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(existed ? scratch.writeSettings(first) : QDir().mkpath(SettingsFolder));
    const QByteArray widthBefore = existed ? "800" : "";
    const auto read = [](const SettingsSnapshot& snapshot, const char* key) {
        return Bytes(snapshot.value("Viewport", key));
    };
    {
        const SettingsSnapshot load;
        QCOMPARE(read(load, "Width"), widthBefore);
        // Where its one walk found the file, also when it is not there.
        QCOMPARE(QString::fromStdString(load.path()),
                 QFileInfo(QStringLiteral(".")).canonicalFilePath() + "/" + SettingsFile);

        if (change == "rename") {
            const QString next = QString(SettingsFolder) + "/next.ini";
            QVERIFY(WriteBytes(next, second));
            QCOMPARE(::rename(QFile::encodeName(next).constData(), SettingsFile), 0);
        } else if (change == "in place") {
            QFile file(SettingsFile);
            QVERIFY(file.open(QIODevice::ReadWrite)); // no truncation: the same inode
            QCOMPARE(file.write(second), second.size());
        } else if (change == "remove") {
            QVERIFY(QFile::remove(SettingsFile));
        } else if (change == "write") {
            QVERIFY(WriteINIValue("Viewport", "Height", "700"));
        }

        QCOMPARE(read(load, "Height"), heightBefore);
        QCOMPARE(load.failure() ? load.failure()->error : 0, errorBefore);
        QCOMPARE(read(load, "Width"), widthBefore);
        {
            const SettingsSnapshot later;
            QCOMPARE(read(later, "Height"), heightAfter);
        }
        QCOMPARE(read(load, "Height"), heightBefore);
    }
    QCOMPARE(Bytes(ReadINIValue("Viewport", "Height")), heightAfter);
}

// Reading or editing a 2 MiB settings file (larger than any this program has written before)
// needs blocks of 2 MiB; with none to be had, a read (alone or in a snapshot) gives the empty
// text and a write fails with ENOMEM, all without throwing, and the file stays.
void tst_INIinterface::outOfMemoryNeitherThrowsNorWrites() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Viewport]\r\nWidth=800\r\n"));
    QCOMPARE(ReadINIValue("Viewport", "Width"), std::string("800"));
    QVERIFY(WriteINIValue("Viewport", "Width", "800")); // unchanged: the file stays as it is
    const QByteArray content = "[Viewport]\r\nWidth=800\r\n" + QByteArray(2 << 20, ';') + "\r\n";
    QVERIFY(scratch.writeSettings(content));

    std::string value = "?", snapshotValue = "?";
    bool written = true;
    int readError = 0, snapshotError = 0, writeError = 0;
    FailingAllocations = 1 << 20;
    try {
        errno = 0;
        value = ReadINIValue("Viewport", "Width");
        readError = errno;
        {
            const SettingsSnapshot load;
            snapshotValue = load.value("Viewport", "Width");
            snapshotError = load.failure() ? load.failure()->error : 0;
        }
        errno = 0;
        written = WriteINIValue("Viewport", "Width", "1024");
        writeError = errno;
    } catch (const std::bad_alloc&) {
        FailingAllocations = SIZE_MAX;
        QFAIL("std::bad_alloc escaped");
    }
    FailingAllocations = SIZE_MAX;

    QCOMPARE(value, std::string());
    QCOMPARE(readError, ENOMEM);
    QCOMPARE(snapshotValue, std::string());
    QCOMPARE(snapshotError, ENOMEM);
    QVERIFY(!written);
    QCOMPARE(writeError, ENOMEM);
    QVERIFY(ReadBytes(SettingsFile) == content);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
    QCOMPARE(ReadINIValue("Viewport", "Width"), std::string("800"));
}

// Two threads read entries of different lengths at once, each from a snapshot of its own: each
// always gets its own value, whole: no buffer is shared.
void tst_INIinterface::readsOnTwoThreads() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Engine]\r\nShort=ab\r\nLong=0123456789abcdefghij\r\n"));
    std::atomic<int> wrong{0}, ready{0};
    const auto reader = [&](const char* key, const char* expected) {
        const SettingsSnapshot snapshot;
        for (++ready; ready < 2;) { // both read at the same time
        }
        for (int i = 0; i < 500000 && wrong == 0; ++i)
            wrong += snapshot.value("Engine", key) != expected;
    };
    std::thread first(reader, "Short", "ab");
    std::thread second(reader, "Long", "0123456789abcdefghij");
    first.join();
    second.join();
    QCOMPARE(wrong.load(), 0);
}

void tst_INIinterface::walkNamesTheRealFile_data() {
    QTest::addColumn<bool>("existed"); // whether the file is there before the load
    QTest::newRow("file there") << true;
    QTest::newRow("file not there yet") << false;
}

// The load and the save each tell where their one walk found the file: through the user's own
// link to the engine's data, the folder it leads to, not the name of the link; the save also
// whether it read the file, and its verdict on the file it left.
void tst_INIinterface::walkNamesTheRealFile() {
    QFETCH(bool, existed);
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(QStringLiteral("shared/stdconfig")));
    QVERIFY(::symlink("shared", "data") == 0);
    if (existed)
        QVERIFY(WriteBytes(SettingsFile, "[Viewport]\r\nWidth=800\r\n"));
    const std::string real =
        (QFileInfo(QStringLiteral(".")).canonicalFilePath() + "/shared/stdconfig/engine.ini")
            .toStdString();

    const SettingsSnapshot load;
    QCOMPARE(load.path(), real);
    QCOMPARE(load.failure().has_value(), !existed);
    QVERIFY(!load.exposure());

    SettingsSave save;
    QVERIFY(!save.set("Viewport", "Width", "1024"));
    const SaveReport report = save.commit();
    QVERIFY(!report.failure);
    QCOMPARE(report.path, real);
    QCOMPARE(report.read, std::optional<bool>(true));
    QVERIFY(!report.exposure);
    QCOMPARE(ReadBytes(SettingsFile).contains("Width=1024"), true);
}

// The save's verdict on a file others may write names the settings file, not the unnamed file
// the save wrote its new content to before linking it in.
void tst_INIinterface::saveVerdictNamesTheFile() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Viewport]\r\nWidth=800\r\n"));
    QCOMPARE(::chmod(SettingsFile, 0666), 0);
    const std::string real = QFileInfo(QString(SettingsFile)).canonicalFilePath().toStdString();

    SettingsSave save;
    QVERIFY(!save.set("Viewport", "Width", "1024"));
    const SaveReport report = save.commit();
    QVERIFY(!report.failure);
    QCOMPARE(ReadBytes(SettingsFile).contains("Width=1024"), true);
    QVERIFY(report.exposure);
    QCOMPARE(report.exposure->cause, platform::Exposure::Cause::OthersWritable);
    QCOMPARE(report.exposure->path, real);
}

QTEST_GUILESS_MAIN(tst_INIinterface)
#include "tst_iniinterface.moc"
