// SPDX-License-Identifier: MIT
#include "launcher/window/AnsiText.h"

#include <QtTest>

// Checks the conversion between the settings file's single-byte text and QString, in both
// directions. One test sends byte values 1 to 255 through FromAnsi and back through ToAnsi, and
// the table in characters_data pins exact pairs both ways. The remaining table covers text that
// cannot survive the trip, so it is checked towards bytes alone.
class tst_AnsiText : public QObject {
    Q_OBJECT

private slots:
    void everyByteGoesBackUnchanged();
    void characters_data();
    void characters();
    void withoutSingleByteForm_data();
    void withoutSingleByteForm();
};

void tst_AnsiText::everyByteGoesBackUnchanged() {
    std::string bytes;
    for (int value = 1; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    const QString text = FromAnsi(bytes);
    // One UTF-16 unit per byte: a decoder that merged or dropped bytes would fail here, before the
    // comparison of the way back.
    QCOMPARE(text.size(), qsizetype(255));
    QCOMPARE(ToAnsi(text), bytes);
}

// Text as the window shows it against the bytes the settings file holds.
void tst_AnsiText::characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << QStringLiteral("Data\\System\\Quillmere.exe")
                           << QByteArray("Data\\System\\Quillmere.exe");
    QTest::newRow("latin-1") << QStringLiteral("G\u00e4me \u00e9t\u00e9")
                             << QByteArray("G\xe4me \xe9t\xe9");
    QTest::newRow("euro and quotes")
        << QStringLiteral("\u20ac \u201chi\u201d \u2122") << QByteArray("\x80 \x93hi\x94 \x99");
    // Code page 1252 assigns no character to these five bytes; each maps to the control of the
    // same value, which keeps the round trip lossless.
    QTest::newRow("undefined bytes")
        << QStringLiteral("\u0081\u008d\u008f\u0090\u009d") << QByteArray("\x81\x8d\x8f\x90\x9d");
}

void tst_AnsiText::characters() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(FromAnsi(bytes.toStdString()), text);
    QCOMPARE(QByteArray::fromStdString(ToAnsi(text)), bytes);
}

// A typed character that the code page lacks is written as Windows writes it: its look-alike, or
// one '?' a UTF-16 unit; never as several bytes of another encoding.
void tst_AnsiText::withoutSingleByteForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("greek, as its look-alike") << QStringLiteral("a\u03a9b") << QByteArray("aOb");
    QTest::newRow("no look-alike") << QStringLiteral("a\u65e5b") << QByteArray("a?b");
    // Byte 0x80 already means the euro sign, so writing U+0080 as 0x80 would read back as U+20AC.
    QTest::newRow("c1 control that 1252 maps elsewhere")
        << QStringLiteral("\u0080") << QByteArray("?");
    // U+1F600 is the surrogate pair D83D DE00 in UTF-16, hence two question marks.
    QTest::newRow("outside the basic plane: two units")
        << QStringLiteral("x\U0001F600y") << QByteArray("x??y");
}

void tst_AnsiText::withoutSingleByteForm() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(ToAnsi(text)), bytes);
}

QTEST_APPLESS_MAIN(tst_AnsiText)
#include "tst_ansitext.moc"
