// SPDX-License-Identifier: MIT
// The text of a profile file: how entries are read, and how one entry is edited with every other
// byte kept; a run of edits planned against one index gives what the single edits in a row give.

#include "EngineFolder.h"

#include "core/profile/ProfileFile.h"
#include "core/text/ProfileText.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>

#include <string>
#include <vector>

#include <sys/stat.h>

using namespace testsupport;
using platform::FindProfileValue;
using platform::PlanProfileEdit;
using platform::WritePrivateProfileStringA;

// Checks reads, single edits and planned runs of edits of profile text against fixed results and
// against each other. The plain search and the single edit are first pinned down by literal rows
// and by fixture files saved through the file function. They then serve as the reference: a
// planned run must give the bytes of the same edits made in a row, and the index must answer as
// the search does. The last test feeds splices built by hand to the check for unchanged text. Rows
// share no state apart from the fixture folder path, which is set before the first test.
class tst_ProfileText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs the slots by name: readRules_data fills the table once, then readRules runs
    // once for each row. The same holds for the other pairs, so renaming one slot of a pair means
    // renaming both.
    void readRules_data();
    void readRules();

    void edits_data();
    void edits();

    void planAsSingleEdits_data();
    void planAsSingleEdits();

    void indexAsSearch_data();
    void indexAsSearch();

    void splicedSameAsBase_data();
    void splicedSameAsBase();

private:
    // Read by edits() to build its fixture paths. The rows of edits_data hold bare fixture names,
    // so they do not depend on it.
    QString dataDir_;
};

// Qt Test runs this slot before the tests, and a failure here skips them all. A wrong data folder
// is thus reported once and not again for every fixture row.
void tst_ProfileText::initTestCase() {
    dataDir_ = TestDataDir();
    QVERIFY2(!dataDir_.isEmpty(), "TEST_DATA_DIR is not set");
    QVERIFY(QDir(dataDir_ + "/edit").exists());
}

// Rules the Windows comparison files do not pin down on their own.
void tst_ProfileText::readRules_data() {
    // An expected value of QByteArray() stands for a missing entry and for an empty one alike,
    // because readRules turns a missing value into an empty string before comparing.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    // The values must be streamed in the order in which the columns were added, since Qt Test
    // matches them by position and type.
    auto row = [](const char* name, const QByteArray& content, const QByteArray& section,
                  const QByteArray& key, const QByteArray& expected) {
        QTest::newRow(name) << content << section << key << expected;
    };
    row("bytes come back as stored, mark kept out of the section name",
        QByteArray("\xEF\xBB\xBF[Engine]\r\nModuleName=G\xC3\xA4me\xFF.dll\r\n"), "Engine",
        "ModuleName", QByteArray("G\xC3\xA4me\xFF.dll"));
    // With CR as a line end the text is three lines, so L is an entry of its own and not part of
    // K's value.
    row("lone CR ends lines", QByteArray("[A]\rK=1\rL=2\r"), "A", "L", QByteArray("2"));
    row("LF CR is two line ends", QByteArray("[A]\n\rK=1\n\r"), "A", "K", QByteArray("1"));
    row("section name runs to the last bracket", QByteArray("[A]B]\r\nK=1\r\n"), "A]B", "K",
        QByteArray("1"));
    row("text up to the first bracket is not the name", QByteArray("[A]B]\r\nK=1\r\n"), "A", "K",
        QByteArray());
    // "[B" names no section, so L=2 still belongs to A. Were it taken for a section line, L would
    // not be found here.
    row("bracket line without closing bracket stays in the section",
        QByteArray("[A]\r\nK=1\r\n[B\r\nL=2\r\n"), "A", "L", QByteArray("2"));
    // "[ a ]" is the name A again once blanks and case are ignored, yet the search ends with the
    // first A, which holds just K.
    row("later section of the same name is not searched",
        QByteArray("[A]\r\nK=1\r\n[B]\r\n[ a ]\r\nL=2\r\n"), "A", "L", QByteArray());
    row("comment never matches, blanks before it or not", QByteArray("[A]\r\n;K=1\r\n  #L=2\r\n"),
        "A", "  #L", QByteArray());
    // Asking for the empty name reaches the section "[]", which holds L. K stands above it and
    // must not be found through that name.
    row("entries before the first section belong to none", QByteArray("K=1\r\n[]\r\nL=2\r\n"), "",
        "K", QByteArray());
    row("empty section name is a name like any other", QByteArray("K=1\r\n[ ]\r\nL=2\r\n"), "", "L",
        QByteArray("2"));
    row("names asked with blanks and other case", QByteArray("[Viewport]\r\nWidth=800\r\n"),
        " \tVIEWPORT ", "\twidth ", QByteArray("800"));
    // Once its blanks are gone the value is one character, which cannot be both the opening and
    // the closing quote, so it is kept.
    row("a single quote character is no pair", QByteArray("[A]\r\nK= \" \r\n"), "A", "K",
        QByteArray("\""));
    row("quotes then trailing text are kept", QByteArray("[A]\r\nK=\"x\" ; note\r\n"), "A", "K",
        QByteArray("\"x\" ; note"));
    // The second K shows that the first entry settles the read even when its value is empty. A
    // search that went on would return 2.
    row("only blanks and tabs is empty", QByteArray("[A]\r\nK= \t \r\nK=2\r\n"), "A", "K",
        QByteArray());
    // QByteArrayLiteral takes its length from the array, so the NUL bytes get into the row. A
    // QByteArray made from a plain char pointer would end at the first of them.
    row("NUL bytes are ordinary bytes", QByteArrayLiteral("[A]\r\nJ=\0\0\r\nK=x\0y\r\n"), "A", "K",
        QByteArrayLiteral("x\0y"));
    row("empty content", QByteArray(""), "A", "K", QByteArray());
}

void tst_ProfileText::readRules() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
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
        QTest::newRow(name) << fixture << outcome << section << key << value;
    };
    row("replace keeps the blanks around '='", "spaces_crlf", "replace", "Viewport", "Width",
        " 1280");
    // The file holds " 800", as the unchanged rows below show. A read would give 800 for both
    // spellings, but the edit compares the text as stored, so dropping the blank is a change.
    row("raw text after '=' is what is compared", "spaces_crlf", "raw_value", "Viewport", "Width",
        "800");
    row("key keeps its own spelling", "spaces_crlf", "key_spelling", "Viewport", "HEIGHT", "768");
    row("new key before the blank and comment ending the section", "spaces_crlf", "new_key",
        "Viewport", "Fullscreen", "true");
    // Each text ends at its first line break, which leaves Viewport, Fullscreen and true. That is
    // the edit of the row above, so both share one expected file, and no extra section or entry
    // gets in.
    row("line breaks in section, key and value are cut", "spaces_crlf", "new_key",
        "Viewport\r\n[Evil]", "Fullscreen\nInjected=1", "true\r\nMore=1");
    row("new section at the end", "spaces_crlf", "new_section", "Renderer", "TexturesQuality",
        "Low");
    row("unchanged value", "spaces_crlf", "", "Viewport", "Width", " 800");
    row("unchanged value, names in other case and blanks", "spaces_crlf", "", " viewport\t",
        "WIDTH ", " 800");
    // The order of steps matters here: the value is cut to " 800" first and compared afterwards.
    // Comparing the full text would rewrite the file with the bytes it already has.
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

    // The fixture is read from the data folder and edited as a copy in a scratch folder, so a run
    // leaves the recorded files as they are.
    const QString base = dataDir_ + "/edit/" + fixture;
    QVERIFY(QFile::exists(base + ".ini"));
    const QByteArray before = ReadBytes(base + ".ini");
    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(before));
    // Taken after the fixture is in place and before the write under test, so that a later
    // difference can come only from that write.
    const struct stat old = StatOf(SettingsFile);

    // The call must succeed in the unchanged rows too: having nothing to write is not a failure.
    QVERIFY(WritePrivateProfileStringA(section.constData(), key.constData(), value.constData(),
                                       SettingsPath));

    const QByteArray after = ReadBytes(SettingsFile);
    if (outcome.isEmpty()) {
        QCOMPARE(after, before);
        // Equal bytes do not show that nothing was written, since a rewrite with the same content
        // would pass that comparison. The file's status tells the two apart.
        QVERIFY2(SameFileUntouched(old, StatOf(SettingsFile)), "the file was rewritten");
        QVERIFY(
            !PlanProfileEdit(StdBytes(before), StdBytes(section), StdBytes(key), StdBytes(value)));
    } else {
        const QString expectedFile = base + "." + outcome + ".expected";
        QVERIFY(QFile::exists(expectedFile));
        QCOMPARE(after, ReadBytes(expectedFile));
    }
    // A save must leave nothing beside the settings file, such as a temporary file.
    QCOMPARE(Entries(SettingsFolder), QStringList{"engine.ini"});
}

// A run of edits, planned against one index of the text and applied in one pass, against the same
// edits made one after the other, each on the text the one before it left; and the index's reads
// against the search of the whole text. Each row is a case where the plan must see what an
// earlier edit of the same run did.
void tst_ProfileText::planAsSingleEdits_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("edits"); // section, key, value; section, key, value; ...

    auto row = [](const char* name, const QByteArray& content, const QByteArrayList& edits) {
        QTest::newRow(name) << content << edits;
    };
    const QByteArray viewport("[Viewport]\r\nWidth=800\r\nHeight=600\r\n");
    // No Audio section exists in the original text, so the second and third edits have to find the
    // one the first edit planned, in another case as well. Otherwise a second Audio section would
    // appear.
    row("entries added to a section an earlier edit made", viewport,
        {"Audio", "AudioSubSystem", " a", "Audio", "Volume", " 1", "audio", "Mute", " 0"});
    // Both new sections are added at the end of the same text, so their position in it does not
    // tell them apart. B=3 has to follow A=1 ahead of the Renderer line, and S=4 has to follow
    // R=2.
    row("a key added to the first of two new sections goes before the second", viewport,
        {"Audio", "A", "1", "Renderer", "R", "2", "AUDIO", "B", "3", "Renderer", "S", "4"});
    row("two keys of one section, one missing", viewport,
        {"Viewport", "Width", " 1024", "Viewport", "Depth", " 24", "Viewport", "Height", " 768",
         "Viewport", "Bits", " 32"});
    // Height exists only in the later section, so the first edit adds it to the first one. The
    // last edit must then replace that added " 720" with " 1" and leave the later Height=600
    // alone.
    row("duplicate sections: the first one is edited",
        "[Viewport]\r\nWidth=800\r\n[Other]\r\nX=1\r\n[viewport]\r\nHeight=600\r\nWidth=1\r\n",
        {"Viewport", "Height", " 720", "Viewport", "Width", " 1280", "VIEWPORT", "Height", " 1"});
    row("duplicate keys: the first one is edited", "[V]\r\nW=1\r\nw=2\r\n W =3\r\n",
        {"V", "X", "0", "V", "W", "4", "v", "w", "5"});
    // Every step changes the value the step before it left, so all three count as planned. The
    // final text equals the original all the same, which is the case where planned edits must not
    // lead to a write.
    row("a key edited twice, then back to what it was", viewport,
        {"Viewport", "Width", " 1", "Viewport", "Width", " 2", "Viewport", "Width", "800"});
    // The last edit asks for the value the second one already planned, so it must come out as
    // unchanged, judged by the planned text and not by the original.
    row("an added key edited again, in other case and blanks", viewport,
        {"Viewport", "Fullscreen", " true", " viewport ", " FULLSCREEN ", " false", "Viewport",
         "fullscreen", " false"});
    row("a section at the end without a final line ending", "[A]\r\nX=1\r\n[Viewport]\r\nWidth=800",
        {"Viewport", "Width", " 1024", "Viewport", "Height", " 768", "Audio", "A", "1", "Viewport",
         "Bits", " 32", "A", "Y", "2"});
    // Adding the section New gives W=1 the line end it lacked. H then belongs between W=1 and the
    // New line, so the plan has to know that this line end is already there.
    row("a new section, then a key for the last section without a line ending", "[V]\nW=1",
        {"New", "K", "1", "V", "H", "2", "New", "L", "3", "V", "W", "4"});
    row("a section line last, without a line ending", "[A]\rX=1\r[V]",
        {"V", "W", "1", "V", "H", "2", "A", "Y", "3"});
    row("no line ending and no section yet", "x=1", {"V", "W", "1", "V", "H", "2", "U", "A", "3"});
    row("only the byte-order mark", "\xEF\xBB\xBF", {"V", "W", "1", "V", "H", "2", "U", "A", "3"});
    row("no text at all", "", {"V", "W", "1", "U", "A", "2", "V", "H", "3", "V", "W", "4"});
    row("entries go after the last entry, before comments and other lines",
        "[V]\r\nW=1\r\n; comment\r\nno equals sign\r\n\r\n[A]\r\n; only a comment\r\n",
        {"V", "H", "2", "A", "X", "1", "V", "F", "3", "A", "Y", "2"});
    row("texts cut at a line end, keys that cannot be stored", viewport,
        {"Viewport\r[X]", "Width\nY=2", " 1\r\n[Z]", "Viewport", "[Key", "1", "Viewport", "a=b",
         "1", "Viewport", "Height", " 2"});
    row("lone CR and LF line ends, the file's first one used", "[A]\rX=1\n[V]\r\nW=1\r",
        {"V", "H", "2", "A", "Y", "3", "N", "K", "4"});
    // The file's first line end is a lone CR, so H is added as "H=2" and CR. The LF of the empty
    // line after it now completes a CRLF, and the next entry goes behind that LF. F=3 takes the
    // second LF in the same way, while G=4 is followed by X and keeps its lone CR. Each place thus
    // depends on what the earlier insertion joined up with.
    row("lone CR line ends: an added line takes the LF of an empty line after it",
        "[V]\rW=1\r\n\n\nX\r[A]\rY=1\r",
        {"V", "H", "2", "V", "F", "3", "V", "G", "4", "V", "I", "5"});
    row("an entry with no key, empty values", viewport,
        {"Viewport", "", "x", "Viewport", "Width", "", "Viewport", " ", "y", "Empty", "", ""});
}

void tst_ProfileText::planAsSingleEdits() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, edits);
    // The loop reads three items at a time, so a row with an incomplete group would run past the
    // end of the list.
    QCOMPARE(edits.size() % 3, 0);

    const std::string original = StdBytes(content);
    // This copy takes the single edits while the original stays as it was, for the comparison and
    // the reads at the end.
    std::string oneByOne = original;
    platform::ProfileEditPlan plan(original);
    std::vector<std::pair<std::string, std::string>> names; // every name asked, to read back
    for (qsizetype i = 0; i < edits.size(); i += 3) {
        const std::string section = StdBytes(edits[i]), key = StdBytes(edits[i + 1]),
                          value = StdBytes(edits[i + 2]);
        names.emplace_back(section, key);
        // The offset counts in the text as the earlier edits left it, so the edit is applied right
        // away, before the next one is worked out.
        const std::optional<platform::ProfileEdit> single =
            PlanProfileEdit(oneByOne, section, key, value);
        if (single)
            oneByOne.replace(single->offset, single->removed, single->inserted);
        // What the plan says the edit takes out and puts in, for the file's size.
        std::optional<std::pair<std::string, std::string>> asked;
        // The callback sees the edit before it is accepted, and returning true lets it through.
        // Its views are copied into strings because they are checked after the call has returned.
        const platform::ProfileEditPlan::Outcome outcome =
            plan.set(section, key, value, [&](std::string_view removed, std::string_view inserted) {
                asked.emplace(removed, inserted);
                return true;
            });
        QCOMPARE(outcome, single ? platform::ProfileEditPlan::Outcome::Planned
                                 : platform::ProfileEditPlan::Outcome::Unchanged);
        if (single) {
            QVERIFY(asked);
            QCOMPARE(asked->first.size(), single->removed);
            QCOMPARE(Bytes(asked->second), Bytes(single->inserted));
        }
    }
    QCOMPARE(Bytes(plan.spliced().whole()), Bytes(oneByOne));
    // In pieces, as a save writes them: the same bytes, and the same answer to whether anything
    // changed, which decides whether the file is written at all.
    const platform::SplicedText spliced = plan.spliced();
    std::string pieces;
    for (const std::string_view piece : spliced.pieces())
        pieces.append(piece);
    QCOMPARE(Bytes(pieces), Bytes(oneByOne));
    QCOMPARE(spliced.size(), oneByOne.size());
    QCOMPARE(spliced.sameAsBase(), oneByOne == original);

    // These two names are read back whatever the row edits, so entries that no edit touched are
    // compared as well.
    names.emplace_back("Viewport", "Height");
    names.emplace_back("A", "X");
    // The cast gives both pointers one type, which the braced list needs. On the original text,
    // names that the run added must be missing from the index and from the search alike.
    for (const std::string* text : {&original, static_cast<const std::string*>(&oneByOne)}) {
        platform::ProfileIndex index(*text);
        for (const auto& [section, key] : names)
            QCOMPARE(index.find(section, key), FindProfileValue(*text, section, key));
    }
}

// The index of a text with many sections against the search of the whole text, for every section
// and key the row names: the sections fill its table past its first size, and names that hash
// alike, differ only in case or come again later must each find their own first section.
void tst_ProfileText::indexAsSearch_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("sections");
    QTest::addColumn<QByteArrayList>("keys");

    QByteArray many, repeated, sections;
    QByteArrayList names;
    for (int i = 0; i < 300; ++i) {
        const QByteArray number = QByteArray::number(i);
        names << "S" + number;
        many += "[S" + number + "]\r\nK=" + number + "\r\n";
        // The later sections repeat the names in lower case with another K, and only they hold L.
        // Asking S7 for K must give 7 and for L nothing, so an index that let a later section
        // replace the first would fail both.
        repeated += "[s" + number + "]\r\nK=later " + number + "\r\nL=later\r\n";
    }
    QTest::newRow("three hundred sections, each again later in another case")
        << many + repeated << (names + QByteArrayList{"s299", " S7\t", "S300", "S"})
        << QByteArrayList{"K", "L"};
    for (int i = 0; i < 40; ++i) {
        const QByteArray number = QByteArray::number(i);
        // Only the second line of each group begins a section. The value "[A8]" is an entry x of
        // the section before it, and the lines "[" and "[B7" have no closing bracket, so A7 holds
        // K=7, L=7 and x=[A8]. The B names are asked for too and must find nothing.
        sections += "x=[A" + number + "]\r\n \t[A" + number + "] ; note\r\n[\r\nK=" + number +
                    "\r\n[B" + number + "\r\nL=" + number + "\r\n";
    }
    QByteArrayList lines;
    for (int i = 0; i < 40; ++i)
        lines << "A" + QByteArray::number(i) << "B" + QByteArray::number(i);
    QTest::newRow("section lines after blanks, brackets that begin none, a byte-order mark")
        << "\xEF\xBB\xBF[A0]\r\nK=first\r\n" + sections << lines << QByteArrayList{"K", "L", "x"};
}

void tst_ProfileText::indexAsSearch() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, sections);
    QFETCH(QByteArrayList, keys);

    const std::string text = StdBytes(content);
    platform::ProfileIndex index(text);
    int found = 0;
    for (const QByteArray& section : sections) {
        for (const QByteArray& key : keys) {
            const std::optional<std::string> expected =
                FindProfileValue(text, StdBytes(section), StdBytes(key));
            // The optionals themselves are compared, so a missing entry and an empty value count
            // as different here.
            QCOMPARE(index.find(StdBytes(section), StdBytes(key)), expected);
            found += expected ? 1 : 0;
        }
    }
    // Two searches that both find nothing would agree on every row. With the 304 names of the
    // first row, at least 152 reads have to return a value.
    QVERIFY(found >= sections.size() / 2); // the rows ask mostly for what is there
}

void tst_ProfileText::splicedSameAsBase_data() {
    // Edits as offset, bytes removed and text inserted, in order.
    QTest::addColumn<QByteArray>("base");
    // All three parts are text so that one list type can hold an edit; splicedSameAsBase turns the
    // first two into numbers.
    QTest::addColumn<QList<QByteArrayList>>("edits");
    QTest::addColumn<QByteArray>("whole");
    QTest::newRow("no edit") << QByteArray("a=1\n") << QList<QByteArrayList>()
                             << QByteArray("a=1\n");
    // One edit is present but puts back the byte it takes out, so counting the edits cannot answer
    // whether the text changed.
    QTest::newRow("a value set to itself")
        << QByteArray("a=1\n") << QList<QByteArrayList>{{"2", "1", "1"}} << QByteArray("a=1\n");
    // The size stays at 4 bytes, so comparing sizes is not enough either.
    QTest::newRow("a value set to another as long")
        << QByteArray("a=1\n") << QList<QByteArrayList>{{"2", "1", "2"}} << QByteArray("a=2\n");
    QTest::newRow("an entry added at the end")
        << QByteArray("a=1\n") << QList<QByteArrayList>{{"4", "0", "b=2\n"}}
        << QByteArray("a=1\nb=2\n");
    // Neither edit alone restores the text: putting "a" in front of "aab" gives "aaab", and taking
    // one "a" out makes it "aab" again. The comparison has to run across the joins between
    // inserted and kept text.
    QTest::newRow("two edits that give the old text back")
        << QByteArray("aab") << QList<QByteArrayList>{{"0", "0", "a"}, {"1", "1", ""}}
        << QByteArray("aab");
    QTest::newRow("two edits as long as the old text, not the same")
        << QByteArray("aab") << QList<QByteArrayList>{{"0", "0", "b"}, {"1", "1", ""}}
        << QByteArray("bab");
}

// A save writes nothing when the spliced text has the old bytes, and writes when it has others,
// however the edits make them.
void tst_ProfileText::splicedSameAsBase() {
    QFETCH(QByteArray, base);
    QFETCH(QList<QByteArrayList>, edits);
    QFETCH(QByteArray, whole);
    const std::string text = StdBytes(base);
    platform::SplicedText spliced;
    spliced.base = text;
    for (const QByteArrayList& edit : edits)
        spliced.edits.push_back({edit[0].toULong(), edit[1].toULong(), StdBytes(edit[2])});
    QCOMPARE(Bytes(spliced.whole()), whole);
    QCOMPARE(spliced.size(), std::size_t(whole.size()));
    // The expected answer follows from the row's own texts, so a new row needs no extra column for
    // it.
    QCOMPARE(spliced.sameAsBase(), whole == base);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_ProfileText)
#include "tst_profiletext.moc"
