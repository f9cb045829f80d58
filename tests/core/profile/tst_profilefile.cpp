// SPDX-License-Identifier: MIT
// The profile functions on the file itself: reads as the Windows function gives them, writes it
// refuses, what happens to the file (creation, permissions, links, failures), its size bound,
// and reads that follow every change.

#include "EngineFolder.h"
#include "LaunchEntries.h"
#include "SettingsPath.h"

#include "core/profile/ProfileFile.h"
#include "core/text/ProfileText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using platform::FindProfileValue;
using platform::GetPrivateProfileStringA;
using platform::PlanProfileEdit;
using platform::WritePrivateProfileStringA;

namespace {

// Nullable text arguments: a null QByteArray stands for a null pointer.
const char* OrNull(const QByteArray& text) {
    return text.isNull() ? nullptr : text.constData();
}

// Undoes the escapes of the .reads files: \s \t \r \n \\ and \xHH.
QByteArray Unescape(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char code = text[++i];
        switch (code) {
        case 's':
            out += ' ';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 'x':
            out += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            break;
        default:
            out += code;
        }
    }
    return out;
}

// The settings file's Width through the file function, "-" when it has none.
QByteArray ReadWidth() {
    char buffer[255];
    GetPrivateProfileStringA("Viewport", "Width", "-", buffer, sizeof buffer, SettingsPath);
    return QByteArray(buffer);
}

// A settings file holding content and then zero bytes up to size, without using the disk space.
bool WriteSparseSettings(const QByteArray& content, off_t size) {
    if (!QDir().mkpath(SettingsFolder) || !WriteBytes(SettingsFile, content)) {
        return false;
    }
    return ::truncate(SettingsFile, size) == 0;
}

QByteArray ErrorName(int error) {
    const char* name = ::strerrorname_np(error);
    return name != nullptr ? QByteArray(name) : QByteArray::number(error);
}

} // namespace

class tst_ProfileFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void windowsCompatibleReads_data();
    void windowsCompatibleReads();
    void getPrivateProfileString_data();
    void getPrivateProfileString();

    void rejectedWrites_data();
    void rejectedWrites();

    void createsMissingFileWithCrlf();
    void missingFolderFails_data();
    void missingFolderFails();
    void readOnlyFileNotWritten_data();
    void readOnlyFileNotWritten();
    void permissionBitsKept_data();
    void permissionBitsKept();
    void symbolicLinkKept();
    void failedWriteLeavesNoTemporaryFile();
    void fifoNeitherReadNorWritten();
    void leftoverTemporaryFilesRemoved();
    void leftoverTemporaryFilesRemovedBeforeTheFileIsMade();
    void failuresCarryErrno_data();
    void failuresCarryErrno();

    void sizeBound_data();
    void sizeBound();
    void hugeAndBinaryInput();

    void readsFollowChanges_data();
    void readsFollowChanges();

    void sessionWritesAsSingleWrites_data();
    void sessionWritesAsSingleWrites();
    void sessionWithoutCommitWritesNothing();

private:
    QString dataDir_;
};

void tst_ProfileFile::initTestCase() {
    dataDir_ = TestDataDir();
    QVERIFY2(!dataDir_.isEmpty(), "TEST_DATA_DIR is not set");
    const QStringList cases = QDir(dataDir_ + "/ini-compat").entryList({"*.ini"}, QDir::Files);
    QVERIFY(!cases.isEmpty());
    for (const QString& name : cases) {
        const QString reads = dataDir_ + "/ini-compat/" + QFileInfo(name).completeBaseName();
        QVERIFY2(!ReadBytes(reads + ".reads").trimmed().isEmpty(), qPrintable(name));
    }
}

// Every read recorded from the Windows function, through the file function with the same
// 255-byte buffer.
void tst_ProfileFile::windowsCompatibleReads_data() {
    QTest::addColumn<QString>("caseFile");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    const QString folder = TestDataDir() + "/ini-compat/";
    for (const QString& name : QDir(folder).entryList({"*.ini"}, QDir::Files, QDir::Name)) {
        const QByteArray reads = ReadBytes(folder + QFileInfo(name).completeBaseName() + ".reads");
        for (const QByteArray& line : reads.split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QList<QByteArray> fields = line.split('\t');
            QVERIFY2(fields.size() == 3, line.constData());
            const QByteArray rowName = name.toUtf8() + ' ' + fields[0] + '/' + fields[1];
            QTest::newRow(rowName.constData())
                << folder + name << fields[0] << fields[1] << Unescape(fields[2]);
        }
    }
}

void tst_ProfileFile::windowsCompatibleReads() {
    QFETCH(QString, caseFile);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(ReadBytes(caseFile)));
    char buffer[255];
    const std::size_t copied = GetPrivateProfileStringA(
        section.constData(), key.constData(), nullptr, buffer, sizeof buffer, SettingsPath);
    QCOMPARE(QByteArray(buffer), expected);
    QCOMPARE(copied, static_cast<std::size_t>(expected.size()));
}

void tst_ProfileFile::getPrivateProfileString_data() {
    QTest::addColumn<QByteArray>("content"); // null: no settings file
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("defaultValue"); // null: a null pointer
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray file("[Viewport]\r\nWidth=abcdef\r\nHeight=\r\n");
    auto row = [](const char* name, const QByteArray& content, const QByteArray& key,
                  const QByteArray& defaultValue, int size, const QByteArray& expected) {
        QTest::newRow(name) << content << key << defaultValue << size << expected;
    };
    row("missing file gives the default", QByteArray(), "Width", "640", 255, QByteArray("640"));
    row("missing file, null default", QByteArray(), "Width", QByteArray(), 255, QByteArray(""));
    row("missing key gives the default", file, "Depth", "16", 255, QByteArray("16"));
    row("empty value is no missing key", file, "Height", "16", 255, QByteArray(""));
    row("value cut to size - 1", file, "Width", "", 4, QByteArray("abc"));
    row("value that just fits", file, "Width", "", 7, QByteArray("abcdef"));
    row("default cut too", QByteArray(), "Width", "0123456", 4, QByteArray("012"));
    row("size 1 holds only the zero", file, "Width", "", 1, QByteArray(""));
}

void tst_ProfileFile::getPrivateProfileString() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, defaultValue);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    if (!content.isNull()) {
        QVERIFY(scratch.writeSettings(content));
    }
    // Bytes past size must stay as they were.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 8, '#');
    const std::size_t copied =
        GetPrivateProfileStringA("Viewport", key.constData(), OrNull(defaultValue), buffer.data(),
                                 static_cast<std::size_t>(size), SettingsPath);
    QCOMPARE(QByteArray(buffer.data()), expected);
    QCOMPARE(copied, static_cast<std::size_t>(expected.size()));
    QCOMPARE(QByteArray(buffer.data() + size, 8), QByteArray(8, '#'));
}

// Writes that must be refused and leave the file exactly as it was.
void tst_ProfileFile::rejectedWrites_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("nullFileName");

    auto row = [](const char* name, const QByteArray& section, const QByteArray& key,
                  const QByteArray& value, bool nullFileName) {
        QTest::newRow(name) << section << key << value << nullFileName;
    };
    row("null section", QByteArray(), "Width", "1", false);
    row("null key", QByteArray("Viewport"), QByteArray(), "1", false);
    row("null value", QByteArray("Viewport"), "Width", QByteArray(), false);
    row("null file name", QByteArray("Viewport"), "Width", "1", true);
    // Keys that would not read back as themselves but as other entries or a section.
    row("key with '=' would make another entry", QByteArray("Viewport"), "Height=1", "2", false);
    row("key that would open a section", QByteArray("Viewport"), " [Audio", "x]", false);
    row("comment key", QByteArray("Viewport"), "; note", "1", false);
    row("hash comment key", QByteArray("Viewport"), "#Width", "1", false);
}

void tst_ProfileFile::rejectedWrites() {
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, nullFileName);

    const QByteArray before("[Viewport]\r\nWidth=800\r\n");
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(before));
    QVERIFY(!WritePrivateProfileStringA(OrNull(section), OrNull(key), OrNull(value),
                                        nullFileName ? nullptr : SettingsPath));
    QCOMPARE(ReadBytes(SettingsFile), before);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
    if (!section.isNull() && !key.isNull() && !value.isNull() && !nullFileName) {
        QVERIFY(
            !PlanProfileEdit(StdBytes(before), StdBytes(section), StdBytes(key), StdBytes(value)));
    }
}

void tst_ProfileFile::createsMissingFileWithCrlf() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(SettingsFolder));
    const mode_t mask = ::umask(022);
    const bool written = WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath);
    ::umask(mask);
    QVERIFY(written);
    QCOMPARE(ReadBytes(SettingsFile), QByteArray("[Viewport]\r\nWidth=1024\r\n"));
    // A new file gets the usual mode of new files, not that of a private temporary file.
    QCOMPARE(StatOf(SettingsFile).st_mode & 07777, mode_t(0644));
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

void tst_ProfileFile::missingFolderFails_data() {
    QTest::addColumn<QString>("existingFolder");
    QTest::newRow("no data folder") << QString();
    QTest::newRow("no stdconfig folder") << "data";
    QTest::newRow("stdconfig is a file") << "data/stdconfig";
}

void tst_ProfileFile::missingFolderFails() {
    QFETCH(QString, existingFolder);
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    if (existingFolder == SettingsFolder) {
        QVERIFY(QDir().mkpath("data"));
        QVERIFY(WriteBytes(SettingsFolder, "[Viewport]\r\n"));
    } else if (!existingFolder.isEmpty()) {
        QVERIFY(QDir().mkpath(existingFolder));
    }
    const QStringList before = Tree();
    QVERIFY(!WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));
    QCOMPARE(Tree(), before);
}

// Files without a write permission bit are read-only for everyone, root included. A write that
// has nothing to change succeeds all the same, as no write access is needed for it.
void tst_ProfileFile::readOnlyFileNotWritten_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("0444") << 0444;
    QTest::newRow("0400") << 0400;
    QTest::newRow("0555") << 0555;
    QTest::newRow("0000") << 0000;
}

void tst_ProfileFile::readOnlyFileNotWritten() {
    QFETCH(int, mode);
    const QByteArray before("[Viewport]\r\nWidth=800\r\n");
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(before));
    QCOMPARE(::chmod(SettingsFile, static_cast<mode_t>(mode)), 0);
    const struct stat old = StatOf(SettingsFile);

    QVERIFY(!WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));
    QVERIFY(!WritePrivateProfileStringA("Audio", "AudioSubSystem", "NullAudio", SettingsPath));
    const bool readable = ::access(SettingsFile, R_OK) == 0; // root reads a file of mode 0000
    QCOMPARE(WritePrivateProfileStringA("Viewport", "Width", "800", SettingsPath), readable);

    QVERIFY(SameFileUntouched(old, StatOf(SettingsFile)));
    QCOMPARE(::chmod(SettingsFile, 0600), 0); // so that it can be read without being root
    QCOMPARE(ReadBytes(SettingsFile), before);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

void tst_ProfileFile::permissionBitsKept_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0604") << 0604;
    QTest::newRow("0664") << 0664;
    QTest::newRow("0666") << 0666;
}

void tst_ProfileFile::permissionBitsKept() {
    QFETCH(int, mode);
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Viewport]\r\nWidth=800\r\n"));
    QCOMPARE(::chmod(SettingsFile, static_cast<mode_t>(mode)), 0);

    const mode_t mask = ::umask(022);
    const bool written = WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath);
    ::umask(mask);
    QVERIFY(written);
    QCOMPARE(StatOf(SettingsFile).st_mode & 07777, static_cast<mode_t>(mode));
    QCOMPARE(ReadBytes(SettingsFile), QByteArray("[Viewport]\r\nWidth=1024\r\n"));
}

void tst_ProfileFile::symbolicLinkKept() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(SettingsFolder));
    QVERIFY(QDir().mkpath("shared"));
    QVERIFY(WriteBytes("shared/engine.ini", "[Viewport]\r\nWidth=800\r\n"));
    const QByteArray target("../../shared/engine.ini");
    QCOMPARE(::symlink(target.constData(), SettingsFile), 0);

    QVERIFY(WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));

    QVERIFY(S_ISLNK(StatOf(SettingsFile).st_mode));
    QCOMPARE(QFile::symLinkTarget(SettingsFile), QFileInfo("shared/engine.ini").absoluteFilePath());
    QCOMPARE(ReadBytes("shared/engine.ini"), QByteArray("[Viewport]\r\nWidth=1024\r\n"));
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
    QCOMPARE(Entries("shared"), QStringList{"engine.ini"});
}

// A write that fails halfway (here: the file size limit) keeps the old file and removes its
// temporary file.
void tst_ProfileFile::failedWriteLeavesNoTemporaryFile() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    const QByteArray before = "[Viewport]\r\nWidth=800\r\n" + QByteArray(8192, ';') + "\r\n";
    QVERIFY(scratch.writeSettings(before));

    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    limit.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written = WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(ReadBytes(SettingsFile), before);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// A FIFO in place of the settings file would block a plain open or read forever.
void tst_ProfileFile::fifoNeitherReadNorWritten() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(MakeSettingsPathA(SettingsPathKind::Fifo).made);

    char buffer[255];
    GetPrivateProfileStringA("Viewport", "Width", "640", buffer, sizeof buffer, SettingsPath);
    QCOMPARE(QByteArray(buffer), QByteArray("640"));
    QVERIFY(!WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));
    QVERIFY(S_ISFIFO(StatOf(SettingsFile).st_mode));
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// Temporary files that writers killed mid-write left behind go with the next save: on a local
// disk at once, since every writer there holds the folder's lock while it has one (elsewhere, on a
// network file system where no lock reaches another machine's writer, once they are a few
// minutes old). Nothing else goes: not names that are nearly the same, nor another program's
// (".NAME." and six characters is rsync's), nor a folder or a link of that name.
void tst_ProfileFile::leftoverTemporaryFilesRemoved() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Viewport]\r\nWidth=800\r\n"));
    const QDir folder(SettingsFolder);
    for (const char* name :
         {".engine.ini.launcher-Ab3xY9", ".engine.ini.launcher-000000", ".engine.ini.Ab3xY9",
          ".engine.ini.launcher-abc12", ".engine.ini.launcher-abc1234",
          ".engine.ini.launcher-ab-123", ".other.ini.launcher-abc123", "engine.ini.launcher-abc123",
          ".ENGINE.INI.launcher-abc123"}) {
        QVERIFY(WriteBytes(folder.filePath(name), "[Viewport]\r\nWidth=1\r\n"));
        QVERIFY(MakeOld(folder.filePath(name)));
    }
    QVERIFY(WriteBytes(folder.filePath(".engine.ini.launcher-Fresh1"), "[Viewport]\r\n"));
    QVERIFY(folder.mkdir(".engine.ini.launcher-dir123"));
    QVERIFY(QFile::link("engine.ini", folder.filePath(".engine.ini.launcher-lnk123")));

    QVERIFY(WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));

    QCOMPARE(Entries(SettingsFolder),
             (QStringList{".ENGINE.INI.launcher-abc123", ".engine.ini.Ab3xY9",
                          ".engine.ini.launcher-ab-123", ".engine.ini.launcher-abc12",
                          ".engine.ini.launcher-abc1234", ".engine.ini.launcher-dir123",
                          ".engine.ini.launcher-lnk123", ".other.ini.launcher-abc123", "engine.ini",
                          "engine.ini.launcher-abc123"}));
    QCOMPARE(ReadBytes(SettingsFile), QByteArray("[Viewport]\r\nWidth=1024\r\n"));
}

// With no settings file yet, there is no copy of an old content to look for, and the folder is
// listed for the leftovers alone: the save that makes the file removes them all the same.
void tst_ProfileFile::leftoverTemporaryFilesRemovedBeforeTheFileIsMade() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(SettingsFolder));
    const QString leftover = QDir(SettingsFolder).filePath(".engine.ini.launcher-Ab3xY9");
    QVERIFY(WriteBytes(leftover, "[Viewport]\r\nWidth=1\r\n"));
    QVERIFY(MakeOld(leftover));

    QVERIFY(WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));

    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// Every failed write says why in errno, which the save-failure report shows.
void tst_ProfileFile::failuresCarryErrno_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("error");

    auto row = [](const char* name, const char* setup, const QByteArray& key, int error) {
        QTest::newRow(name) << setup << key << error;
    };
    row("null argument", "file", QByteArray(), EINVAL);
    row("key that is not storable", "file", "Width=1", EINVAL);
    row("no folder", "", "Width", ENOENT);
    row("folder is a file", "folder is a file", "Width", ENOTDIR);
    row("read-only file", "read-only", "Width", EACCES);
    row("file made read-only by a umask of 0222", "umask 0222", "Height", EACCES);
    row("folder in place of the file", "folder", "Width", EISDIR);
    row("FIFO in place of the file", "fifo", "Width", EINVAL);
    row("file over the size bound", "over the bound", "Width", EFBIG);
    row("file that would grow over the size bound", "at the bound", "Height", EFBIG);
    row("symbolic link loop", "link loop", "Width", ELOOP);
}

void tst_ProfileFile::failuresCarryErrno() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, key);
    QFETCH(int, error);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    const QByteArray content("[Viewport]\r\nWidth=800\r\n");
    if (const std::optional<SettingsPathKind> kind = SettingsPathKindNamed(setup)) {
        const MadePath made = MakeSettingsPathA(*kind, SettingsFile, content);
        if (!made.cannotHere.isEmpty())
            QSKIP(qPrintable(made.cannotHere));
        QVERIFY(made.made);
    } else if (!setup.isEmpty()) {
        QVERIFY(QDir().mkpath(SettingsFolder));
    }
    if (setup == "read-only") {
        QVERIFY(WriteBytes(SettingsFile, content));
        QCOMPARE(::chmod(SettingsFile, 0444), 0);
    } else if (setup == "umask 0222") {
        const mode_t mask = ::umask(0222);
        const bool created = WritePrivateProfileStringA("Viewport", "Width", "800", SettingsPath);
        ::umask(mask);
        QVERIFY(created);
    } else if (setup == "over the bound") {
        QVERIFY(WriteSparseSettings(content, platform::MaxProfileFileSize + 1));
    } else if (setup == "at the bound") {
        QVERIFY(WriteSparseSettings(content, platform::MaxProfileFileSize));
    }
    const QStringList tree = Tree();
    const struct stat before = StatOf(SettingsFile);

    errno = 0;
    QVERIFY(!WritePrivateProfileStringA("Viewport", key.isNull() ? nullptr : key.constData(),
                                        "1024", SettingsPath));
    QCOMPARE(ErrorName(errno), ErrorName(error));
    QCOMPARE(Tree(), tree);
    const struct stat after = StatOf(SettingsFile);
    QVERIFY(SameFileUntouched(before, after) && before.st_size == after.st_size);
}

// Settings files over the bound read as missing and are never written: neither memory nor time
// runs out on a runaway file, however large it claims to be.
void tst_ProfileFile::sizeBound_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("width");
    QTest::newRow("at the bound") << qint64(platform::MaxProfileFileSize) << QByteArray("800");
    QTest::newRow("one byte over") << qint64(platform::MaxProfileFileSize + 1) << QByteArray("-");
    QTest::newRow("64 GiB and one byte") << (qint64(64) << 30) + 1 << QByteArray("-");
}

void tst_ProfileFile::sizeBound() {
    QFETCH(qint64, size);
    QFETCH(QByteArray, width);
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(WriteSparseSettings("[Viewport]\r\nWidth=800\r\n", static_cast<off_t>(size)));
    const struct stat before = StatOf(SettingsFile);

    errno = 0;
    QCOMPARE(ReadWidth(), width);
    QCOMPARE(errno, width == "-" ? EFBIG : 0);
    // Any write makes it larger or leaves it over the bound.
    errno = 0;
    QVERIFY(!WritePrivateProfileStringA("Viewport", "Height", "600", SettingsPath));
    QCOMPARE(ErrorName(errno), ErrorName(EFBIG));
    QVERIFY(SameFileUntouched(before, StatOf(SettingsFile)));
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// 100 MB of lines that could trip a parser up (megabyte lines, NUL bytes, every byte value,
// brackets without an end, lone CRs) in memory, and 63 MB of them as a file: entries are still
// found and edited right.
void tst_ProfileFile::hugeAndBinaryInput() {
    const std::size_t megabyte = 1 << 20;
    std::string junk;
    junk += "[Viewport]\r\nWidth=800\r\n";
    junk += std::string(megabyte, '[') + "\r\n";
    junk += std::string(megabyte, '=') + "\n";
    junk += std::string(megabyte, ' ') + "Height=" + std::string(megabyte, '"') + "\r\n";
    junk += std::string(megabyte, '\0') + "\r";
    junk += std::string(megabyte, '\r');
    for (int i = 0; i < 4096; ++i) {
        for (int byte = 0; byte < 256; ++byte) {
            junk += static_cast<char>(byte);
        }
    }
    junk += "\r\n[" + std::string(megabyte, ']') + "\r\n";

    std::string content = junk;
    const std::string filler = "Key=Value ; filler line\r\n";
    content.reserve(100 * megabyte + 64);
    while (content.size() < 100 * megabyte) {
        content += filler;
    }
    const std::string tail = "[Audio]\r\nAudioSubSystem=NullAudio\r\n";
    content += tail;

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(FindProfileValue(content, "Audio", "AudioSubSystem"), std::string("NullAudio"));
    QCOMPARE(FindProfileValue(content, "Renderer", "TexturesQuality"), std::nullopt);
    const std::string added = "[Renderer]\r\nTexturesQuality=Low\r\n";
    const std::optional<platform::ProfileEdit> edit =
        PlanProfileEdit(content, "Renderer", "TexturesQuality", "Low");
    QVERIFY(edit && edit->offset == content.size() && edit->removed == 0 &&
            edit->inserted == added);
    qInfo("100 MB in memory: %lld ms", static_cast<long long>(timer.elapsed()));

    // The same through the file functions, cut to fit the bound on settings files.
    content.resize(platform::MaxProfileFileSize - 1024 * 1024);
    content += "\r\n" + tail;
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(Bytes(content)));
    timer.restart();
    QVERIFY(WritePrivateProfileStringA("Renderer", "TexturesQuality", "Low", SettingsPath));
    char buffer[255];
    GetPrivateProfileStringA("Renderer", "TexturesQuality", "", buffer, sizeof buffer,
                             SettingsPath);
    QCOMPARE(QByteArray(buffer), QByteArray("Low"));
    qInfo("63 MB file: %lld ms", static_cast<long long>(timer.elapsed()));
    const QByteArray after = ReadBytes(SettingsFile);
    QVERIFY(after == Bytes(content + added));

    // An entry after a megabyte of blanks, with a megabyte of quotes as its value, is found
    // and its value replaced.
    QVERIFY(scratch.writeSettings(Bytes(junk)));
    QVERIFY(WritePrivateProfileStringA("Viewport", "Height", "600", SettingsPath));
    const std::size_t heightValue = junk.find("Height=") + 7;
    std::string expected =
        junk.substr(0, heightValue) + "600" + junk.substr(heightValue + megabyte);
    QVERIFY(ReadBytes(SettingsFile) == Bytes(expected));
}

// Each read reads the file again, so every kind of change to it shows at once, even one that
// leaves its size and time stamps as they were.
void tst_ProfileFile::readsFollowChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("width"); // read after the change
    QTest::newRow("rewritten in place, same size, new time stamp")
        << "in place" << QByteArray("900");
    QTest::newRow("rewritten in place, time stamp put back")
        << "in place, old time" << QByteArray("900");
    QTest::newRow("replaced by rename, same size and time stamp") << "rename" << QByteArray("900");
    QTest::newRow("grown") << "grown" << QByteArray("1024");
    QTest::newRow("removed") << "removed" << QByteArray("-");
    QTest::newRow("written through the profile functions") << "written" << QByteArray("640");
}

void tst_ProfileFile::readsFollowChanges() {
    QFETCH(QString, change);
    QFETCH(QByteArray, width);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Viewport]\r\nWidth=800\r\n"));
    const struct stat old = StatOf(SettingsFile);
    QCOMPARE(ReadWidth(), QByteArray("800"));
    QCOMPARE(ReadWidth(), QByteArray("800"));

    const QByteArray same("[Viewport]\r\nWidth=900\r\n");
    const auto setModified = [](const char* path, struct timespec modified) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
        return ::utimensat(AT_FDCWD, path, times, 0) == 0;
    };
    if (change.startsWith("in place")) {
        QFile file(SettingsFile);
        QVERIFY(file.open(QIODevice::ReadWrite)); // no truncation: the same inode
        QCOMPARE(file.write(same), same.size());
        file.close();
        struct timespec modified = old.st_mtim;
        if (change == "in place") {
            modified.tv_sec += 1;
        }
        QVERIFY(setModified(SettingsFile, modified));
        QCOMPARE(StatOf(SettingsFile).st_ino, old.st_ino);
    } else if (change == "rename") {
        const QString next = QString(SettingsFolder) + "/next.ini";
        QVERIFY(WriteBytes(next, same));
        QVERIFY(setModified(QFile::encodeName(next).constData(), old.st_mtim));
        QCOMPARE(::rename(QFile::encodeName(next).constData(), SettingsFile), 0);
    } else if (change == "grown") {
        QVERIFY(WriteBytes(SettingsFile, "[Viewport]\r\nWidth=1024\r\n"));
    } else if (change == "removed") {
        QVERIFY(QFile::remove(SettingsFile));
    } else if (change == "written") {
        QVERIFY(WritePrivateProfileStringA("Viewport", "Width", "640", SettingsPath));
    }
    QCOMPARE(ReadWidth(), width);
}

// Every settings fixture the tests have: the whole-file edits' and the Windows readings', UTF-16
// in both byte orders, duplicate sections and keys, missing sections and long values among them,
// and no file at all.
void tst_ProfileFile::sessionWritesAsSingleWrites_data() {
    QTest::addColumn<QString>("fixture"); // empty: no settings file
    QTest::newRow("no settings file") << QString();
    for (const char* folder : {"edit", "ini-compat"}) {
        const QDir fixtures(dataDir_ + "/" + folder);
        for (const QString& name : fixtures.entryList({"*.ini"}, QDir::Files, QDir::Name)) {
            const QByteArray tag = QByteArray(folder) + "/" + name.toUtf8();
            QTest::newRow(tag.constData()) << fixtures.filePath(name);
        }
    }
}

// A session's fourteen writes are saved at once, and the file then holds byte for byte what
// fourteen writes one after the other leave.
void tst_ProfileFile::sessionWritesAsSingleWrites() {
    QFETCH(QString, fixture);
    const QByteArray before = fixture.isEmpty() ? QByteArray() : ReadBytes(fixture);
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath(SettingsFolder));
    const auto reset = [&] {
        QFile::remove(SettingsFile);
        return fixture.isEmpty() || WriteBytes(SettingsFile, before);
    };

    QVERIFY(reset());
    for (const LaunchEntry& entry : LaunchEntries())
        QVERIFY(WritePrivateProfileStringA(entry.section, entry.key, entry.value.c_str(),
                                           SettingsPath));
    const QByteArray oneByOne = ReadBytes(SettingsFile);

    QVERIFY(reset());
    const struct stat untouched = StatOf(SettingsFile);
    {
        platform::ProfileWriteSession session(SettingsPath);
        for (const LaunchEntry& entry : LaunchEntries())
            QVERIFY(session.set(entry.section, entry.key, entry.value.c_str()));
        // Nothing is written before the commit.
        QCOMPARE(ReadBytes(SettingsFile), before);
        if (!fixture.isEmpty())
            QVERIFY(SameFileUntouched(untouched, StatOf(SettingsFile)));
        QVERIFY(session.commit());
        // What its walk found: the file it left, read, and the user's own.
        QCOMPARE(QString::fromStdString(session.found().path),
                 QFileInfo(QString(SettingsFile)).canonicalFilePath());
        QCOMPARE(session.found().read, std::optional<bool>(true));
        QVERIFY(!session.found().exposure);
    }
    QCOMPARE(ReadBytes(SettingsFile), oneByOne);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// A session that ends without a commit writes nothing, and lets the locks go.
void tst_ProfileFile::sessionWithoutCommitWritesNothing() {
    const QByteArray before("[Viewport]\r\nWidth=800\r\n");
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(before));
    {
        platform::ProfileWriteSession session(SettingsPath);
        QVERIFY(session.set("Viewport", "Width", "1024"));
    }
    QCOMPARE(ReadBytes(SettingsFile), before);
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
    QVERIFY(WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));
    QCOMPARE(ReadBytes(SettingsFile), QByteArray("[Viewport]\r\nWidth=1024\r\n"));
}

QTEST_GUILESS_MAIN(tst_ProfileFile)
#include "tst_profilefile.moc"
