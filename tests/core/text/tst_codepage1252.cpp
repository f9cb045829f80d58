// SPDX-License-Identifier: MIT
// The Windows ANSI code page (Windows-1252) of the settings file's texts, as text in UTF-8 is
// converted into it and back: every byte comes back unchanged, and a character the code page
// lacks becomes what Windows' own conversion makes of it.

#include "EngineFolder.h"

#include "core/text/ProfileEncoding.h"

#include <QObject>
#include <QString>
#include <QTest>

#include <string>

using namespace testsupport;

class tst_CodePage1252 : public QObject {
    Q_OBJECT

private slots:
    void valuesInCodePage1252_data();
    void valuesInCodePage1252();
    void everyCodePageByteComesBack();
};

void tst_CodePage1252::valuesInCodePage1252_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("ansi");

    QTest::newRow("ASCII") << QByteArray("Data\\System\\x.exe")
                           << QByteArray("Data\\System\\x.exe");
    QTest::newRow("Latin-1 letter") << QByteArray("Zo\xC3\xABl") << QByteArray("Zo\xEBl");
    QTest::newRow("euro sign, 0x80") << QByteArray("5\xE2\x82\xAC") << QByteArray("5\x80");
    QTest::newRow("undefined byte 0x81 as its control")
        << QByteArray("\xC2\x81") << QByteArray("\x81");
    QTest::newRow("Greek look-alike") << QByteArray("\xCE\xA9") << QByteArray("O");
    QTest::newRow("letter with a mark as the bare letter")
        << QByteArray("\xC4\x80\xC5\x82") << QByteArray("Al");
    QTest::newRow("no look-alike: one ? a unit")
        << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC") << QByteArray("??");
    QTest::newRow("beyond the Basic Multilingual Plane: ??")
        << QByteArray("a\xF0\x9F\x98\x80z") << QByteArray("a??z");
    QTest::newRow("unpaired surrogate") << QByteArray("\xED\xA0\xBD") << QByteArray("?");
    QTest::newRow("look-alike of several characters is none")
        << QByteArray("\xEF\xAC\x81") << QByteArray("?"); // the ligature fi
}

void tst_CodePage1252::valuesInCodePage1252() {
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, ansi);
    QCOMPARE(Bytes(platform::Utf8ToAnsi(StdBytes(utf8))), ansi);
}

void tst_CodePage1252::everyCodePageByteComesBack() {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    const std::string utf8 = platform::AnsiToUtf8(all);
    QCOMPARE(Bytes(platform::Utf8ToAnsi(utf8)), Bytes(all));
    QCOMPARE(QString::fromUtf8(Bytes(utf8)).mid(0x80, 2),
             QString::fromUtf8("\xE2\x82\xAC\xC2\x81"));
}

QTEST_APPLESS_MAIN(tst_CodePage1252)
#include "tst_codepage1252.moc"
