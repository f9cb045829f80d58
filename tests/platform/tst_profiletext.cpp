// SPDX-License-Identifier: MIT
// The text of a profile file: how entries are read, and how one entry is edited with every other
// byte kept.

#include "EngineFolder.h"

#include "platform/ProfileFile.h"
#include "platform/ProfileText.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>

#include <string>

#include <sys/stat.h>

using namespace testsupport;
using platform::FindProfileValue;
using platform::PlanProfileEdit;
using platform::WritePrivateProfileStringA;

// Runs two table-driven Qt tests over profile text. One passes byte strings straight to
// FindProfileValue in memory; the other puts a fixture into a scratch settings file, edits it
// through WritePrivateProfileStringA and compares the whole result with a stored file. Qt Test
// pairs each slot with the _data slot of the same name, calls that first to fill the rows, then
// runs the slot once per row, where QFETCH picks the columns by name. The edit test also needs the
// data folder that initTestCase records before any row runs.
class tst_ProfileText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void readRules_data();
    void readRules();

    void edits_data();
    void edits();

private:
    QString dataDir_;
};

void tst_ProfileText::initTestCase() {
    // A failed check here makes Qt Test skip the remaining test functions, so edits() can build
    // paths from dataDir_ without checking it again.
    dataDir_ = TestDataDir();
    QVERIFY2(!dataDir_.isEmpty(), "TEST_DATA_DIR is not set");
    QVERIFY(QDir(dataDir_ + "/edit").exists());
}

// Rules the Windows comparison files do not pin down on their own.
void tst_ProfileText::readRules_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    auto row = [](const char* name, const QByteArray& content, const QByteArray& section,
                  const QByteArray& key, const QByteArray& expected) {
        QTest::newRow(name) << content << section << key << expected;
    };
    // The three mark bytes stand directly before the bracket, yet "Engine" must still be found.
    // The lone \xFF is not valid UTF-8, so a reader that decoded the text and encoded it again
    // would not return these bytes.
    row("bytes come back as stored, mark kept out of the section name",
        QByteArray("\xEF\xBB\xBF[Engine]\r\nModuleName=G\xC3\xA4me\xFF.dll\r\n"), "Engine",
        "ModuleName", QByteArray("G\xC3\xA4me\xFF.dll"));
    row("lone CR ends lines", QByteArray("[A]\rK=1\rL=2\r"), "A", "L", QByteArray("2"));
    // LF ends the header, CR ends an empty line, and K=1 then starts a line of its own.
    row("LF CR is two line ends", QByteArray("[A]\n\rK=1\n\r"), "A", "K", QByteArray("1"));
    row("section name runs to the last bracket", QByteArray("[A]B]\r\nK=1\r\n"), "A]B", "K",
        QByteArray("1"));
    row("text up to the first bracket is not the name", QByteArray("[A]B]\r\nK=1\r\n"), "A", "K",
        QByteArray());
    row("bracket line without closing bracket stays in the section",
        QByteArray("[A]\r\nK=1\r\n[B\r\nL=2\r\n"), "A", "L", QByteArray("2"));
    // " a " equals "A" once blanks and case are ignored, but the first [A] ends at [B], so L is
    // reported as missing.
    row("later section of the same name is not searched",
        QByteArray("[A]\r\nK=1\r\n[B]\r\n[ a ]\r\nL=2\r\n"), "A", "L", QByteArray());
    row("comment never matches, blanks before it or not", QByteArray("[A]\r\n;K=1\r\n  #L=2\r\n"),
        "A", "  #L", QByteArray());
    // The name asked for is empty and [] matches it, yet K stands above that header and must not
    // be found.
    row("entries before the first section belong to none", QByteArray("K=1\r\n[]\r\nL=2\r\n"), "",
        "K", QByteArray());
    row("empty section name is a name like any other", QByteArray("K=1\r\n[ ]\r\nL=2\r\n"), "", "L",
        QByteArray("2"));
    row("names asked with blanks and other case", QByteArray("[Viewport]\r\nWidth=800\r\n"),
        " \tVIEWPORT ", "\twidth ", QByteArray("800"));
    row("a single quote character is no pair", QByteArray("[A]\r\nK= \" \r\n"), "A", "K",
        QByteArray("\""));
    row("quotes then trailing text are kept", QByteArray("[A]\r\nK=\"x\" ; note\r\n"), "A", "K",
        QByteArray("\"x\" ; note"));
    // The first K decides: its blank value gives an empty result, and the later K=2 must not be
    // used instead.
    row("only blanks and tabs is empty", QByteArray("[A]\r\nK= \t \r\nK=2\r\n"), "A", "K",
        QByteArray());
    // QByteArrayLiteral takes its length from the literal. The constructor from a plain char
    // pointer would stop at the first NUL and cut the content after "J=".
    row("NUL bytes are ordinary bytes", QByteArrayLiteral("[A]\r\nJ=\0\0\r\nK=x\0y\r\n"), "A", "K",
        QByteArrayLiteral("x\0y"));
    row("empty content", QByteArray(""), "A", "K", QByteArray());
}

void tst_ProfileText::readRules() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    // value_or turns a missing entry into an empty string, so rows expecting QByteArray() accept
    // both "not found" and "found but empty".
    QCOMPARE(Bytes(FindProfileValue(StdBytes(content), StdBytes(section), StdBytes(key))
                       .value_or(std::string())),
             expected);
}

// Whole-file fixtures: edit/NAME.ini written through the file function must become
// edit/NAME.CASE.expected byte for byte; an empty case means the file must stay untouched.
void tst_ProfileText::edits_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    auto row = [](const char* name, const char* fixture, const char* outcome,
                  const QByteArray& section, const QByteArray& key, const QByteArray& value) {
        // Streaming a const char* into a row stores a QString, which matches the type of the first
        // two columns; the other three are already QByteArray.
        QTest::newRow(name) << fixture << outcome << section << key << value;
    };
    row("replace keeps the blanks around '='", "spaces_crlf", "replace", "Viewport", "Width",
        " 1280");
    // "800" lacks the leading blank of the stored " 800", so this counts as a change, while the
    // unchanged row below passes " 800" and must write nothing.
    row("raw text after '=' is what is compared", "spaces_crlf", "raw_value", "Viewport", "Width",
        "800");
    row("key keeps its own spelling", "spaces_crlf", "key_spelling", "Viewport", "HEIGHT", "768");
    row("new key before the blank and comment ending the section", "spaces_crlf", "new_key",
        "Viewport", "Fullscreen", "true");
    // Cut at the first line break, the arguments become "Viewport", "Fullscreen" and "true", the
    // same as in the row above, so both share one expected file.
    row("line breaks in section, key and value are cut", "spaces_crlf", "new_key",
        "Viewport\r\n[Evil]", "Fullscreen\nInjected=1", "true\r\nMore=1");
    row("new section at the end", "spaces_crlf", "new_section", "Renderer", "TexturesQuality",
        "Low");
    row("unchanged value", "spaces_crlf", "", "Viewport", "Width", " 800");
    row("unchanged value, names in other case and blanks", "spaces_crlf", "", " viewport\t",
        "WIDTH ", " 800");
    row("unchanged once the value is cut at its line break", "spaces_crlf", "", "Viewport", "Width",
        " 800\r\nHeight=1");
    row("LF file", "lf", "new_key", "Engine", "RunInternalTests", "true");
    row("CR file, new key", "cr", "new_key", "Engine", "RunInternalTests", "true");
    row("CR file, new section", "cr", "new_section", "Audio", "AudioSubSystem", "NullAudio");
    row("mixed endings use the first, new key", "mixed", "new_key", "Viewport", "Height", "600");
    row("mixed endings use the first, new section", "mixed", "new_section", "Audio",
        "AudioSubSystem", "NullAudio");
    row("no final newline, new key", "no_final_newline", "new_key", "Viewport", "Height", "600");
    row("no final newline, new section", "no_final_newline", "new_section", "Audio",
        "AudioSubSystem", "NullAudio");
    row("no final newline, replace on the last line", "no_final_newline", "replace", "Viewport",
        "Width", "1024");
    row("no final newline, new key earlier", "no_final_newline", "earlier_section", "Engine",
        "RunInternalTests", "true");
    row("section line last without newline", "section_line_last", "new_key", "Audio",
        "AudioSubSystem", "NullAudio");
    row("no line ending at all uses CRLF", "no_line_ending", "new_section", "Viewport", "Width",
        "800");
    row("empty file", "empty", "new_section", "Viewport", "Width", "800");
    row("empty section", "empty_section", "new_key", "Audio", "AudioSubSystem", "NullAudio");
    row("BOM, replace in the first section", "bom", "replace", "Engine", "ModuleName", "Other.dll");
    row("BOM, new key in the first section", "bom", "new_key", "Engine", "RunInternalTests",
        "true");
    row("BOM, unchanged bytes", "bom", "", "Engine", "ModuleName", "G\xC3\xA4me.dll");
    row("duplicate sections, first replaced", "duplicate_sections", "replace", "Viewport", "Width",
        "1280");
    row("duplicate sections, key added to the first", "duplicate_sections", "new_key", "Viewport",
        "Fullscreen", "false");
    row("comments, keys without '=', entries before any section", "odd_lines", "new_key",
        "Viewport", "Width", "800");
    row("binary junk, replace", "junk", "replace", "Viewport", "Width", "1024");
    row("binary junk, new key", "junk", "new_key", "Viewport", "Fullscreen", "true");
}

void tst_ProfileText::edits() {
    QFETCH(QString, fixture);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);

    const QString base = dataDir_ + "/edit/" + fixture;
    QVERIFY(QFile::exists(base + ".ini"));
    // The fixture is only read; the edit is made on the copy in the scratch folder.
    const QByteArray before = ReadBytes(base + ".ini");
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(before));
    // Taken after the copy is written and before the call, so any difference found later comes
    // from the edit.
    const struct stat old = StatOf(SettingsFile);

    // Success is required in unchanged rows too: having nothing to write is not an error.
    QVERIFY(WritePrivateProfileStringA(section.constData(), key.constData(), value.constData(),
                                       SettingsPath));

    const QByteArray after = ReadBytes(SettingsFile);
    if (outcome.isEmpty()) {
        QCOMPARE(after, before);
        // Equal bytes alone would not reveal a rewrite with the same content, so the file status
        // is compared as well.
        QVERIFY2(SameFileUntouched(old, StatOf(SettingsFile)), "the file was rewritten");
        QVERIFY(
            !PlanProfileEdit(StdBytes(before), StdBytes(section), StdBytes(key), StdBytes(value)));
    } else {
        // Fixture "lf" with outcome "new_key" gives edit/lf.new_key.expected.
        const QString expectedFile = base + "." + outcome + ".expected";
        QVERIFY(QFile::exists(expectedFile));
        QCOMPARE(after, ReadBytes(expectedFile));
    }
    // Checked for both outcomes: a helper file left beside engine.ini fails the row.
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

QTEST_GUILESS_MAIN(tst_ProfileText)
#include "tst_profiletext.moc"
