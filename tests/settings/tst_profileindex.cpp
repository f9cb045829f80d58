// SPDX-License-Identifier: MIT
// The index of a profile text re-implements the lookup for speed, so it must answer every lookup
// exactly as FindProfileValue does: on every fixture file, and on generated texts made of the
// pieces that matter to the parser. Lookups go to one index in turn, since the index parses only
// as far as the lookups so far have needed.

#include "SettingsTestSupport.h"

#include "platform/ProfileText.h"

#include <QDirIterator>
#include <QObject>
#include <QRandomGenerator>
#include <QTest>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace settingstest;
using platform::FindProfileValue;
using platform::ProfileIndex;

namespace {

using Query = std::pair<std::string, std::string>;

QByteArray Show(const std::optional<std::string>& value) {
    return value ? "\"" + Bytes(*value).toPercentEncoding(" =[];#") + "\"" : QByteArray("none");
}

// Asks the index every query in the given order; the first disagreement with FindProfileValue,
// or an empty text when there is none.
QByteArray FirstDisagreement(const std::string& content, const std::vector<Query>& queries) {
    ProfileIndex index(content);
    for (const auto& [section, key] : queries) {
        const std::optional<std::string> expected = FindProfileValue(content, section, key);
        const std::optional<std::string> actual = index.Find(section, key);
        if (actual != expected) {
            return "[" + Bytes(section).toPercentEncoding() + "] " +
                   Bytes(key).toPercentEncoding() + ": index " + Show(actual) + ", expected " +
                   Show(expected);
        }
    }
    return QByteArray();
}

// Every name the text might hold: what stands between brackets or before an '=' on any line,
// as written, in other case and with blanks around, and one name that is nowhere.
std::vector<std::string> NamesIn(const std::string& content) {
    std::set<std::string> names{"", "missing"};
    std::string line;
    for (std::size_t i = 0; i <= content.size(); ++i) {
        if (i < content.size() && content[i] != '\r' && content[i] != '\n') {
            line += content[i];
            continue;
        }
        const std::size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            names.insert(line.substr(open + 1, close - open - 1));
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            names.insert(line.substr(0, equals));
        }
        line.clear();
    }
    std::vector<std::string> result;
    for (const std::string& name : names) {
        result.push_back(name);
        result.push_back(QByteArray::fromStdString(name).toUpper().toStdString());
        result.push_back(" \t" + name + " ");
    }
    return result;
}

} // namespace

class TestProfileIndex : public QObject {
    Q_OBJECT

private slots:
    void agreesOnFixtures_data();
    void agreesOnFixtures();
    void agreesOnGeneratedTexts();
};

void TestProfileIndex::agreesOnFixtures_data() {
    QTest::addColumn<QString>("file");
    QDirIterator it(TestDataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.endsWith(".md") && !file.endsWith(".reads")) {
            QTest::newRow(qPrintable(QDir(TestDataDir()).relativeFilePath(file))) << file;
        }
    }
}

// Every section name found in the file with every key found in it, in file order and in reverse.
void TestProfileIndex::agreesOnFixtures() {
    QFETCH(QString, file);
    const std::string content = StdBytes(ReadBytes(file));
    QVERIFY(!content.empty() || QFileInfo(file).size() == 0);
    const std::vector<std::string> names = NamesIn(content);
    std::vector<Query> queries;
    for (const std::string& section : names) {
        for (const std::string& key : names) {
            queries.emplace_back(section, key);
        }
    }
    QCOMPARE(FirstDisagreement(content, queries), QByteArray());
    std::reverse(queries.begin(), queries.end());
    QCOMPARE(FirstDisagreement(content, queries), QByteArray());
}

// Texts put together at random from line endings, brackets, '=', comment marks, blanks, quotes,
// NUL bytes, a byte-order mark and a few names differing in case, each asked a dozen lookups.
// "costarring" and "liquid" have the same hash in the index, so names that merely share a hash
// must be told apart.
void TestProfileIndex::agreesOnGeneratedTexts() {
    // clang-format off
    static const char* const Pieces[] = {
        "\r\n", "\n", "\r", "[", "]", "=", ";", "#", " ", "\t", "\"", "'", "a", "A", "b", "B",
        "ab", "[a]", "[ A ]\r\n", "[b]\n", "a=1\r\n", "A=2\n", "b = 3\r", " a\t=\"4\"\r\n",
        "costarring=5\r\n", "[Liquid]\r\n"};
    // clang-format on
    static const char* const Names[] = {"",   "a",  "A",  " a ", "b",          "B",
                                        "ab", "a]", "[a", "c",   "costarring", "liquid"};
    constexpr quint32 Seed = 20240611;
    constexpr int Cases = 4000;
    qInfo("seed %u, %d texts", Seed, Cases);
    QRandomGenerator random(Seed);
    const auto pick = [&random](const auto& list) {
        return std::string(list[random.bounded(static_cast<quint32>(std::size(list)))]);
    };
    int found = 0;
    for (int i = 0; i < Cases; ++i) {
        std::string content = random.bounded(8) == 0 ? "\xEF\xBB\xBF" : "";
        const int pieces = static_cast<int>(random.bounded(60));
        for (int p = 0; p < pieces; ++p) {
            content += random.bounded(40) == 0 ? std::string(1, '\0') : pick(Pieces);
        }
        std::vector<Query> queries;
        for (int q = 0; q < 12; ++q) {
            queries.emplace_back(pick(Names), pick(Names));
            found += FindProfileValue(content, queries.back().first, queries.back().second) ? 1 : 0;
        }
        const QByteArray disagreement = FirstDisagreement(content, queries);
        QVERIFY2(disagreement.isEmpty(),
                 qPrintable("text " + Bytes(content).toPercentEncoding() + ": " + disagreement));
    }
    // Not all misses: a fair share of the lookups finds a value.
    qInfo("%d of %d lookups found a value", found, Cases * 12);
    QVERIFY(found > Cases / 4);
}

QTEST_GUILESS_MAIN(TestProfileIndex)
#include "tst_profileindex.moc"
