// SPDX-License-Identifier: MIT
// Starting the engine from the command line of the engine's settings file: finding the program
// the way Windows does, splitting its arguments the way Windows programs do, and starting it
// detached, without a shell, without leaking descriptors and without leaving a zombie.

#include "platform/ProcessStart.h"
#include "platform/WindowsCommandLine.h"

#include "fuzz/reference/WindowsCommandLine.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using Strings = std::vector<std::string>;
// Lets QTest::addColumn and QFETCH carry a Strings value through QVariant. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Strings)

namespace {

// True when the calling process has no child at all, running or zombie.
bool HasNoChildren() {
    int status = 0;
    // waitpid gives 0 for a child still running and a pid for a zombie, so both make this false;
    // only -1 with ECHILD means no child. A zombie found here is reaped by the call, so asking
    // again may give another answer.
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// The angle brackets make empty arguments and blanks visible in a failure message: {"a b", ""}
// prints as <a b> <>.
QString Describe(const Strings& strings) {
    QStringList quoted;
    for (const std::string& s : strings) {
        quoted << QStringLiteral("<%1>").arg(QString::fromStdString(s));
    }
    return quoted.join(QLatin1Char(' '));
}

// The recorder's output, by the first word of each line; "arg" lines are collected in order.
struct Record {
    // A vector, because order, repeats and empty arguments all count in the comparison with the
    // expected argv.
    Strings args;
    // A key that occurs twice keeps its last value.
    QMap<QByteArray, QByteArray> values;
};

// A file that can't be opened gives an empty record, so the caller's comparison reports the
// failure.
Record ReadRecord(const QString& path) {
    Record record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return record;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Cut at the first blank only, so "arg two words" yields the one argument "two words". A
        // line without a blank is all key, which makes a bare "arg" an empty argument.
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "arg") {
            record.args.push_back(value.toStdString());
        } else if (!key.isEmpty()) {
            // The newline at the end of the file leaves an empty last piece after the split; the
            // check for an empty key drops it.
            record.values.insert(key, value);
        }
    }
    return record;
}

// Sets an environment variable for the life of the guard and puts the old value back.
class EnvGuard {
public:
    // The initialisers run before the body, so the old value is read before qputenv replaces it.
    EnvGuard(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvGuard() {
        // An unset variable and one set to an empty value differ for a started program, so the
        // unset case is restored by unsetting.
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

// Qt Test runs initTestCase once before the other slots and cleanupTestCase after them, and pairs
// each test with the _data slot of the same name. The tests share one folder tree, the process's
// current directory and its PATH, so files a test writes there stay for the tests after it unless
// removed.
class ProcessStartTest : public QObject {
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

    void startProcessPassesArgumentsEnvironmentAndNothingElse_data();
    void startProcessPassesArgumentsEnvironmentAndNothingElse();
    void startProcessReturnsWhileTheProgramRuns();
    void startProcessReportsFailure_data();
    void startProcessReportsFailure();
    void startOwnFolderProgramOnly_data();
    void startOwnFolderProgramOnly();

private:
    void makeFile(const QString& relativePath, const QByteArray& content,
                  QFile::Permissions permissions);
    void copyRecorder(const QString& relativePath, QFile::Permissions permissions);
    QString outputPath(const QString& name) const { return root_.filePath(name); }

    // Removes the tree when the test object is destroyed, by which time cleanupTestCase has left
    // the folder.
    QTemporaryDir root_;
    QString previousDirectory_;
    QByteArray previousPath_;
};

// Mode 0755. Write permission stays with the owner because startOwnFolderProgramOnly expects a
// program its group may write to be refused.
static const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther;
// Mode 0644: the lookup still finds such a file, but it can't be executed.
static const QFile::Permissions kReadable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Creates or overwrites a file below root_, with its folders. A failing QVERIFY here marks the
// test as failed but returns from this helper only, so the caller runs on.
void ProcessStartTest::makeFile(const QString& relativePath, const QByteArray& content,
                                QFile::Permissions permissions) {
    const QString path = root_.filePath(relativePath);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // Closed before anything may start it: Linux refuses to execute a file that is still open for
    // writing (ETXTBSY).
    file.close();
    // Set explicitly, since the mode a new file gets depends on the umask of whoever runs the
    // test.
    QVERIFY(file.setPermissions(permissions));
}

// Puts the recorder program under the name of an engine, so that a started "engine" writes down
// what it received. RECORDER_PATH is a string literal supplied by the build.
void ProcessStartTest::copyRecorder(const QString& relativePath, QFile::Permissions permissions) {
    QFile recorder(QStringLiteral(RECORDER_PATH));
    QVERIFY2(recorder.open(QIODevice::ReadOnly), RECORDER_PATH);
    makeFile(relativePath, recorder.readAll(), permissions);
}

// The fake installation every test runs in; the current directory is its root, as it is the
// installation folder for the launcher.
void ProcessStartTest::initTestCase() {
    QVERIFY(root_.isValid());
    copyRecorder(QStringLiteral("Data/System/Quillmere.exe"), kExecutable);
    copyRecorder(QStringLiteral("Data/My Engine/Quillmere.exe"), kExecutable);
    // The content is a real program, so the missing execute permission is the one reason left for
    // a start to fail.
    copyRecorder(QStringLiteral("Data/Locked/Quillmere.exe"), kReadable);
    // The opposite case: execute permission, but neither a binary header nor "#!", so the system
    // refuses it with ENOEXEC.
    makeFile(QStringLiteral("Data/System/Notes.exe"), "not a program\n", kExecutable);

    // Empty files are enough for the lookup tests, which start nothing. Starting one gives
    // ENOEXEC, which the Local.exe row of startOwnFolderProgramOnly relies on.
    makeFile(QStringLiteral("Data/Tools/Viewer.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Tools/Plain"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Tools/Plain.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Tools/Viewer.cfg"), {}, kReadable);
    // Reachable as Setup.v2 only if .exe were added after another extension, which the lookup must
    // not do.
    makeFile(QStringLiteral("Data/Tools/Setup.v2.exe"), {}, kExecutable);
    // My is a file and My Engine a folder beside it, so the line Data\Prefix\My Engine\Run.exe can
    // be cut at either place.
    makeFile(QStringLiteral("Data/Prefix/My"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Prefix/My Engine/Run.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Ext/My.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Data/Ext/My Engine/Run.exe"), {}, kExecutable);
    // A folder whose name is the first word of "Dir Two": the lookup meets it first and has to
    // pass over it.
    QVERIFY(QDir(root_.path()).mkpath(QStringLiteral("Data/Dir")));
    makeFile(QStringLiteral("Data/Dir Two/Run.exe"), {}, kExecutable);
    makeFile(QStringLiteral("Local.exe"), {}, kExecutable);

    // Folders on PATH; "nowhere" does not exist and the empty entry must not matter.
    makeFile(QStringLiteral("bin/quilltool"), {}, kExecutable);
    makeFile(QStringLiteral("bin/QuillPath.exe"), {}, kExecutable);
    // Same name as the file in the root, to show which of the two places is searched first.
    makeFile(QStringLiteral("bin/Local.exe"), {}, kExecutable);
    // Would be found for Tools\Helper.exe only if a name with a folder were joined to the PATH
    // entries.
    makeFile(QStringLiteral("bin/Tools/Helper.exe"), {}, kExecutable);

    // Saved before the next statement replaces it. The test's PATH holds none of the machine's own
    // folders, so no installed program can answer a lookup.
    previousPath_ = qgetenv("PATH");
    qputenv("PATH", (root_.filePath(QStringLiteral("nowhere")) + QStringLiteral("::") +
                     root_.filePath(QStringLiteral("bin")))
                        .toLocal8Bit());
    // Changed last and kept for the whole run: the relative paths in the rows, the file "pwned"
    // and the recorded working directory all refer to it.
    previousDirectory_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root_.path()));
}

// Leaves the temporary folder before root_ deletes it, and gives the process its own PATH back.
void ProcessStartTest::cleanupTestCase() {
    QDir::setCurrent(previousDirectory_);
    qputenv("PATH", previousPath_);
}

// Arguments without a program name. Before a quote, each pair of backslashes gives one backslash;
// an odd one left over makes the quote literal, otherwise the quote opens or closes a group.
// Backslashes not followed by a quote stay as they are.
void ProcessStartTest::splitWindowsArguments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Strings>("expected");

    QTest::newRow("empty") << "" << Strings{};
    QTest::newRow("blanks only") << " \t  " << Strings{};
    QTest::newRow("blanks and tabs separate") << "  a b\t\tc  " << Strings{"a", "b", "c"};
    QTest::newRow("quotes group and vanish") << R"("a b" c)" << Strings{"a b", "c"};
    QTest::newRow("quoted parts join their neighbours")
        << R"(a"b c"d "e f"g)" << Strings{"ab cd", "e fg"};
    // The splitter has to remember that an argument has begun; testing for collected text would
    // lose both empty ones.
    QTest::newRow("empty quotes give an empty argument")
        << R"(a "" b "")" << Strings{"a", "", "b", ""};
    QTest::newRow("unclosed quote runs to the end") << R"(a "b c)" << Strings{"a", "b c"};
    QTest::newRow("backslashes without a quote are literal")
        << R"(C:\dir\ a\\b \\server\share\)"
        << Strings{R"(C:\dir\)", R"(a\\b)", R"(\\server\share\)"};
    QTest::newRow("one backslash escapes the quote") << R"(a\"b c)" << Strings{R"(a"b)", "c"};
    QTest::newRow("two backslashes, then the quote groups") << R"(a\\"b c")" << Strings{R"(a\b c)"};
    // The first two backslashes give one and the third escapes the quote. No group is open after
    // that, so the blank separates.
    QTest::newRow("three backslashes give one and a quote")
        << R"(a\\\"b c)" << Strings{R"(a\"b)", "c"};
    QTest::newRow("four backslashes give two, then the quote groups")
        << R"(a\\\\"b c")" << Strings{R"(a\\b c)"};
    QTest::newRow("escaped quote inside quotes")
        << R"("a \"b\" c" d)" << Strings{R"(a "b" c)", "d"};
    // The folder's last backslash is doubled to keep the closing quote a quote. With a single one
    // the quote would be literal and the group would run on: C:\my dir" next.
    QTest::newRow("quoted folder ending in a backslash")
        << R"("C:\my dir\\" next)" << Strings{R"(C:\my dir\)", "next"};
    // The current runtime: "" inside quotes is a literal quote and the quoted part goes on, so
    // the blank after it still groups (runtimes before 2008 would give <a"b> <c>).
    QTest::newRow("doubled quote inside quotes") << R"("a""b c")" << Strings{R"(a"b c)"};
    // The first quote opens, the second and third give a literal quote inside the group, and the
    // fourth closes it.
    QTest::newRow("four quotes give one") << R"("""")" << Strings{R"(")"};
    // The second quote is followed by b, not by another quote, so it closes the group that the
    // first one opened.
    QTest::newRow("doubled quote outside quotes is an empty group") << R"(a""b)" << Strings{"ab"};
    QTest::newRow("three quotes open, quote, stay open") << R"(a"""b c)" << Strings{R"(a"b c)"};
}

void ProcessStartTest::splitWindowsArguments() {
    QFETCH(QString, text);
    QFETCH(Strings, expected);
    const Strings actual = platform::SplitWindowsArguments(text.toStdString());
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(actual), Describe(expected))));
}

// The whole line, argv[0] included, from both the launcher's code and the plain reading of the
// runtime's rules that the fuzz target compares it with.
void ProcessStartTest::splitWindowsCommandLine_data() {
    // The program name follows simpler rules than the arguments: a quote just switches grouping on
    // or off and is dropped, a backslash is an ordinary character, and the first blank or tab
    // outside quotes ends the name.
    QTest::addColumn<QString>("text");
    QTest::addColumn<Strings>("expected");

    for (const reference::DocumentedExample& example : reference::DocumentedExamples()) {
        // The documented examples list arguments only, so a plain program name goes in front of
        // both the text and the expected argv.
        Strings argv{"prog"};
        argv.insert(argv.end(), example.argv.begin(), example.argv.end());
        QTest::addRow("documented: %s", example.arguments)
            << QStringLiteral("prog ") + QString::fromLatin1(example.arguments) << argv;
    }

    // There is a program name even here, an empty one, whereas SplitWindowsArguments gives no
    // argument for empty text.
    QTest::newRow("empty line") << "" << Strings{""};
    // Leading blanks are skipped before an argument but not before the program name, which
    // therefore ends at once.
    QTest::newRow("blank first gives an empty program name") << " a b" << Strings{"", "a", "b"};
    QTest::newRow("tab ends the program name") << "prog\targ" << Strings{"prog", "arg"};
    // No file is looked up at this level, so the name is cut at the blank;
    // SplitResolvedCommandLine is what keeps such a name whole.
    QTest::newRow("blank in a folder ends the program name")
        << R"(Data\My Engine\Quillmere.exe -w)"
        << Strings{R"(Data\My)", R"(Engine\Quillmere.exe)", "-w"};
    QTest::newRow("text after the closing quote belongs to the program name")
        << R"("Data\System\Probe.exe"x y)" << Strings{R"(Data\System\Probe.exex)", "y"};
    // The second quoted part holds "x y", and z follows it directly, so the name runs to the blank
    // before w.
    QTest::newRow("quoted part inside the program name")
        << R"(Data\"My Engine"\Run.exe"x y"z w)" << Strings{R"(Data\My Engine\Run.exex yz)", "w"};
    // Both backslashes stay and the quote closes. The same text as an argument gives one
    // backslash, as in "quoted folder ending in a backslash".
    QTest::newRow("no escape before a quote in the program name")
        << R"("C:\my dir\\" x)" << Strings{R"(C:\my dir\\)", "x"};
    QTest::newRow("backslash quote opens quoting in the program name")
        << R"(a\"b c" d)" << Strings{R"(a\b c)", "d"};
    // The quotes open, close, open and close again, leaving ab. By the argument rules the middle
    // pair would be a literal quote.
    QTest::newRow("doubled quote in the program name is no literal quote")
        << R"("a""b" c)" << Strings{"ab", "c"};
    QTest::newRow("unclosed quote runs the program name to the end")
        << R"("Data\My Engine\Quillmere.exe -window)"
        << Strings{R"(Data\My Engine\Quillmere.exe -window)"};
    QTest::newRow("empty quotes are an empty program name") << R"("" x)" << Strings{"", "x"};
}

void ProcessStartTest::splitWindowsCommandLine() {
    QFETCH(QString, text);
    QFETCH(Strings, expected);
    const Strings actual = platform::SplitWindowsCommandLine(text.toStdString());
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(actual), Describe(expected))));
    // Holding the reference to the same table shows where a fault lies: a wrong row fails for both
    // readings, a wrong splitter for one.
    const Strings reference = reference::SplitCommandLine(text.toStdString());
    QVERIFY2(reference == expected, qPrintable(QStringLiteral("reference got %1, expected %2")
                                                   .arg(Describe(reference), Describe(expected))));
}

// The argv a started program receives once the lookup found it by `name`, the start of the line;
// checked against the reference reading as well.
void ProcessStartTest::splitResolvedCommandLine_data() {
    QTest::addColumn<QString>("line");
    // How much of the line the lookup matched. If the line doesn't begin with a quote and this
    // part holds a blank or tab, it becomes argv[0] whole and the argument rules apply to the
    // rest; otherwise the C runtime's rule decides where argv[0] ends.
    QTest::addColumn<QString>("name");
    QTest::addColumn<Strings>("expected");

    for (const reference::ResolvedExample& example : reference::ResolvedExamples()) {
        QTest::addRow("module name: %s", example.line)
            << QString::fromLatin1(example.line) << QString::fromLatin1(example.name)
            << example.argv;
    }

    // Trailing blanks and tabs must not add an empty argument.
    QTest::newRow("blank in the name, trailing blanks")
        << "Data\\My Engine\\Run.exe \t "
        << R"(Data\My Engine\Run.exe)" << Strings{R"(Data\My Engine\Run.exe)"};
    // After the name the ordinary argument rules hold: the quoted part joins x to a bx, and the
    // escaped quote stays in "c.
    QTest::newRow("blank in the name, arguments with quotes")
        << R"(Data\My Engine\Run.exe "a b"x \"c)"
        << R"(Data\My Engine\Run.exe)" << Strings{R"(Data\My Engine\Run.exe)", "a bx", R"("c)"};
    // As written: the quote is no quoting here, though the C runtime would drop it.
    QTest::newRow("blank in the name, quote in the name")
        << R"(Data\"My Engine\Run.exe -x)"
        << R"(Data\"My Engine\Run.exe)" << Strings{R"(Data\"My Engine\Run.exe)", "-x"};
    // A tab counts as a blank here; the C runtime's rule would end the name at My.
    QTest::newRow("tab in the name") << "My\tTool.exe x"
                                     << "My\tTool.exe" << Strings{"My\tTool.exe", "x"};
    QTest::newRow("leading blank in the name") << " Run.exe x"
                                               << " Run.exe" << Strings{" Run.exe", "x"};
    // A name without blanks keeps the C runtime's reading, quotes and all.
    QTest::newRow("no blank in the name, quote in the name") << R"(a"b c" d)"
                                                             << R"(a"b)" << Strings{"ab c", "d"};
    // The matched part has no blank, so the runtime's rule applies and cuts at the same place; the
    // rest of the folder name becomes an argument.
    QTest::newRow("no blank in the name, shorter prefix found")
        << R"(Data\Prefix\My Engine\Run.exe)"
        << R"(Data\Prefix\My)" << Strings{R"(Data\Prefix\My)", R"(Engine\Run.exe)"};
    // A quoted line is read by the C runtime's rule whatever the name covers.
    QTest::newRow("quoted line, text after the closing quote")
        << R"("a.exe"x y)"
        << R"("a.exe"x)" << Strings{"a.exex", "y"};
    // The matched length includes both quotes, while argv[0] comes without them.
    QTest::newRow("quoted line, blank inside the quotes")
        << R"("Data\My Engine\Run.exe" -x)"
        << R"("Data\My Engine\Run.exe")" << Strings{R"(Data\My Engine\Run.exe)", "-x"};
}

void ProcessStartTest::splitResolvedCommandLine() {
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(Strings, expected);
    // Only a length is passed on, so a name that isn't the literal start of the line would make
    // the row test something else.
    QVERIFY(line.startsWith(name));
    const std::string text = line.toStdString();
    // Counted in UTF-8 bytes of the std::string, not in QString characters, which would differ for
    // a name outside ASCII.
    const std::size_t nameLength = name.toStdString().size();

    const Strings actual = platform::SplitResolvedCommandLine(text, nameLength);
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(actual), Describe(expected))));
    const Strings reference = reference::SplitResolvedCommandLine(text, nameLength);
    QVERIFY2(reference == expected, qPrintable(QStringLiteral("reference got %1, expected %2")
                                                   .arg(Describe(reference), Describe(expected))));
}

void ProcessStartTest::resolveCommandLine_data() {
    QTest::addColumn<QString>("commandLine");
    // Rows with false leave the remaining columns empty, since the test stops after checking this
    // one.
    QTest::addColumn<bool>("found");
    // "@" at the start stands for the fake installation's absolute path.
    QTest::addColumn<QString>("programPath");
    // The program name as the command line has it, later argv[0]; programPath is the file itself,
    // with slashes and the spelling on disk. An added .exe shows up only in the path.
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
    QTest::newRow("blank in a folder, unquoted, with arguments")
        << R"(Data\My Engine\Quillmere.exe -w "x y")" << true << "Data/My Engine/Quillmere.exe"
        << R"(Data\My Engine\Quillmere.exe)" << Strings{"-w", "x y"};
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
    // Without a closing quote the name runs to the end of the line, so the file sought is
    // "Quillmere.exe -window". The next row drops the argument, and the same rule finds the
    // program.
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
    // Plain.exe exists as well, so this pins the order: the name as written first, then with .exe.
    QTest::newRow("name as written before .exe")
        << R"(Data\Tools\Plain)" << true << "Data/Tools/Plain"
        << R"(Data\Tools\Plain)" << Strings{};
    // The file has no execute permission. The lookup doesn't ask for it; that is left to the
    // start, which reports EACCES.
    QTest::newRow("no .exe after another extension")
        << R"(Data\Tools\Viewer.cfg)" << true << "Data/Tools/Viewer.cfg"
        << R"(Data\Tools\Viewer.cfg)" << Strings{};
    // Setup.v2.exe exists, but .v2 already counts as an extension, so .exe isn't tried.
    QTest::newRow("no .exe after an extension that is missing")
        << R"(Data\Tools\Setup.v2)" << false << ""
        << "" << Strings{};
    // Only the last component decides whether there is an extension, and ".." is kept in the path
    // rather than resolved.
    QTest::newRow("dot in a folder name still gets .exe")
        << R"(Data\..\Data\Tools\Viewer)" << true << "Data/../Data/Tools/Viewer.exe"
        << R"(Data\..\Data\Tools\Viewer)" << Strings{};
    // Prefixes are tried left to right: a file named like the first part of a folder wins.
    QTest::newRow("shorter prefix that is a file wins")
        << R"(Data\Prefix\My Engine\Run.exe -x)" << true << "Data/Prefix/My"
        << R"(Data\Prefix\My)" << Strings{R"(Engine\Run.exe)", "-x"};
    // Both forms of a prefix are tried before a longer one: Data\Ext\My is missing, but
    // Data\Ext\My.exe exists and ends the search.
    QTest::newRow("shorter prefix with .exe wins")
        << R"(Data\Ext\My Engine\Run.exe)" << true << "Data/Ext/My.exe"
        << R"(Data\Ext\My)" << Strings{R"(Engine\Run.exe)"};
    QTest::newRow("quotes keep the shorter prefix out")
        << R"("Data\Prefix\My Engine\Run.exe" -x)" << true << "Data/Prefix/My Engine/Run.exe"
        << R"(Data\Prefix\My Engine\Run.exe)" << Strings{"-x"};
    // Data\Dir exists but is a folder, so the search goes on to the next blank or the end of the
    // line.
    QTest::newRow("prefix naming a folder is passed over")
        << R"(Data\Dir Two\Run.exe)" << true << "Data/Dir Two/Run.exe"
        << R"(Data\Dir Two\Run.exe)" << Strings{};
    QTest::newRow("folder is not a program") << R"(Data\Dir)" << false << ""
                                             << "" << Strings{};
    // Mapping the path drops a trailing separator, as the path tests show, so the lookup has to
    // notice it or it would find Quillmere.exe.
    QTest::newRow("trailing backslash is not a program")
        << R"(Data\System\Quillmere.exe\)" << false << ""
        << "" << Strings{};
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
    // The empty name ends the search; the next word must not be taken for the program.
    QTest::newRow("empty quotes") << R"("" Data\System\Quillmere.exe)" << false << ""
                                  << "" << Strings{};
    // bin/Local.exe is on PATH too. The relative result shows that the current directory came
    // first.
    QTest::newRow("bare name in the current directory before PATH")
        << "Local.exe" << true << "Local.exe"
        << "Local.exe" << Strings{};
    QTest::newRow("bare name on PATH") << "quilltool --list" << true << "@/bin/quilltool"
                                       << "quilltool" << Strings{"--list"};
    QTest::newRow("bare name on PATH, .exe added")
        << "\"QuillPath\" a" << true << "@/bin/QuillPath.exe"
        << "QuillPath" << Strings{"a"};
    QTest::newRow("name with a folder is not looked for on PATH")
        << R"(Tools\Helper.exe)" << false << ""
        << "" << Strings{};
}

void ProcessStartTest::resolveCommandLine() {
    QFETCH(QString, commandLine);
    QFETCH(bool, found);
    QFETCH(QString, programPath);
    QFETCH(QString, programText);
    QFETCH(Strings, arguments);
    // Done here because the temporary folder's path isn't a fixed text that a row could hold.
    if (programPath.startsWith(QLatin1Char('@'))) {
        programPath.replace(0, 1, root_.path());
    }

    const std::optional<platform::ResolvedCommandLine> resolved =
        platform::ResolveCommandLine(commandLine.toStdString());
    QCOMPARE(resolved.has_value(), found);
    // Stops here because an empty optional must not be dereferenced below.
    if (!found) {
        return;
    }
    QCOMPARE(QString::fromStdString(resolved->programPath), programPath);
    QCOMPARE(QString::fromStdString(resolved->programText), programText);
    QVERIFY2(resolved->arguments == arguments,
             qPrintable(QStringLiteral("got %1, expected %2")
                            .arg(Describe(resolved->arguments), Describe(arguments))));
}

void ProcessStartTest::startProcessPassesArgumentsEnvironmentAndNothingElse_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<Strings>("argv");

    QTest::newRow("module name alone")
        << R"(Data\System\Quillmere.exe)" << Strings{R"(Data\System\Quillmere.exe)"};
    QTest::newRow("unquoted blank in a folder")
        << R"(Data\My Engine\Quillmere.exe)" << Strings{R"(Data\My Engine\Quillmere.exe)"};
    QTest::newRow("unquoted blank in a folder, arguments")
        << R"(Data\My Engine\Quillmere.exe -window "two words" a\\\"b C:\dir\)"
        << Strings{R"(Data\My Engine\Quillmere.exe)", "-window", "two words", R"(a\"b)",
                   R"(C:\dir\)"};
    // argv[0] keeps the typed name without .exe, although the file started is Quillmere.exe.
    QTest::newRow("unquoted blank in a folder, .exe added")
        << R"(Data\My Engine\Quillmere -x)" << Strings{R"(Data\My Engine\Quillmere)", "-x"};
    QTest::newRow("text after the closing quote")
        << R"("Data\System\Quillmere.exe"x y)" << Strings{R"(Data\System\Quillmere.exex)", "y"};
    QTest::newRow("quoted, other case")
        << R"("data\my engine\quillmere" -x)" << Strings{R"(data\my engine\quillmere)", "-x"};
    // Everything a shell would act on arrives as plain text and nothing else runs.
    QTest::newRow("shell metacharacters")
        << R"(Data\System\Quillmere.exe ; touch pwned && touch pwned | touch pwned $(touch pwned) `touch pwned` > pwned *)"
        << Strings{R"(Data\System\Quillmere.exe)",
                   ";",
                   "touch",
                   "pwned",
                   "&&",
                   "touch",
                   "pwned",
                   "|",
                   "touch",
                   "pwned",
                   "$(touch",
                   "pwned)",
                   "`touch",
                   "pwned`",
                   ">",
                   "pwned",
                   "*"};
}

// Spoils the process state on purpose with inheritable descriptors, an ignored signal and a
// blocked one, starts the recorder, restores that state, and then checks what the recorder saw.
void ProcessStartTest::startProcessPassesArgumentsEnvironmentAndNothingElse() {
    QFETCH(QString, commandLine);
    QFETCH(Strings, argv);

    // One file per row, named after its tag, so a late write by an earlier row's program can't be
    // taken for this one.
    const QString output = outputPath(QStringLiteral("record-%1.txt")
                                          .arg(QTest::currentDataTag())
                                          .replace(QLatin1Char(' '), QLatin1Char('-')));
    QFile::remove(output);
    // Would change, or create the file "pwned", if it passed through a shell on the way.
    const QByteArray probe = "a value; $(touch pwned) *";
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));
    EnvGuard probeVariable("RECORDER_PROBE", probe);

    // A descriptor the launcher holds without close-on-exec, as Qt programs may.
    // F_DUPFD keeps it above 2 even when the test runs with stdin closed.
    const int devNull = ::open("/dev/null", O_RDONLY);
    QVERIFY(devNull >= 0);
    // Duplicates don't take over close-on-exec, so both of these would survive an exec. Number 300
    // is there to catch a start that closes just the first few descriptors.
    const int leaky = ::fcntl(devNull, F_DUPFD, 3);
    const int leakyHigh = ::dup2(devNull, 300);
    ::close(devNull);
    QVERIFY(leaky >= 3);
    QCOMPARE(leakyHigh, 300);
    QCOMPARE(::fcntl(leaky, F_GETFD) & FD_CLOEXEC, 0);

    // What the launcher may have changed and the engine must not inherit.
    struct sigaction ignore;
    struct sigaction previousPipe;
    std::memset(&ignore, 0, sizeof ignore);
    // An ignored signal stays ignored across exec, unlike a handler, which falls back to the
    // default. The start therefore has to reset it for the engine.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t usr1;
    sigset_t previousMask;
    // The signal mask is inherited through fork and exec as well, so a blocked SIGUSR1 would stay
    // blocked in the engine.
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    const bool started = platform::StartProcess(commandLine.toStdString());
    // Copied at once, because the clean-up calls that follow may overwrite errno.
    const int startError = errno;

    // Receives the mask as StartProcess left it, in the same call that puts the old one back.
    sigset_t maskAfter;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, &maskAfter);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::close(leaky);
    ::close(leakyHigh);

    // The checks wait until the process state is restored: a failing one returns from the test and
    // would leave the mask and the ignored SIGPIPE to later rows.
    QVERIFY2(started, std::strerror(startError));
    // One signal that was blocked and one that wasn't, so the check notices a mask left cleared as
    // well as one left filled.
    QVERIFY2(sigismember(&maskAfter, SIGUSR1) && !sigismember(&maskAfter, SIGUSR2),
             "the caller's signal mask was changed");
    // The program may still be running at this point; as a direct child it would be counted, so it
    // has to have another parent already.
    QVERIFY(HasNoChildren());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 5000);

    // Read as soon as the file exists, so the recorder must make it appear complete.
    const Record record = ReadRecord(output);
    QVERIFY2(record.args == argv,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(record.args), Describe(argv))));
    // Canonical, because the system reports a working directory without symbolic links, while the
    // temporary folder may be reached through one.
    QCOMPARE(record.values.value("cwd"), QFile::encodeName(QDir(root_.path()).canonicalPath()));
    QCOMPARE(record.values.value("probe"), probe);
    // Standard input, output and error are the only descriptors the engine may have, so neither
    // duplicate got through.
    for (const QByteArray& fd : record.values.value("fds").split(' ')) {
        QVERIFY2(fd.toInt() < 3, "fds " + record.values.value("fds"));
    }
    QCOMPARE(record.values.value("sigpipe"), QByteArray("default"));
    QCOMPARE(record.values.value("sigusr1"), QByteArray("unblocked"));
    // Leading its own session keeps the engine apart from the launcher's terminal and its signals.
    QCOMPARE(record.values.value("session"), QByteArray("leader"));
    // A relative name is enough: the program runs in the current directory, so a shell's "touch
    // pwned" would create the file here.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    // Asked again once the recorder has written its output, when a program left as a child could
    // have become a zombie.
    QVERIFY(HasNoChildren());
}

void ProcessStartTest::startProcessReturnsWhileTheProgramRuns() {
    const QString output = outputPath(QStringLiteral("record-held.txt"));
    const QString release = outputPath(QStringLiteral("release"));
    QFile::remove(output);
    // A release file left over would let the recorder finish at once and make the check below
    // meaningless.
    QFile::remove(release);
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));
    EnvGuard releaseVariable("RECORDER_RELEASE", QFile::encodeName(release));

    // The recorder waits for the release file before it writes and exits, so its output
    // existing here would mean StartProcess waited for it (the recorder gives up after 5 s).
    QVERIFY(platform::StartProcess(R"(Data\System\Quillmere.exe held)"));
    QVERIFY(!QFile::exists(output));
    QVERIFY(HasNoChildren());

    // The file's existence is the signal; it needs no content.
    QFile releaseFile(release);
    QVERIFY(releaseFile.open(QIODevice::WriteOnly));
    releaseFile.close();
    // Shows that the program outlived the call that started it and still did its work.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 5000);
    QCOMPARE(ReadRecord(output).args, (Strings{R"(Data\System\Quillmere.exe)", "held"}));
}

void ProcessStartTest::startProcessReportsFailure_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("error");

    QTest::newRow("missing file") << R"(Data\System\Missing.exe)" << ENOENT;
    // The lookup passes over folders, so this counts as not found and never reaches an exec that
    // would report EACCES.
    QTest::newRow("folder") << R"(Data\System)" << ENOENT;
    QTest::newRow("no execute permission") << R"(Data\Locked\Quillmere.exe -window)" << EACCES;
    // The error must reach the caller. execvp would answer ENOEXEC by handing the file to a shell.
    QTest::newRow("text file without #!") << R"(Data\System\Notes.exe)" << ENOEXEC;
    // Only blanks separate, so the prefixes tried are "Quillmere.exe;touch" and the whole line,
    // and neither is a file.
    QTest::newRow("shell command glued to the program")
        << R"(Data\System\Quillmere.exe;touch pwned)" << ENOENT;
}

void ProcessStartTest::startProcessReportsFailure() {
    QFETCH(QString, commandLine);
    QFETCH(int, error);
    const QString output = outputPath(QStringLiteral("record-failure.txt"));
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));

    // Cleared so that a value left by an earlier call can't pass for the reported reason.
    errno = 0;
    QVERIFY(!platform::StartProcess(commandLine.toStdString()));
    QCOMPARE(errno, error);
    // A start that fails has to collect any helper process it created, too.
    QVERIFY(HasNoChildren());
    QVERIFY(!QFile::exists(output));
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

// A command line from a settings file others could have changed starts only a program named by a
// path within the current folder that nobody else could have put there; the rest is refused,
// with the reason, and nothing runs.
void ProcessStartTest::startOwnFolderProgramOnly_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("error"); // 0: started
    QTest::addColumn<int>("cause"); // of the refusal, for EPERM
    QTest::addColumn<QString>("refused"); // the refused file, relative to the folder

    using Cause = platform::Exposure::Cause;
    QTest::newRow("the engine's own program")
        << R"(Data\System\Quillmere.exe -window)" << 0 << 0 << QString();
    // ENOEXEC is the system's answer to an empty file, so this row shows that the program passed
    // the folder check and an exec was tried. It also shows that bin/Local.exe wasn't chosen,
    // which would give EPERM.
    QTest::newRow("bare name in the folder, found there first")
        << "Local.exe" << ENOEXEC << 0 << QString();
    // A match on PATH comes back as an absolute path, which this mode refuses wherever it points.
    QTest::newRow("bare name found on PATH")
        << "quilltool" << EPERM << int(Cause::NotRelative) << "bin/quilltool";
    // The same file as in the first row: the way it is named decides, not where it lies.
    QTest::newRow("absolute path, even inside the folder")
        << "ABSOLUTE/Data/System/Quillmere.exe" << EPERM << int(Cause::NotRelative)
        << "Data/System/Quillmere.exe";
    QTest::newRow("program its group may change")
        << R"(Data\Shared\Run.exe)" << EPERM << int(Cause::GroupWritable) << "Data/Shared/Run.exe";
    // Not finding a program is no refusal, so errno is ENOENT and the refusal's path stays empty.
    QTest::newRow("missing program") << R"(Data\System\Missing.exe)" << ENOENT << 0 << QString();
}

void ProcessStartTest::startOwnFolderProgramOnly() {
    QFETCH(QString, commandLine);
    QFETCH(int, error);
    QFETCH(int, cause);
    QFETCH(QString, refused);
    // Refused files are expected under the canonical folder, which differs from root_.path() if
    // the temporary folder is reached through a symbolic link.
    const QString folder = QFileInfo(root_.path()).canonicalFilePath();
    commandLine.replace(QLatin1String("ABSOLUTE"), folder);
    // Differs from the other programs by the group's write permission. It is rewritten for each
    // row, so the rows don't depend on their order.
    makeFile(QStringLiteral("Data/Shared/Run.exe"), {}, kExecutable | QFile::WriteGroup);
    const QString output = outputPath(QStringLiteral("record-own-folder.txt"));
    QFile::remove(output);
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));

    platform::Exposure refusal;
    errno = 0;
    const bool started =
        platform::StartProcess(commandLine.toStdString(), platform::ProgramTrust::OwnFolder,
                               &refusal);
    QCOMPARE(started, error == 0);
    if (error == 0) {
        // Waiting also keeps the program's late output from turning up in the next row, which uses
        // the same file and expects it to be absent.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 10000);
        return;
    }
    QCOMPARE(errno, error);
    QCOMPARE(QString::fromStdString(refusal.path),
             refused.isEmpty() ? QString() : folder + QLatin1Char('/') + refused);
    // The cause says something only after a refusal; for the other errors the row's 0 is just a
    // filler.
    if (error == EPERM)
        QCOMPARE(int(refusal.cause), cause);
    QVERIFY(HasNoChildren());
    QVERIFY(!QFile::exists(output));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(ProcessStartTest)
#include "tst_processstart.moc"
