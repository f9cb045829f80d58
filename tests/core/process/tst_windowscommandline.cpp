// SPDX-License-Identifier: MIT
// The command line of the engine's settings file as Windows reads it: splitting its arguments the
// way Windows programs do, and finding the program it names the way Windows does.

#include "EngineFolder.h"

#include "core/process/WindowsCommandLine.h"

#include "fuzz/reference/WindowsCommandLine.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <memory>

using Strings = std::vector<std::string>;
// QTest can carry a type of its own in a data column only if the metatype system knows it. This
// registration is what lets addColumn and QFETCH work with Strings, and it has to stand at global
// scope.
Q_DECLARE_METATYPE(Strings)

namespace {

// Puts angle brackets around the strings so that empty ones and blanks inside them show in a
// failure message: {"a b", ""} becomes <a b> <>.
QString Describe(const Strings& strings) {
    QStringList quoted;
    for (const std::string& s : strings) {
        quoted << QStringLiteral("<%1>").arg(QString::fromStdString(s));
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace

// Table-driven checks in four layers: splitting arguments alone, splitting a line with its program
// name, splitting once the lookup has fixed where the name ends, and the lookup itself on real
// files. QTest runs initTestCase first and cleanupTestCase last, and pairs a test with its table
// by the _data suffix, so the two must be renamed together. The splitting tests work on text
// alone; resolveCommandLine depends on the files and the PATH that initTestCase sets up, so a
// change to that tree can change what its rows mean.
class tst_WindowsCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void splitWindowsArguments_data();
    void splitWindowsArguments();
    void splitWindowsCommandLine_data();
    void splitWindowsCommandLine();
    void splitResolvedCommandLine_data();
    void splitResolvedCommandLine();
    void resolveCommandLine_data();
    void resolveCommandLine();

private:
    // Creates a file below the fake installation, so root_ must be set first. A failing QVERIFY
    // returns from this helper only, not from its caller, but it still marks initTestCase as
    // failed, and QTest then runs none of the tests.
    void makeFile(const QString& relativePath, const QByteArray& content,
                  QFile::Permissions permissions) {
        QVERIFY(testsupport::MakeFile(root_->filePath(relativePath), content, permissions));
    }

    // Lives from initTestCase to cleanupTestCase; resolveCommandLine also needs it to turn "@"
    // into an absolute path.
    std::unique_ptr<testsupport::EngineFolder> root_;
    // PATH as it was before initTestCase replaced it, kept as raw bytes so that it goes back
    // without a change of encoding.
    QByteArray previousPath_;
};

constexpr QFile::Permissions kExecutable = testsupport::Executable;
constexpr QFile::Permissions kReadable = testsupport::Readable;

// The fake installation the lookups run in; the current directory is its root, as it is the
// installation folder for the launcher.
void tst_WindowsCommandLine::initTestCase() {
    root_ = std::make_unique<testsupport::EngineFolder>();
    QVERIFY(root_->isValid());
    makeFile(QStringLiteral("Data/System/Quillmere.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/My Engine/Quillmere.exe"), {}, kExecutable);

    // Viewer has no file without an extension, so finding it proves that .exe was added. Plain
    // exists in both forms, which shows the form tried first.
    makeFile(QStringLiteral("Data/Tools/Viewer.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Tools/Plain"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Tools/Plain.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Tools/Viewer.cfg"), {}, kReadable);
    // Only the name with .exe exists. Looking for Setup.v2 must fail, which would not show if no
    // such neighbour were here.
    makeFile(QStringLiteral("Data/Tools/Setup.v2.exe"), {}, kExecutable);
    // The file My and the folder My Engine share a start, so an unquoted line is ambiguous at the
    // blank. Data/Ext repeats this with My.exe, where the shorter name matches only after .exe is
    // added.
    makeFile(QStringLiteral("Data/Prefix/My"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Prefix/My Engine/Run.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Ext/My.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Ext/My Engine/Run.exe"), {}, kExecutable);
    // A folder whose name is the first word of its neighbour "Dir Two": the lookup must not stop
    // at it.
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("Data/Dir")));
    makeFile(QStringLiteral("Data/Dir Two/Run.exe"), {}, kExecutable);
    // Also present in bin below, so the path that comes back tells whether the current directory
    // or PATH was asked first.
    makeFile(QStringLiteral("Local.exe"), {}, kExecutable);

    // Folders on PATH; "nowhere" does not exist and the empty entry must not matter.
    makeFile(QStringLiteral("bin/quilltool"), {}, kExecutable);
    makeFile(QStringLiteral("bin/QuillPath.exe"), {}, kExecutable);
    makeFile(QStringLiteral("bin/Local.exe"), {}, kExecutable);
    // Reachable only by joining Tools\Helper.exe to a PATH folder, as the root has no Tools folder
    // of its own.
    makeFile(QStringLiteral("bin/Tools/Helper.exe"), {}, kExecutable);

    // Must be read before the next statement overwrites it.
    previousPath_ = qgetenv("PATH");
    // Gives <root>/nowhere::<root>/bin. The two colons in a row make the empty entry, and bin
    // comes last, so a lookup that gave up at either earlier entry would miss it.
    qputenv("PATH", (root_->filePath(QStringLiteral("nowhere")) + QStringLiteral("::") +
                     root_->filePath(QStringLiteral("bin")))
                        .toLocal8Bit());
}

void tst_WindowsCommandLine::cleanupTestCase() {
    root_.reset();
    qputenv("PATH", previousPath_);
}

// The values streamed into a row must follow the order and types of the columns. Plain string
// literals are accepted for QString columns.
void tst_WindowsCommandLine::splitWindowsArguments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Strings>("expected");

    QTest::newRow("empty") << "" << Strings{};
    // Separators alone start no argument, so the list is empty rather than holding one empty
    // string.
    QTest::newRow("blanks only") << " \t  " << Strings{};
    QTest::newRow("blanks and tabs separate") << "  a b\t\tc  " << Strings{"a", "b", "c"};
    QTest::newRow("quotes group and vanish") << R"("a b" c)" << Strings{"a b", "c"};
    // A quote only switches grouping on or off and does not end an argument: a, then "b c", then d
    // run together as <ab cd>.
    QTest::newRow("quoted parts join their neighbours")
        << R"(a"b c"d "e f"g)" << Strings{"ab cd", "e fg"};
    // A pair of quotes starts an argument even with nothing in it, also at the very end of the
    // text.
    QTest::newRow("empty quotes give an empty argument")
        << R"(a "" b "")" << Strings{"a", "", "b", ""};
    QTest::newRow("unclosed quote runs to the end") << R"(a "b c)" << Strings{"a", "b c"};
    // Backslashes count as escapes only when a quote follows the run. Here they are followed by a
    // letter, a blank or the end, so they stay as they are, doubled ones included.
    QTest::newRow("backslashes without a quote are literal")
        << R"(C:\dir\ a\\b \\server\share\)"
        << Strings{R"(C:\dir\)", R"(a\\b)", R"(\\server\share\)"};
    // The rule for this and the next rows: 2n backslashes before a quote give n, and the quote
    // groups; 2n+1 give n and a literal quote. With one backslash the quote opens nothing, so the
    // blank still separates <a"b> from <c>.
    QTest::newRow("one backslash escapes the quote") << R"(a\"b c)" << Strings{R"(a"b)", "c"};
    QTest::newRow("two backslashes, then the quote groups") << R"(a\\"b c")" << Strings{R"(a\b c)"};
    QTest::newRow("three backslashes give one and a quote")
        << R"(a\\\"b c)" << Strings{R"(a\"b)", "c"};
    QTest::newRow("four backslashes give two, then the quote groups")
        << R"(a\\\\"b c")" << Strings{R"(a\\b c)"};
    QTest::newRow("escaped quote inside quotes")
        << R"("a \"b\" c" d)" << Strings{R"(a "b" c)", "d"};
    // The folder's last backslash is doubled so that the quote after it still closes; a single one
    // would make that quote literal and pull "next" into the argument.
    QTest::newRow("quoted folder ending in a backslash")
        << R"("C:\my dir\\" next)" << Strings{R"(C:\my dir\)", "next"};
    // The current runtime: "" inside quotes is a literal quote and the quoted part goes on, so
    // the blank after it still groups (runtimes before 2008 would give <a"b> <c>).
    QTest::newRow("doubled quote inside quotes") << R"("a""b c")" << Strings{R"(a"b c)"};
    // The first quote opens, the middle two give one literal quote, and the fourth closes.
    QTest::newRow("four quotes give one") << R"("""")" << Strings{R"(")"};
    // Outside quotes the first quote opens and the second closes at once, as the character after
    // it is b and not another quote.
    QTest::newRow("doubled quote outside quotes is an empty group") << R"(a""b)" << Strings{"ab"};
    // The first quote opens, the next two are a literal quote inside the group, and the group is
    // never closed, so the blank stays in the argument.
    QTest::newRow("three quotes open, quote, stay open") << R"(a"""b c)" << Strings{R"(a"b c)"};
}

void tst_WindowsCommandLine::splitWindowsArguments() {
    QFETCH(QString, text);
    QFETCH(Strings, expected);
    const Strings actual = platform::SplitWindowsArguments(text.toStdString());
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(actual), Describe(expected))));
}

// The whole line, argv[0] included, from both the launcher's code and the plain reading of the
// runtime's rules that the fuzz target compares it with.
void tst_WindowsCommandLine::splitWindowsCommandLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Strings>("expected");

    // These examples hold arguments only. A plain program name goes in front because the first
    // word of a line is read by other rules than the rest.
    for (const reference::DocumentedExample& example : reference::DocumentedExamples()) {
        Strings argv{"prog"};
        argv.insert(argv.end(), example.argv.begin(), example.argv.end());
        QTest::addRow("documented: %s", example.arguments)
            << QStringLiteral("prog ") + QString::fromLatin1(example.arguments) << argv;
    }

    // A line has a program name even when empty, so one empty string comes back, where splitting
    // bare arguments gives an empty list.
    QTest::newRow("empty line") << "" << Strings{""};
    // Leading blanks are not skipped before the program name: the blank at position 0 ends a name
    // of length zero.
    QTest::newRow("blank first gives an empty program name") << " a b" << Strings{"", "a", "b"};
    QTest::newRow("tab ends the program name") << "prog\targ" << Strings{"prog", "arg"};
    QTest::newRow("blank in a folder ends the program name")
        << R"(Data\My Engine\Quillmere.exe -w)"
        << Strings{R"(Data\My)", R"(Engine\Quillmere.exe)", "-w"};
    QTest::newRow("text after the closing quote belongs to the program name")
        << R"("Data\System\Probe.exe"x y)" << Strings{R"(Data\System\Probe.exex)", "y"};
    // Quoting switches on and off twice within one name: the blanks in "My Engine" and "x y" are
    // kept, and only the one after z ends it.
    QTest::newRow("quoted part inside the program name")
        << R"(Data\"My Engine"\Run.exe"x y"z w)" << Strings{R"(Data\My Engine\Run.exex yz)", "w"};
    QTest::newRow("no escape before a quote in the program name")
        << R"("C:\my dir\\" x)" << Strings{R"(C:\my dir\\)", "x"};
    // The backslash is kept and the quote still opens a group, so the blank after b belongs to the
    // name. As an argument, a\"b would hold a literal quote and end there.
    QTest::newRow("backslash quote opens quoting in the program name")
        << R"(a\"b c" d)" << Strings{R"(a\b c)", "d"};
    // The quotes just toggle: open, a, close, open, b, close. Inside an argument the middle pair
    // would give a literal quote, a"b.
    QTest::newRow("doubled quote in the program name is no literal quote")
        << R"("a""b" c)" << Strings{"ab", "c"};
    QTest::newRow("unclosed quote runs the program name to the end")
        << R"("Data\My Engine\Quillmere.exe -window)"
        << Strings{R"(Data\My Engine\Quillmere.exe -window)"};
    QTest::newRow("empty quotes are an empty program name") << R"("" x)" << Strings{"", "x"};
}

void tst_WindowsCommandLine::splitWindowsCommandLine() {
    QFETCH(QString, text);
    QFETCH(Strings, expected);
    const Strings actual = platform::SplitWindowsCommandLine(text.toStdString());
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(actual), Describe(expected))));
    // The same row must hold for the reference reading, which is reached only if the launcher's
    // code passed. The variable may share the namespace's name because lookup before :: ignores
    // variables.
    const Strings reference = reference::SplitCommandLine(text.toStdString());
    QVERIFY2(reference == expected, qPrintable(QStringLiteral("reference got %1, expected %2")
                                                   .arg(Describe(reference), Describe(expected))));
}

// The argv a started program receives once the lookup found it by `name`, the start of the line;
// checked against the reference reading as well.
void tst_WindowsCommandLine::splitResolvedCommandLine_data() {
    // What argv[0] becomes depends on the line and the name. If the line has no quote at its start
    // and the name holds a blank or tab, argv[0] is the name exactly as written; otherwise the
    // usual program name rule decides, and it may end elsewhere than the name does.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Strings>("expected");

    for (const reference::ResolvedExample& example : reference::ResolvedExamples()) {
        QTest::addRow("module name: %s", example.line)
            << QString::fromLatin1(example.line) << QString::fromLatin1(example.name)
            << example.argv;
    }

    // The blanks and the tab after the name add no empty argument.
    QTest::newRow("blank in the name, trailing blanks")
        << "Data\\My Engine\\Run.exe \t "
        << R"(Data\My Engine\Run.exe)" << Strings{R"(Data\My Engine\Run.exe)"};
    // What follows the name is read by the argument rules: "a b"x joins to <a bx>, and \" gives a
    // literal quote.
    QTest::newRow("blank in the name, arguments with quotes")
        << R"(Data\My Engine\Run.exe "a b"x \"c)"
        << R"(Data\My Engine\Run.exe)" << Strings{R"(Data\My Engine\Run.exe)", "a bx", R"("c)"};
    // As written: the quote is no quoting here, though the C runtime would drop it.
    QTest::newRow("blank in the name, quote in the name")
        << R"(Data\"My Engine\Run.exe -x)"
        << R"(Data\"My Engine\Run.exe)" << Strings{R"(Data\"My Engine\Run.exe)", "-x"};
    QTest::newRow("tab in the name") << "My\tTool.exe x"
                                     << "My\tTool.exe" << Strings{"My\tTool.exe", "x"};
    // Taken whole, the name keeps its leading blank. Splitting the line without a known name would
    // give an empty argv[0] here.
    QTest::newRow("leading blank in the name") << " Run.exe x"
                                               << " Run.exe" << Strings{" Run.exe", "x"};
    // A name without blanks keeps the C runtime's reading, quotes and all.
    QTest::newRow("no blank in the name, quote in the name") << R"(a"b c" d)"
                                                             << R"(a"b)" << Strings{"ab c", "d"};
    // The name ends before the blank, so it holds none itself, and the remainder of the folder
    // path becomes the first argument.
    QTest::newRow("no blank in the name, shorter prefix found")
        << R"(Data\Prefix\My Engine\Run.exe)"
        << R"(Data\Prefix\My)" << Strings{R"(Data\Prefix\My)", R"(Engine\Run.exe)"};
    // A quoted line is read by the C runtime's rule whatever the name covers.
    QTest::newRow("quoted line, text after the closing quote")
        << R"("a.exe"x y)"
        << R"("a.exe"x)" << Strings{"a.exex", "y"};
    QTest::newRow("quoted line, blank inside the quotes")
        << R"("Data\My Engine\Run.exe" -x)"
        << R"("Data\My Engine\Run.exe")" << Strings{R"(Data\My Engine\Run.exe)", "-x"};
}

void tst_WindowsCommandLine::splitResolvedCommandLine() {
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(Strings, expected);
    // Guards the table: the length taken below means something only if the name really is the
    // start of the line.
    QVERIFY(line.startsWith(name));
    const std::string text = line.toStdString();
    // Measured on the UTF-8 text that is passed on, not on the QString: an é is one unit there but
    // two bytes here, so line.size() arithmetic would cut in the wrong place.
    const std::size_t nameLength = name.toStdString().size();

    const Strings actual = platform::SplitResolvedCommandLine(text, nameLength);
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(actual), Describe(expected))));
    const Strings reference = reference::SplitResolvedCommandLine(text, nameLength);
    QVERIFY2(reference == expected, qPrintable(QStringLiteral("reference got %1, expected %2")
                                                   .arg(Describe(reference), Describe(expected))));
}

// programPath is the file as found, with forward slashes, the case on disk and any added .exe.
// programText is the program as argv[0] gives it, without grouping quotes. Rows that find nothing
// leave the remaining columns empty, and the test does not compare them.
void tst_WindowsCommandLine::resolveCommandLine_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("found");
    // "@" at the start stands for the fake installation's absolute path.
    QTest::addColumn<QString>("programPath");
    QTest::addColumn<QString>("programText");
    QTest::addColumn<Strings>("arguments");

    QTest::newRow("module name alone")
        << R"(Data\System\Quillmere.exe)" << true << "Data/System/Quillmere.exe"
        << R"(Data\System\Quillmere.exe)" << Strings{};
    QTest::newRow("arguments after the program")
        << "Data\\System\\Quillmere.exe -window\t\"two words\"  " << true
        << "Data/System/Quillmere.exe"
        << R"(Data\System\Quillmere.exe)" << Strings{"-window", "two words"};
    // The file is found across the blank, and the name it was found by is argv[0] whole.
    QTest::newRow("blank in a folder, unquoted")
        << R"(Data\My Engine\Quillmere.exe)" << true << "Data/My Engine/Quillmere.exe"
        << R"(Data\My Engine\Quillmere.exe)" << Strings{};
    // Neither Data\My nor Data\My.exe exists, so the lookup goes on past the first blank and stops
    // at the prefix ending in Quillmere.exe. The rest is split as arguments.
    QTest::newRow("blank in a folder, unquoted, with arguments")
        << R"(Data\My Engine\Quillmere.exe -w "x y")" << true << "Data/My Engine/Quillmere.exe"
        << R"(Data\My Engine\Quillmere.exe)" << Strings{"-w", "x y"};
    // The added .exe appears in the path only; argv[0] stays as the line wrote it.
    QTest::newRow("blank in a folder, unquoted, .exe added")
        << R"(Data\My Engine\Quillmere -x)" << true << "Data/My Engine/Quillmere.exe"
        << R"(Data\My Engine\Quillmere)" << Strings{"-x"};
    QTest::newRow("blank in a folder, quoted")
        << R"("Data\My Engine\Quillmere.exe" -window a\"b)" << true
        << "Data/My Engine/Quillmere.exe"
        << R"(Data\My Engine\Quillmere.exe)" << Strings{"-window", R"(a"b)"};
    // The file is the quoted text; argv[0] goes on to the next blank.
    QTest::newRow("text after the closing quote: found by the quoted part, kept in argv[0]")
        << R"("Data\System\Quillmere.exe"x y)" << true << "Data/System/Quillmere.exe"
        << R"(Data\System\Quillmere.exex)" << Strings{"y"};
    // Without a closing quote the name runs to the end, so the file looked for is "Quillmere.exe
    // -window", which does not exist. There is no second try with a shorter prefix.
    QTest::newRow("quoted program without closing quote")
        << R"("Data\My Engine\Quillmere.exe -window)" << false << ""
        << "" << Strings{};
    QTest::newRow("quoted program without closing quote, whole line")
        << R"("Data\My Engine\Quillmere.exe)" << true << "Data/My Engine/Quillmere.exe"
        << R"(Data\My Engine\Quillmere.exe)" << Strings{};
    QTest::newRow(".exe added") << R"(Data\Tools\Viewer -x)" << true << "Data/Tools/Viewer.exe"
                                << R"(Data\Tools\Viewer)" << Strings{"-x"};
    QTest::newRow(".exe added, quoted")
        << R"("Data\My Engine\Quillmere")" << true << "Data/My Engine/Quillmere.exe"
        << R"(Data\My Engine\Quillmere)" << Strings{};
    QTest::newRow("name as written before .exe")
        << R"(Data\Tools\Plain)" << true << "Data/Tools/Plain"
        << R"(Data\Tools\Plain)" << Strings{};
    // This file was made with kReadable, not kExecutable, and is still found.
    QTest::newRow("no .exe after another extension")
        << R"(Data\Tools\Viewer.cfg)" << true << "Data/Tools/Viewer.cfg"
        << R"(Data\Tools\Viewer.cfg)" << Strings{};
    // Setup.v2.exe exists, but .v2 already counts as an extension, so nothing is added.
    QTest::newRow("no .exe after an extension that is missing")
        << R"(Data\Tools\Setup.v2)" << false << ""
        << "" << Strings{};
    // Only a dot in the last part of the path counts as an extension. The path also comes back
    // with its ".." in place, not simplified.
    QTest::newRow("dot in a folder name still gets .exe")
        << R"(Data\..\Data\Tools\Viewer)" << true << "Data/../Data/Tools/Viewer.exe"
        << R"(Data\..\Data\Tools\Viewer)" << Strings{};
    // Prefixes are tried left to right: a file named like the first part of a folder wins.
    QTest::newRow("shorter prefix that is a file wins")
        << R"(Data\Prefix\My Engine\Run.exe -x)" << true << "Data/Prefix/My"
        << R"(Data\Prefix\My)" << Strings{R"(Engine\Run.exe)", "-x"};
    // The .exe form of a shorter prefix is tried before a longer prefix: Data\Ext\My.exe beats
    // Data\Ext\My Engine\Run.exe, though both exist.
    QTest::newRow("shorter prefix with .exe wins")
        << R"(Data\Ext\My Engine\Run.exe)" << true << "Data/Ext/My.exe"
        << R"(Data\Ext\My)" << Strings{R"(Engine\Run.exe)"};
    QTest::newRow("quotes keep the shorter prefix out")
        << R"("Data\Prefix\My Engine\Run.exe" -x)" << true << "Data/Prefix/My Engine/Run.exe"
        << R"(Data\Prefix\My Engine\Run.exe)" << Strings{"-x"};
    QTest::newRow("prefix naming a folder is passed over")
        << R"(Data\Dir Two\Run.exe)" << true << "Data/Dir Two/Run.exe"
        << R"(Data\Dir Two\Run.exe)" << Strings{};
    QTest::newRow("folder is not a program") << R"(Data\Dir)" << false << ""
                                             << "" << Strings{};
    // The file without the backslash exists, so the lookup must not strip it to make a match.
    QTest::newRow("trailing backslash is not a program")
        << R"(Data\System\Quillmere.exe\)" << false << ""
        << "" << Strings{};
    // The path takes the case found on disk, while argv[0] keeps the case of the line.
    QTest::newRow("case differs from the installation")
        << R"(data\system\quillmere.exe -window)" << true << "Data/System/Quillmere.exe"
        << R"(data\system\quillmere.exe)" << Strings{"-window"};
    QTest::newRow("forward slashes")
        << "Data/System/Quillmere.exe" << true << "Data/System/Quillmere.exe"
        << "Data/System/Quillmere.exe" << Strings{};
    QTest::newRow("missing program") << R"(Data\System\Missing.exe -window)" << false << ""
                                     << "" << Strings{};
    QTest::newRow("empty line") << "" << false << ""
                                << "" << Strings{};
    QTest::newRow("blanks only") << "   " << false << ""
                                 << "" << Strings{};
    // The empty quotes are the program name, so the lookup fails there instead of moving on to the
    // existing file after them.
    QTest::newRow("empty quotes") << R"("" Data\System\Quillmere.exe)" << false << ""
                                  << "" << Strings{};
    QTest::newRow("bare name in the current directory before PATH")
        << "Local.exe" << true << "Local.exe"
        << "Local.exe" << Strings{};
    QTest::newRow("bare name on PATH") << "quilltool --list" << true << "@/bin/quilltool"
                                       << "quilltool" << Strings{"--list"};
    QTest::newRow("bare name on PATH, .exe added")
        << "\"QuillPath\" a" << true << "@/bin/QuillPath.exe"
        << "QuillPath" << Strings{"a"};
    // bin/Tools/Helper.exe would match if PATH were searched for names with a folder part.
    QTest::newRow("name with a folder is not looked for on PATH")
        << R"(Tools\Helper.exe)" << false << ""
        << "" << Strings{};
}

void tst_WindowsCommandLine::resolveCommandLine() {
    QFETCH(QString, commandLine);
    QFETCH(bool, found);
    QFETCH(QString, programPath);
    QFETCH(QString, programText);
    QFETCH(Strings, arguments);
    // Swaps the one-character marker for the real root: "@/bin/quilltool" becomes the root's path
    // followed by /bin/quilltool.
    if (programPath.startsWith(QLatin1Char('@'))) {
        programPath.replace(0, 1, root_->path());
    }

    const std::optional<platform::ResolvedCommandLine> resolved =
        platform::ResolveCommandLine(commandLine.toStdString());
    // Compared before anything else, as a failure returns here and the code below dereferences the
    // result.
    QCOMPARE(resolved.has_value(), found);
    if (!found) {
        return;
    }
    QCOMPARE(QString::fromStdString(resolved->programPath), programPath);
    QCOMPARE(QString::fromStdString(resolved->programText), programText);
    // The arguments leave out the program name, which programText has already covered.
    QVERIFY2(resolved->arguments == arguments,
             qPrintable(QStringLiteral("got %1, expected %2")
                            .arg(Describe(resolved->arguments), Describe(arguments))));
}

// Supplies a main without a GUI application, so the test runs without a display. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_WindowsCommandLine)
#include "tst_windowscommandline.moc"
