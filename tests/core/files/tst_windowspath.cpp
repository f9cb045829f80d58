// SPDX-License-Identifier: MIT
// Windows paths on this file system: each folder and file name matched ignoring case where it
// is not found as written, as an installation copied from Windows needs.

#include "EngineFolder.h"

#include "core/files/WindowsPath.h"
#include "core/profile/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>

using namespace testsupport;
using platform::GetPrivateProfileStringA;
using platform::WritePrivateProfileStringA;

// Checks how backslash paths are resolved on a file system that tells case apart, first on the
// path text alone and then through the profile calls that read and write settings. The
// table-driven test builds one fixed tree per row and compares the mapped string. The other test
// goes through the whole read, change and recreate cycle and looks at which names end up on disk.
// Both use relative paths, so the scratch folder has to exist before anything else is created.
class tst_WindowsPath : public QObject {
    Q_OBJECT

private slots:
    void mapWindowsPath_data();
    void mapWindowsPath();
    void caseMismatchedFolders();
};

void tst_WindowsPath::mapWindowsPath_data() {
    QTest::addColumn<QString>("windowsPath"); // "@" stands for the scratch folder
    QTest::addColumn<QString>("expected");

    // The tree: DATA/StdConfig/Engine.ini, decoys Data/ and dATA/ (empty), bin/.
    QTest::newRow("case differs in every component") << "data\\stdconfig\\engine.ini"
                                                     << "DATA/StdConfig/Engine.ini";
    QTest::newRow("slashes separate too") << "data/STDCONFIG/ENGINE.INI"
                                          << "DATA/StdConfig/Engine.ini";
    // DATA also matches when case is ignored, but Data exists exactly as written and so must be
    // chosen; x exists nowhere and is passed through.
    QTest::newRow("exact name wins over an earlier match") << "Data\\x"
                                                           << "Data/x";
    QTest::newRow("repeated and trailing separators") << "data\\\\stdconfig\\"
                                                      << "DATA/StdConfig";
    QTest::newRow("new file in a matched folder") << "data\\stdconfig\\new.ini"
                                                  << "DATA/StdConfig/new.ini";
    // DATA holds a StdConfig, yet once Missing is not found the later stdconfig must stay in lower
    // case.
    QTest::newRow("rest kept as written after a miss") << "data\\Missing\\stdconfig\\engine.ini"
                                                       << "DATA/Missing/stdconfig/engine.ini";
    // DATA, Data and dATA all match DaTa only by ignoring case; the expected one comes first in
    // byte order, since 'A' (0x41) sorts before 'a' (0x61) and 'D' before 'd'.
    QTest::newRow("dot component") << ".\\DaTa"
                                   << "./DATA";
    QTest::newRow("bare name") << "BIN"
                               << "bin";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("leading separator is the root") << "@\\data\\stdconfig\\engine.ini"
                                                   << "@/DATA/StdConfig/Engine.ini";
}

void tst_WindowsPath::mapWindowsPath() {
    QFETCH(QString, windowsPath);
    QFETCH(QString, expected);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath("DATA/StdConfig"));
    QVERIFY(WriteBytes("DATA/StdConfig/Engine.ini", ""));
    QVERIFY(QDir().mkpath("Data"));
    QVERIFY(QDir().mkpath("dATA"));
    QVERIFY(QDir().mkpath("bin"));

    // The same root goes into the input and the expectation, so the folders above the scratch
    // folder must come back unchanged.
    const QString root = QDir(scratch.path()).canonicalPath();
    windowsPath.replace("@", root);
    expected.replace("@", root);
    QCOMPARE(QString::fromStdString(platform::MapWindowsPath(windowsPath.toStdString())), expected);
}

// An installation copied from Windows: "Data\StdConfig\Engine.ini" for the engine's path.
void tst_WindowsPath::caseMismatchedFolders() {
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath("Data/StdConfig"));
    const QString file = "Data/StdConfig/Engine.ini";
    QVERIFY(WriteBytes(file, "[Viewport]\r\nWidth=800\r\n"));

    char buffer[255];
    GetPrivateProfileStringA("Viewport", "Width", "", buffer, sizeof buffer, SettingsPath);
    QCOMPARE(QByteArray(buffer), QByteArray("800"));

    QVERIFY(WritePrivateProfileStringA("Viewport", "Width", "1024", SettingsPath));
    QCOMPARE(ReadBytes(file), QByteArray("[Viewport]\r\nWidth=1024\r\n"));
    // A write that took the path literally would have left a second folder or file here, differing
    // only in case.
    QCOMPARE(Entries("."), QStringList{"Data"});
    QCOMPARE(Entries("Data/StdConfig"), QStringList{"Engine.ini"});

    // Without the file, it is created in the folders that exist.
    QVERIFY(QFile::remove(file));
    // With no file left to match, the folders keep their case on disk, while the new file takes
    // the caller's spelling, engine.ini.
    QVERIFY(WritePrivateProfileStringA("Viewport", "Width", "640", SettingsPath));
    QCOMPARE(Tree(), (QStringList{"./Data", "./Data/StdConfig", "./Data/StdConfig/engine.ini"}));
}

QTEST_GUILESS_MAIN(tst_WindowsPath)
#include "tst_windowspath.moc"
