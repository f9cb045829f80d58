// SPDX-License-Identifier: MIT
#include "core/settings/Resolution.h"

#include <QtTest>

// Checks the settings' resolution helpers on tables of texts: reading a whole number, telling
// whether a width and height are wider than 4:3, and splitting a text into those two parts. Qt
// Test runs each data function first, then calls the test function of the same name once per row.
// The columns are fetched by name and type, so the two functions must agree on both. The rows
// share no state and can run in any order.
class tst_Resolution : public QObject {
    Q_OBJECT

private slots:
    void toWholeNumber_data();
    void toWholeNumber();
    void isWidescreen_data();
    void isWidescreen();
    void splitResolution_data();
    void splitResolution();
};

void tst_Resolution::toWholeNumber_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << QByteArray("1280") << 1280;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("no digits") << QByteArray("abc") << 0;
    QTest::newRow("leading blanks") << QByteArray("   720") << 720;
    // Of the leading characters, only blanks are skipped; a tab already counts as junk and ends
    // the number before its first digit.
    QTest::newRow("leading tab is no blank") << QByteArray("\t720") << 0;
    QTest::newRow("plus") << QByteArray("+768") << 768;
    QTest::newRow("minus") << QByteArray("-768") << -768;
    QTest::newRow("sign alone") << QByteArray("-") << 0;
    QTest::newRow("stops at junk") << QByteArray("1024abc") << 1024;
    QTest::newRow("stops at blank") << QByteArray("1024 768") << 1024;
    // The minus takes effect only when the whole text was read: "-768" gives -768, but the "p"
    // here ends the reading early and leaves 768.
    QTest::newRow("sign dropped when stopped early") << QByteArray("-768px") << 768;
    QTest::newRow("dollar hex") << QByteArray("$500") << 0x500;
    QTest::newRow("x hex") << QByteArray("x2D0") << 0x2D0;
    QTest::newRow("X hex") << QByteArray("Xff") << 0xff;
    QTest::newRow("0x hex") << QByteArray("0x400") << 0x400;
    QTest::newRow("0X hex, negative") << QByteArray("-0X10") << -16;
    QTest::newRow("hex stops at g") << QByteArray("$1g") << 1;
    QTest::newRow("0 then x is hex") << QByteArray("0x") << 0;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    // Written as a subtraction because 2147483648 does not fit in an int, so the negated literal
    // would have a wider type.
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483647 - 1);
    // A digit that would overflow is left out and the reading ends there: 214748364 still fits,
    // and adding the 8 would pass 2147483647.
    QTest::newRow("too large stops before the digit") << QByteArray("2147483648") << 214748364;
    QTest::newRow("far too large") << QByteArray("99999999999999999999") << 999999999;
    // Hex digits may fill all 32 bits, sign bit included, so eight F's read as -1; a ninth digit,
    // as in the next row, is left out.
    QTest::newRow("hex fills 32 bits") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("hex too large") << QByteArray("$123456789") << 0x12345678;
}

void tst_Resolution::toWholeNumber() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(ToWholeNumber(text.toStdString()), expected);
}

void tst_Resolution::isWidescreen_data() {
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QByteArray>("height");
    QTest::addColumn<bool>("expected");

    QTest::newRow("16:9") << QByteArray("1920") << QByteArray("1080") << true;
    QTest::newRow("16:10") << QByteArray("1280") << QByteArray("800") << true;
    QTest::newRow("exactly 4:3") << QByteArray("1024") << QByteArray("768") << false;
    QTest::newRow("exactly 4:3, large") << QByteArray("1600") << QByteArray("1200") << false;
    QTest::newRow("5:4") << QByteArray("1280") << QByteArray("1024") << false;
    // The bound is strict: 1025 * 3 = 3075 just exceeds 768 * 4 = 3072, while 1024 * 3 equals it
    // and is not widescreen.
    QTest::newRow("just over 4:3") << QByteArray("1025") << QByteArray("768") << true;
    QTest::newRow("negative height") << QByteArray("1920") << QByteArray("-1080") << false;
    // Two minus signs cancel in the ratio, which is 1.78 again; comparing -1920 * 3 with -1080 * 4
    // would give false instead.
    QTest::newRow("both negative") << QByteArray("-1920") << QByteArray("-1080") << true;
    QTest::newRow("hex") << QByteArray("$780") << QByteArray("$438") << true;
    // Needs an answer of its own, as a floating-point 1280 / 0 would be infinite and so pass as
    // wide.
    QTest::newRow("height 0") << QByteArray("1280") << QByteArray("0") << false;
    QTest::newRow("both empty") << QByteArray("") << QByteArray("") << false;
    QTest::newRow("height not a number") << QByteArray("1280") << QByteArray("abc") << false;
}

void tst_Resolution::isWidescreen() {
    QFETCH(QByteArray, width);
    QFETCH(QByteArray, height);
    QFETCH(bool, expected);
    QCOMPARE(IsWidescreen(width.toStdString(), height.toStdString()), expected);
}

void tst_Resolution::splitResolution_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QByteArray>("height");

    QTest::newRow("plain") << QByteArray("1024x768") << QByteArray("1024") << QByteArray("768");
    QTest::newRow("widescreen mark")
        << QByteArray("1600x1024 (widescreen)") << QByteArray("1600") << QByteArray("1024");
    // The parts keep their blanks. ToWholeNumber still reads 1024 and 768 from them, since it
    // skips leading blanks and stops at a later one.
    QTest::newRow("blanks around x")
        << QByteArray("1024 x 768") << QByteArray("1024 ") << QByteArray(" 768");
    // Without an x the whole text, less any mark, becomes the height and the width stays empty.
    QTest::newRow("no x") << QByteArray("1024") << QByteArray("") << QByteArray("1024");
    QTest::newRow("no x, with mark")
        << QByteArray("1024 (4:3)") << QByteArray("") << QByteArray("1024");
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("");
    QTest::newRow("upper-case X is no separator")
        << QByteArray("1024X768") << QByteArray("") << QByteArray("1024X768");
    QTest::newRow("first x wins") << QByteArray("1x2x3") << QByteArray("1") << QByteArray("2x3");
    QTest::newRow("first ( wins") << QByteArray("800x600 (a) (b)") << QByteArray("800")
                                  << QByteArray("600");
    QTest::newRow("( without blank stays")
        << QByteArray("800x600(b)") << QByteArray("800") << QByteArray("600(b)");
    // The mark is looked for in the whole text, not just after the x: here it starts before the x,
    // so nothing is left for the height, not even the 5.
    QTest::newRow("mark before x")
        << QByteArray("a (b)x5") << QByteArray("a (b)") << QByteArray("");
    QTest::newRow("not numbers") << QByteArray("wide x tall") << QByteArray("wide ")
                                 << QByteArray(" tall");
}

void tst_Resolution::splitResolution() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, width);
    QFETCH(QByteArray, height);
    const ResolutionParts parts = SplitResolution(text.toStdString());
    // QCOMPARE leaves the function on a mismatch, so a wrong width hides the result for the
    // height.
    QCOMPARE(QByteArray::fromStdString(parts.width), width);
    QCOMPARE(QByteArray::fromStdString(parts.height), height);
}

QTEST_APPLESS_MAIN(tst_Resolution)
#include "tst_resolution.moc"
