// The launcher's settings layer over the profile functions: fixed path, texts cut to their
// longest length, values read back as the engine sees them.

#include "SettingsTestSupport.h"

#include "launcher/settings/INIinterface.h"

#include <QObject>
#include <QTest>

#include <string>

using namespace settingstest;

// Checks WriteINIValue and ReadINIValue against a real file rather than against each other. Each
// data row gives the value written, the exact bytes expected after '=' and the text expected back,
// so a fault in storing can't be hidden by a matching one in reading. The calls take no path, so
// each test sets up its scratch folder before making any.
class TestIniInterface : public QObject {
    Q_OBJECT

private slots:
    void writesAndReadsBack_data();
    void writesAndReadsBack();
    void missingFileReadsEmpty();
};

void TestIniInterface::writesAndReadsBack_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("stored"); // the text after '=' in the file
    QTest::addColumn<QByteArray>("readBack");

    QByteArray longValue;
    for (int i = 0; i < 300; ++i) {
        // The letters cycle, so the place of the cut shows: the last one kept, at index 253, is
        // 't' (253 % 26 = 19), and the 'u' after it is dropped.
        longValue += static_cast<char>('a' + i % 26);
    }
    QTest::newRow("300 characters stored as their first 254")
        << longValue << longValue.left(254) << longValue.left(254);
    QTest::newRow("blank before the value is stored, not read")
        << QByteArray(" true") << QByteArray(" true") << QByteArray("true");
    QTest::newRow("empty value") << QByteArray("") << QByteArray("") << QByteArray("");
}

void TestIniInterface::writesAndReadsBack() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, readBack);

    ScratchDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings("[Engine]\r\nModuleName=Game.dll\r\n"));
    // The file has no [Renderer] yet, so the write has to add the section at the end and leave
    // [Engine] byte for byte as it was.
    QVERIFY(WriteINIValue("Renderer", "TexturesQuality", StdBytes(value)));
    QCOMPARE(ReadBytes(SettingsFile),
             "[Engine]\r\nModuleName=Game.dll\r\n[Renderer]\r\nTexturesQuality=" + stored + "\r\n");
    QCOMPARE(Bytes(ReadINIValue("Renderer", "TexturesQuality")), readBack);
}

void TestIniInterface::missingFileReadsEmpty() {
    ScratchDir scratch;
    QVERIFY(scratch.isValid());
    QCOMPARE(ReadINIValue("Engine", "ModuleName"), std::string());
    // Reading must not create the settings file or its folder as a side effect.
    QVERIFY(QDir(".").isEmpty());
}

QTEST_GUILESS_MAIN(TestIniInterface)
#include "tst_iniinterface.moc"
