// SPDX-License-Identifier: MIT
// Settings files in UTF-16: the conversions between the file's units and the text the parser
// sees; reads that give names and values in the code page callers speak; edits that change only
// the edited entry's units; and saves through the file functions that keep the file's encoding,
// mark and line ends. The code page itself: tst_codepage1252.cpp.

#include "EngineFolder.h"

#include "core/profile/ProfileFile.h"
#include "core/text/ProfileEncoding.h"
#include "core/text/ProfileText.h"

#include <QObject>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <optional>
#include <string>

using namespace testsupport;
using platform::ProfileEncoding;

Q_DECLARE_METATYPE(platform::ProfileEncoding)

namespace {

constexpr auto LittleEndian = ProfileEncoding::Utf16LittleEndian;
constexpr auto BigEndian = ProfileEncoding::Utf16BigEndian;

// UTF-8 text as UTF-16 units in the given byte order, through Qt's converter.
QByteArray Units(const QByteArray& utf8, ProfileEncoding encoding) {
    QStringEncoder encoder(encoding == BigEndian ? QStringConverter::Utf16BE
                                                 : QStringConverter::Utf16LE);
    return encoder.encode(QString::fromUtf8(utf8));
}

QByteArray Mark(ProfileEncoding encoding) {
    return encoding == BigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
}

// A file in UTF-16 with its mark, holding the UTF-8 text.
QByteArray Utf16File(const QByteArray& utf8, ProfileEncoding encoding) {
    return Mark(encoding) + Units(utf8, encoding);
}

// Bytes with the edit applied.
QByteArray Applied(const QByteArray& file, const platform::ProfileEdit& edit) {
    return file.left(static_cast<qsizetype>(edit.offset)) + Bytes(edit.inserted) +
           file.mid(static_cast<qsizetype>(edit.offset + edit.removed));
}

// Two little-endian units: a lone high surrogate and a lone low one, as a file may hold them.
const QByteArray LoneHigh = QByteArrayLiteral("\x3D\xD8");
const QByteArray LoneLow = QByteArrayLiteral("\x00\xDE");

// The entries the window's Launch writes, in its order, with values that are new to the
// fixtures; the last one is code page 1252 text ("Très haute").
struct Entry {
    const char* section;
    const char* key;
    const char* value;
};
constexpr Entry LaunchEntries[] = {
    {"Viewport", "zBufferBits", "16"},
    {"Viewport", "Multisample", "2"},
    {"Viewport", "Width", " 1920"},
    {"Viewport", "Height", " 1080"},
    {"Viewport", "Fullscreen", "true"},
    {"Renderer", "EnablePostProcessing", "false"},
    {"Renderer", "DisableCaps", "true"},
    {"Renderer", "OutlinedFonts", "true"},
    {"Renderer", "EmulateMRT", "true"},
    {"Engine", "RunInternalTests", "true"},
    {"Viewport", "Frequency", "60"},
    {"Viewport", "BitsPerPixel", "16"},
    {"Audio", "AudioSubSystem", "clNullAudioSubSystem"},
    {"Renderer", "TexturesQuality", "Tr\xE8s haute"},
};

QByteArray Read(const char* section, const char* key) {
    char buffer[255];
    platform::GetPrivateProfileStringA(section, key, "-", buffer, sizeof buffer, SettingsPath);
    return QByteArray(buffer);
}

} // namespace

class tst_ProfileEncoding : public QObject {
    Q_OBJECT

private slots:
    void detectsEncoding_data();
    void detectsEncoding();
    void unitsSurviveTheRoundTrip_data();
    void unitsSurviveTheRoundTrip();
    void readsConvertNamesAndValues_data();
    void readsConvertNamesAndValues();
    void editsSpliceUnits_data();
    void editsSpliceUnits();

    void launchChangesOnlyItsEntries_data();
    void launchChangesOnlyItsEntries();
    void newFiles_data();
    void newFiles();
    void filePlanAsSingleEdits_data();
    void filePlanAsSingleEdits();
};

void tst_ProfileEncoding::detectsEncoding_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ProfileEncoding>("expected");

    QTest::newRow("FF FE") << QByteArray("\xFF\xFE[") << LittleEndian;
    QTest::newRow("FE FF") << QByteArray("\xFE\xFF\0[", 4) << BigEndian;
    QTest::newRow("FF FE alone") << QByteArray("\xFF\xFE") << LittleEndian;
    QTest::newRow("UTF-16 without a mark")
        << QByteArray("[\0A\0]\0", 6) << ProfileEncoding::SingleByte;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[A]") << ProfileEncoding::SingleByte;
    QTest::newRow("one byte of a mark") << QByteArray("\xFF") << ProfileEncoding::SingleByte;
    QTest::newRow("empty") << QByteArray() << ProfileEncoding::SingleByte;
}

void tst_ProfileEncoding::detectsEncoding() {
    QFETCH(QByteArray, file);
    QFETCH(ProfileEncoding, expected);
    QCOMPARE(platform::DetectProfileEncoding(StdBytes(file)), expected);
}

// Any units, however odd, come back from the text the parser sees as they were.
void tst_ProfileEncoding::unitsSurviveTheRoundTrip_data() {
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<ProfileEncoding>("encoding");
    QTest::addColumn<QByteArray>("utf8");

    const QByteArray text("K=Zo\xC3\xABl \xE2\x82\xAC \xCE\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\r\n");
    QTest::newRow("little-endian") << Units(text, LittleEndian) << LittleEndian << text;
    QTest::newRow("big-endian") << Units(text, BigEndian) << BigEndian << text;
    // Long enough to be decoded in many pieces, with every kind of character across their joins.
    QTest::newRow("a text of many pieces")
        << Units(text.repeated(700), BigEndian) << BigEndian << text.repeated(700);
    QTest::newRow("lone high surrogate before text")
        << LoneHigh + Units("=x", LittleEndian) << LittleEndian << QByteArray("\xED\xA0\xBD=x");
    QTest::newRow("lone low surrogate")
        << Units("a", LittleEndian) + LoneLow << LittleEndian << QByteArray("a\xED\xB8\x80");
    QTest::newRow("low before high is no pair")
        << LoneLow + LoneHigh << LittleEndian << QByteArray("\xED\xB8\x80\xED\xA0\xBD");
    QTest::newRow("high surrogate at the end")
        << Units("a", BigEndian) + "\xD8\x3D" << BigEndian << QByteArray("a\xED\xA0\xBD");
    QTest::newRow("NUL units") << QByteArray("\0\0a\0", 4) << LittleEndian << QByteArray("\0a", 2);
}

void tst_ProfileEncoding::unitsSurviveTheRoundTrip() {
    QFETCH(QByteArray, units);
    QFETCH(ProfileEncoding, encoding);
    QFETCH(QByteArray, utf8);

    const std::string text = platform::Utf16ToUtf8(StdBytes(units), encoding);
    QCOMPARE(Bytes(text), utf8);
    QCOMPARE(Bytes(platform::Utf8ToUtf16(text, encoding)), units);
    // A last odd byte is no unit.
    QCOMPARE(Bytes(platform::Utf16ToUtf8(StdBytes(units + 'x'), encoding)), utf8);
}

void tst_ProfileEncoding::readsConvertNamesAndValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected"); // null: not found

    const QByteArray text(
        "[Vue g\xC3\xA9n\xC3\xA9rale]\r\nTaille=\"\xCE\xA9\"\r\n[A]\r\nK= 1 \r\n");
    for (const ProfileEncoding encoding : {LittleEndian, BigEndian}) {
        const QByteArray order = encoding == BigEndian ? " (big-endian)" : " (little-endian)";
        const QByteArray file = Utf16File(text, encoding);
        QTest::newRow(("names in code page 1252" + order).constData())
            << file << QByteArray("vue G\xE9N\xE9rale") << QByteArray("taille") << QByteArray("O");
        QTest::newRow(("blanks around the value" + order).constData())
            << file << QByteArray("A") << QByteArray("K") << QByteArray("1");
        QTest::newRow(("missing key" + order).constData())
            << file << QByteArray("A") << QByteArray("Taille") << QByteArray();
    }
    QTest::newRow("UTF-16 without a mark is single-byte text")
        << Units(text, LittleEndian) << QByteArray("A") << QByteArray("K") << QByteArray();
    QTest::newRow("single-byte text is read as it is")
        << QByteArray("[A]\r\nK=\xCE\xA9\r\n") << QByteArray("A") << QByteArray("K")
        << QByteArray("\xCE\xA9");
}

void tst_ProfileEncoding::readsConvertNamesAndValues() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    const std::optional<std::string> value =
        platform::FindProfileFileValue(StdBytes(file), StdBytes(section), StdBytes(key));
    QCOMPARE(value.has_value(), !expected.isNull());
    if (value) {
        QCOMPARE(Bytes(*value), expected);
    }
}

// The planned splice, applied to the file's bytes, gives exactly the expected file.
void tst_ProfileEncoding::editsSpliceUnits_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");    // code page 1252
    QTest::addColumn<QByteArray>("expected"); // null: unchanged

    const QByteArray text("[\xC3\x89t\xC3\xA9]\nNom=Zo\xC3\xABl \xF0\x9F\x98\x80\nW=1\n");
    for (const ProfileEncoding encoding : {LittleEndian, BigEndian}) {
        const QByteArray order = encoding == BigEndian ? " (big-endian)" : " (little-endian)";
        auto row = [&](const QByteArray& name, const QByteArray& section, const QByteArray& key,
                       const QByteArray& value, const QByteArray& expectedText) {
            QTest::newRow((name + order).constData())
                << Utf16File(text, encoding) << section << key << value
                << (expectedText.isNull() ? QByteArray() : Utf16File(expectedText, encoding));
        };
        row("value after non-ASCII text", "\xC9t\xE9", "W", "\x80 2",
            "[\xC3\x89t\xC3\xA9]\nNom=Zo\xC3\xABl \xF0\x9F\x98\x80\nW=\xE2\x82\xAC 2\n");
        row("value holding a pair of surrogates", "\xC9t\xE9", "Nom", "Ana",
            "[\xC3\x89t\xC3\xA9]\nNom=Ana\nW=1\n");
        row("new key, in the file's line ends", "\xC9t\xE9", "H", "\xE9t\xE9",
            "[\xC3\x89t\xC3\xA9]\nNom=Zo\xC3\xABl \xF0\x9F\x98\x80\nW=1\nH=\xC3\xA9t\xC3\xA9\n");
        row("new section", "Son", "Actif", "true",
            "[\xC3\x89t\xC3\xA9]\nNom=Zo\xC3\xABl \xF0\x9F\x98\x80\nW=1\n[Son]\nActif=true\n");
        row("same value is no edit", "\xC9T\xE9", "W", "1", QByteArray());
    }

    // Units that are no text stay as they were.
    const QByteArray odd = QByteArray("\xFF\xFE") + Units("[A]\r\nK=", LittleEndian) + LoneLow +
                           Units("\r\nL=1\r\n", LittleEndian) + LoneHigh + 'x';
    QTest::newRow("unpaired surrogates and a last odd byte kept")
        << odd << QByteArray("A") << QByteArray("L") << QByteArray("2")
        << QByteArray(odd).replace(Units("L=1", LittleEndian), Units("L=2", LittleEndian));
    QTest::newRow("a value of an unpaired surrogate replaced")
        << odd << QByteArray("A") << QByteArray("K") << QByteArray("0")
        << QByteArray(odd).replace(Units("K=", LittleEndian) + LoneLow, Units("K=0", LittleEndian));
    QTest::newRow("mark alone: the first section, in UTF-16")
        << QByteArray("\xFF\xFE") << QByteArray("Viewport") << QByteArray("Width")
        << QByteArray("800") << Utf16File("[Viewport]\r\nWidth=800\r\n", LittleEndian);
    QTest::newRow("big-endian mark alone")
        << QByteArray("\xFE\xFF") << QByteArray("A") << QByteArray("K") << QByteArray("1")
        << Utf16File("[A]\r\nK=1\r\n", BigEndian);
    QTest::newRow("single-byte file edited as before")
        << QByteArray("[A]\nK=1\n") << QByteArray("A") << QByteArray("K") << QByteArray("\xE9")
        << QByteArray("[A]\nK=\xE9\n");
}

void tst_ProfileEncoding::editsSpliceUnits() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);

    const std::optional<platform::ProfileEdit> edit = platform::PlanProfileFileEdit(
        StdBytes(file), StdBytes(section), StdBytes(key), StdBytes(value));
    QCOMPARE(edit.has_value(), !expected.isNull());
    if (edit) {
        QCOMPARE(Applied(file, *edit), expected);
    }
}

// The 14 entries of a Launch, saved through the file function into fixtures recorded from a
// Windows-compatible implementation. The file must equal the original with exactly those
// entries edited, worked out here on the text as Qt decodes it: same mark, byte order and line
// ends, every other unit untouched, new keys and values in the file's encoding.
void tst_ProfileEncoding::launchChangesOnlyItsEntries_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<ProfileEncoding>("encoding");

    const QString folder = TestDataDir() + "/ini-compat/";
    QTest::newRow("UTF-16 little-endian, CRLF") << folder + "26_utf16le_crlf.ini" << LittleEndian;
    QTest::newRow("UTF-16 little-endian, LF") << folder + "27_utf16le_lf.ini" << LittleEndian;
    QTest::newRow("UTF-16 big-endian, CRLF") << folder + "28_utf16be_crlf.ini" << BigEndian;
}

void tst_ProfileEncoding::launchChangesOnlyItsEntries() {
    QFETCH(QString, fixture);
    QFETCH(ProfileEncoding, encoding);

    const QByteArray original = ReadBytes(fixture);
    QVERIFY(original.startsWith(Mark(encoding)));
    QStringDecoder decoder(encoding == BigEndian ? QStringConverter::Utf16BE
                                                 : QStringConverter::Utf16LE,
                           QStringConverter::Flag::Stateless);
    std::string text = StdBytes(QString(decoder.decode(original.mid(2))).toUtf8());
    QVERIFY(!decoder.hasError());
    for (const Entry& entry : LaunchEntries) {
        const QByteArray value = QString::fromLatin1(entry.value).toUtf8();
        if (const std::optional<platform::ProfileEdit> edit =
                platform::PlanProfileEdit(text, entry.section, entry.key, StdBytes(value))) {
            text = StdBytes(Applied(Bytes(text), *edit));
        }
    }
    const QByteArray expected = Utf16File(Bytes(text), encoding);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(scratch.writeSettings(original));
    for (const Entry& entry : LaunchEntries) {
        QVERIFY2(platform::WritePrivateProfileStringA(entry.section, entry.key, entry.value,
                                                      SettingsPath),
                 entry.key);
    }
    const QByteArray saved = ReadBytes(SettingsFile);
    QCOMPARE(saved, expected);

    QStringDecoder check(encoding == BigEndian ? QStringConverter::Utf16BE
                                               : QStringConverter::Utf16LE,
                         QStringConverter::Flag::Stateless);
    check.decode(saved.mid(2));
    QVERIFY(!check.hasError());
    for (const Entry& entry : LaunchEntries) {
        QCOMPARE(Read(entry.section, entry.key), QByteArray(entry.value).trimmed());
    }
    QCOMPARE(Read("Engine", "PlayerName"), QByteArray("Ren\xE9") + 'e');
    QCOMPARE(Read("Engine", "Symbol"), QByteArray("O"));
}

// What the first write makes of a file that holds no entry yet.
void tst_ProfileEncoding::newFiles_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QByteArray>("after");

    const QByteArray entry("[Viewport]\r\nWidth=\xE9\r\n");
    QTest::newRow("FF FE alone stays UTF-16")
        << QByteArray("\xFF\xFE")
        << QByteArray("\xFF\xFE") + Units("[Viewport]\r\nWidth=\xC3\xA9\r\n", LittleEndian);
    QTest::newRow("FE FF alone stays UTF-16")
        << QByteArray("\xFE\xFF")
        << QByteArray("\xFE\xFF") + Units("[Viewport]\r\nWidth=\xC3\xA9\r\n", BigEndian);
    QTest::newRow("empty file: single-byte text") << QByteArray("") << entry;
    QTest::newRow("missing file: single-byte text") << QByteArray() << entry;
    const QByteArray noMark = Units("[Viewport]\r\nWidth=1\r\n", LittleEndian);
    // Its NUL bytes are ordinary bytes, and its first line ends with a lone CR.
    QTest::newRow("UTF-16 without a mark: single-byte text")
        << noMark
        << Applied(noMark,
                   *platform::PlanProfileEdit(StdBytes(noMark), "Viewport", "Width", "\xE9"));
}

void tst_ProfileEncoding::newFiles() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    EngineFolder scratch;
    QVERIFY(scratch.isValid());
    if (before.isNull()) {
        QVERIFY(QDir().mkpath(SettingsFolder));
    } else {
        QVERIFY(scratch.writeSettings(before));
    }
    QVERIFY(platform::WritePrivateProfileStringA("Viewport", "Width", "\xE9", SettingsPath));
    QCOMPARE(ReadBytes(SettingsFile), after);
    QCOMPARE(Read("Viewport", "Width"), QByteArray("\xE9"));
}

// A save's edits planned at once on a file in any encoding, against PlanProfileFileEdit one edit
// after the other: the same bytes, lone surrogates and a last odd byte kept where they are, and
// the same edit refused for making the file too large.
void tst_ProfileEncoding::filePlanAsSingleEdits_data() {
    QTest::addColumn<QByteArray>("file");

    const QByteArray text("[Viewport]\r\nWidth=1\r\nName=" + QByteArray("\xC3\xA9") +
                          "\r\n[Audio]\r\nVolume=2");
    for (const ProfileEncoding encoding : {LittleEndian, BigEndian}) {
        const QByteArray file = Utf16File(text, encoding);
        const char* order = encoding == BigEndian ? "big-endian" : "little-endian";
        QTest::newRow(
            QByteArray(order).append(", some of the launcher's entries there").constData())
            << file;
        QTest::newRow(QByteArray(order).append(", lone surrogates, last odd byte").constData())
            << Mark(encoding) + Units("[Viewport]\r\nName=", encoding) + LoneHigh +
                   Units("\r\nKey", encoding) + LoneLow + Units("=1\r\n[Audio]", encoding) + "\x41";
    }
    QTest::newRow("single-byte") << text;
}

void tst_ProfileEncoding::filePlanAsSingleEdits() {
    QFETCH(QByteArray, file);
    const std::string original = StdBytes(file);
    // Larger than the file with the first half of the edits, smaller than with all of them.
    std::string half = original;
    std::size_t edited = 0;
    for (const Entry& entry : LaunchEntries) {
        if (const std::optional<platform::ProfileEdit> edit =
                platform::PlanProfileFileEdit(half, entry.section, entry.key, entry.value)) {
            half = StdBytes(Applied(Bytes(half), *edit));
        }
        if (++edited == std::size(LaunchEntries) / 2)
            break;
    }
    for (const std::size_t limit : {std::size_t{64} << 20, half.size() + 1}) {
        std::string oneByOne = original;
        platform::ProfileFileEditPlan plan(original);
        for (const Entry& entry : LaunchEntries) {
            const std::optional<platform::ProfileEdit> edit =
                platform::PlanProfileFileEdit(oneByOne, entry.section, entry.key, entry.value);
            const bool fits =
                edit && oneByOne.size() - edit->removed + edit->inserted.size() <= limit;
            if (fits)
                oneByOne = StdBytes(Applied(Bytes(oneByOne), *edit));
            QCOMPARE(plan.set(entry.section, entry.key, entry.value, limit),
                     !edit  ? platform::ProfileEditPlan::Outcome::Unchanged
                     : fits ? platform::ProfileEditPlan::Outcome::Planned
                            : platform::ProfileEditPlan::Outcome::Refused);
            QCOMPARE(plan.size(), oneByOne.size());
        }
        QCOMPARE(Bytes(plan.spliced().whole()), Bytes(oneByOne));
        QVERIFY(oneByOne != original);
    }
}

QTEST_GUILESS_MAIN(tst_ProfileEncoding)
#include "tst_profileencoding.moc"
