// SPDX-License-Identifier: MIT
// Starting the engine from the command line of the engine's settings file: detached, without a
// shell, without leaking descriptors and without leaving a zombie. How the line is read:
// tst_windowscommandline.cpp.

#include "EngineFolder.h"
#include "TestAccounts.h"

#include "core/process/ProcessStart.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(Strings)

namespace {

// True when the calling process has no child at all, running or zombie.
bool HasNoChildren() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

QString Describe(const Strings& strings) {
    QStringList quoted;
    for (const std::string& s : strings) {
        quoted << QStringLiteral("<%1>").arg(QString::fromStdString(s));
    }
    return quoted.join(QLatin1Char(' '));
}

// The recorder's output, by the first word of each line; "arg" lines are collected in order.
struct Record {
    Strings args;
    QMap<QByteArray, QByteArray> values;
};

Record ReadRecord(const QString& path) {
    Record record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return record;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "arg") {
            record.args.push_back(value.toStdString());
        } else if (!key.isEmpty()) {
            record.values.insert(key, value);
        }
    }
    return record;
}

// Sets an environment variable for the life of the guard and puts the old value back.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvGuard() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

class tst_ProcessStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startProcessPassesArgumentsEnvironmentAndNothingElse_data();
    void startProcessPassesArgumentsEnvironmentAndNothingElse();
    void startProcessReturnsWhileTheProgramRuns();
    void startProcessReportsFailure_data();
    void startProcessReportsFailure();
    void startOwnFolderProgramOnly_data();
    void startOwnFolderProgramOnly();
    void startOwnFolderProgramWhileALinkOnTheWaySwaps_data();
    void startOwnFolderProgramWhileALinkOnTheWaySwaps();

private:
    void makeFile(const QString& relativePath, const QByteArray& content,
                  QFile::Permissions permissions) {
        QVERIFY(testsupport::MakeFile(root_->filePath(relativePath), content, permissions));
    }
    void copyRecorder(const QString& relativePath, QFile::Permissions permissions);
    QString outputPath(const QString& name) const { return root_->filePath(name); }

    std::unique_ptr<testsupport::EngineFolder> root_;
    QByteArray previousPath_;
};

constexpr QFile::Permissions kExecutable = testsupport::Executable;
constexpr QFile::Permissions kReadable = testsupport::Readable;

void tst_ProcessStart::copyRecorder(const QString& relativePath, QFile::Permissions permissions) {
    QFile recorder(QStringLiteral(RECORDER_PATH));
    QVERIFY2(recorder.open(QIODevice::ReadOnly), RECORDER_PATH);
    makeFile(relativePath, recorder.readAll(), permissions);
}

// The fake installation every test runs in, with the recorder in place of the engine; the
// current directory is its root, as it is the installation folder for the launcher.
void tst_ProcessStart::initTestCase() {
    // players (4300): a group the user shares with alice; the user's own group has no one else.
    QVERIFY2(
        testsupport::WriteTestAccounts({QStringLiteral("alice:x:4242:4242:::/nonexistent:/bin/sh")},
                                       {QStringLiteral("players:x:4300:alice")}),
        "the tests' accounts are not in use: run it through ctest");
    root_ = std::make_unique<testsupport::EngineFolder>();
    QVERIFY(root_->isValid());
    copyRecorder(QStringLiteral("Data/System/Quillmere.exe"), kExecutable);
    copyRecorder(QStringLiteral("Data/My Engine/Quillmere.exe"), kExecutable);
    copyRecorder(QStringLiteral("Data/Locked/Quillmere.exe"), kReadable);
    makeFile(QStringLiteral("Data/System/Notes.exe"), "not a program\n", kExecutable);
    makeFile(QStringLiteral("Local.exe"), {}, kExecutable);

    // A folder on PATH; "nowhere" does not exist and the empty entry must not matter.
    makeFile(QStringLiteral("bin/quilltool"), {}, kExecutable);
    previousPath_ = qgetenv("PATH");
    qputenv("PATH", (root_->filePath(QStringLiteral("nowhere")) + QStringLiteral("::") +
                     root_->filePath(QStringLiteral("bin")))
                        .toLocal8Bit());
}

void tst_ProcessStart::cleanupTestCase() {
    root_.reset();
    qputenv("PATH", previousPath_);
}

void tst_ProcessStart::startProcessPassesArgumentsEnvironmentAndNothingElse_data() {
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

void tst_ProcessStart::startProcessPassesArgumentsEnvironmentAndNothingElse() {
    QFETCH(QString, commandLine);
    QFETCH(Strings, argv);

    const QString output = outputPath(QStringLiteral("record-%1.txt")
                                          .arg(QTest::currentDataTag())
                                          .replace(QLatin1Char(' '), QLatin1Char('-')));
    QFile::remove(output);
    const QByteArray probe = "a value; $(touch pwned) *";
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));
    EnvGuard probeVariable("RECORDER_PROBE", probe);

    // A descriptor the launcher holds without close-on-exec, as Qt programs may.
    // F_DUPFD keeps it above 2 even when the test runs with stdin closed.
    const int devNull = ::open("/dev/null", O_RDONLY);
    QVERIFY(devNull >= 0);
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
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t usr1;
    sigset_t previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    const bool started = platform::StartProcess(commandLine.toStdString());
    const int startError = errno;

    sigset_t maskAfter;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, &maskAfter);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::close(leaky);
    ::close(leakyHigh);

    QVERIFY2(started, std::strerror(startError));
    QVERIFY2(sigismember(&maskAfter, SIGUSR1) && !sigismember(&maskAfter, SIGUSR2),
             "the caller's signal mask was changed");
    QVERIFY(HasNoChildren());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 5000);

    const Record record = ReadRecord(output);
    QVERIFY2(record.args == argv,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(Describe(record.args), Describe(argv))));
    QCOMPARE(record.values.value("cwd"), QFile::encodeName(QDir(root_->path()).canonicalPath()));
    QCOMPARE(record.values.value("probe"), probe);
    for (const QByteArray& fd : record.values.value("fds").split(' ')) {
        QVERIFY2(fd.toInt() < 3, "fds " + record.values.value("fds"));
    }
    QCOMPARE(record.values.value("sigpipe"), QByteArray("default"));
    QCOMPARE(record.values.value("sigusr1"), QByteArray("unblocked"));
    QCOMPARE(record.values.value("session"), QByteArray("leader"));
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    QVERIFY(HasNoChildren());
}

void tst_ProcessStart::startProcessReturnsWhileTheProgramRuns() {
    const QString output = outputPath(QStringLiteral("record-held.txt"));
    const QString release = outputPath(QStringLiteral("release"));
    QFile::remove(output);
    QFile::remove(release);
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));
    EnvGuard releaseVariable("RECORDER_RELEASE", QFile::encodeName(release));

    // The recorder waits for the release file before it writes and exits, so its output
    // existing here would mean StartProcess waited for it (the recorder gives up after 5 s).
    QVERIFY(platform::StartProcess(R"(Data\System\Quillmere.exe held)"));
    QVERIFY(!QFile::exists(output));
    QVERIFY(HasNoChildren());

    QFile releaseFile(release);
    QVERIFY(releaseFile.open(QIODevice::WriteOnly));
    releaseFile.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 5000);
    QCOMPARE(ReadRecord(output).args, (Strings{R"(Data\System\Quillmere.exe)", "held"}));
}

void tst_ProcessStart::startProcessReportsFailure_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("error");

    QTest::newRow("missing file") << R"(Data\System\Missing.exe)" << ENOENT;
    QTest::newRow("folder") << R"(Data\System)" << EISDIR;
    QTest::newRow("no execute permission") << R"(Data\Locked\Quillmere.exe -window)" << EACCES;
    QTest::newRow("text file without #!") << R"(Data\System\Notes.exe)" << ENOEXEC;
    QTest::newRow("shell command glued to the program")
        << R"(Data\System\Quillmere.exe;touch pwned)" << ENOENT;
}

void tst_ProcessStart::startProcessReportsFailure() {
    QFETCH(QString, commandLine);
    QFETCH(int, error);
    const QString output = outputPath(QStringLiteral("record-failure.txt"));
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));

    errno = 0;
    QVERIFY(!platform::StartProcess(commandLine.toStdString()));
    QCOMPARE(errno, error);
    QVERIFY(HasNoChildren());
    QVERIFY(!QFile::exists(output));
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

// A command line from a settings file others could have changed starts only a program named by a
// path within the current folder that nobody else could have put there; the rest is refused,
// with the reason, and nothing runs.
void tst_ProcessStart::startOwnFolderProgramOnly_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("error");       // 0: started
    QTest::addColumn<int>("cause");       // of the refusal, for EPERM
    QTest::addColumn<QString>("refused"); // the refused file, relative to the folder

    using Cause = platform::Exposure::Cause;
    QTest::newRow("the engine's own program")
        << R"(Data\System\Quillmere.exe -window)" << 0 << 0 << QString();
    QTest::newRow("bare name in the folder, found there first")
        << "Local.exe" << ENOEXEC << 0 << QString();
    QTest::newRow("bare name found on PATH")
        << "quilltool" << EPERM << int(Cause::NotRelative) << "bin/quilltool";
    QTest::newRow("absolute path, even inside the folder")
        << "ABSOLUTE/Data/System/Quillmere.exe" << EPERM << int(Cause::NotRelative)
        << "Data/System/Quillmere.exe";
    QTest::newRow("program a group of two may change")
        << R"(Data\Shared\Run.exe)" << EPERM << int(Cause::GroupWritable) << "Data/Shared/Run.exe";
    QTest::newRow("program only its owner's own group may change")
        << R"(Data\Own\Run.exe)" << ENOEXEC << 0 << QString();
    QTest::newRow("missing program") << R"(Data\System\Missing.exe)" << ENOENT << 0 << QString();
}

void tst_ProcessStart::startOwnFolderProgramOnly() {
    QFETCH(QString, commandLine);
    QFETCH(int, error);
    QFETCH(int, cause);
    QFETCH(QString, refused);
    const QString folder = QFileInfo(root_->path()).canonicalFilePath();
    commandLine.replace(QLatin1String("ABSOLUTE"), folder);
    makeFile(QStringLiteral("Data/Shared/Run.exe"), {}, kExecutable | QFile::WriteGroup);
    makeFile(QStringLiteral("Data/Own/Run.exe"), {}, kExecutable | QFile::WriteGroup);
    if (::geteuid() != 0 &&
        QTest::currentDataTag() == QByteArray("program a group of two may change"))
        QSKIP("giving a file to another group needs root");
    if (::geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(root_->filePath(QStringLiteral("Data/Shared/Run.exe"))),
                         static_cast<uid_t>(-1), 4300),
                 0);
    const QString output = outputPath(QStringLiteral("record-own-folder.txt"));
    QFile::remove(output);
    EnvGuard outputVariable("RECORDER_OUTPUT", QFile::encodeName(output));

    platform::Exposure refusal;
    errno = 0;
    const bool started = platform::StartProcess(commandLine.toStdString(),
                                                platform::ProgramTrust::OwnFolder, &refusal);
    QCOMPARE(started, error == 0);
    if (error == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 10000);
        return;
    }
    QCOMPARE(errno, error);
    QCOMPARE(QString::fromStdString(refusal.path),
             refused.isEmpty() ? QString() : folder + QLatin1Char('/') + refused);
    if (error == EPERM)
        QCOMPARE(int(refusal.cause), cause);
    // An absolute path is refused as one, even where it leads into the folder.
    QCOMPARE(refusal.inside, commandLine.startsWith(folder));
    QVERIFY(HasNoChildren());
    QVERIFY(!QFile::exists(output));
}

// Bob keeps turning a link on the program's way between the engine's folder and a folder of his
// own (one everyone may write, which the trust check refuses), as fast as he can, while the
// program is started again and again. What runs is what was judged: the engine, or nothing;
// never Bob's program, not even when the link turns between the check and the start.
void tst_ProcessStart::startOwnFolderProgramWhileALinkOnTheWaySwaps_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("link");   // the link Bob turns, relative to the folder
    QTest::addColumn<QString>("engine"); // where it leads in turn: the engine's folder...
    QTest::addColumn<QString>("bobs");   // ... and Bob's, each holding a Run.exe

    // The link is a folder on the way, or the program's own name.
    QTest::newRow("a folder on the way") << R"(Race\Via\Run.exe)"
                                         << "Race/Via"
                                         << "../Data/RaceEngine"
                                         << "../Bob";
    QTest::newRow("the program's name") << R"(Race\Run.exe)"
                                        << "Race/Run.exe"
                                        << "../Data/RaceEngine/Run.exe"
                                        << "../Bob/Run.exe";
}

void tst_ProcessStart::startOwnFolderProgramWhileALinkOnTheWaySwaps() {
    QFETCH(QString, commandLine);
    QFETCH(QString, link);
    QFETCH(QString, engine);
    QFETCH(QString, bobs);
    const QString bobRan = outputPath(QStringLiteral("bob-ran"));
    const QString engineRan = outputPath(QStringLiteral("engine-ran"));
    QFile::remove(bobRan);
    QFile::remove(engineRan);
    makeFile(QStringLiteral("Data/RaceEngine/Run.exe"),
             "#!/bin/sh\necho >> '" + QFile::encodeName(engineRan) + "'\n", kExecutable);
    makeFile(QStringLiteral("Bob/Run.exe"),
             "#!/bin/sh\necho >> '" + QFile::encodeName(bobRan) + "'\n", kExecutable);
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("Race")));
    const QByteArray bobFolder = QFile::encodeName(root_->filePath(QStringLiteral("Bob")));
    QCOMPARE(::chmod(bobFolder.constData(), 0777), 0);
    const QByteArray linkPath = QFile::encodeName(link);
    const QByteArray turning = linkPath + ".new";
    const QByteArray targets[2] = {QFile::encodeName(engine), QFile::encodeName(bobs)};
    ::unlink(linkPath.constData());
    QCOMPARE(::symlink(targets[0].constData(), linkPath.constData()), 0);

    std::atomic<bool> stop{false};
    std::thread bob([&] {
        for (unsigned turn = 1; !stop.load(std::memory_order_relaxed); ++turn) {
            ::unlink(turning.constData());
            if (::symlink(targets[turn % 2].constData(), turning.constData()) == 0)
                ::rename(turning.constData(), linkPath.constData());
        }
    });
    constexpr int Attempts = 200;
    int started = 0;
    int refused = 0;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        platform::Exposure refusal;
        if (platform::StartProcess(commandLine.toStdString(), platform::ProgramTrust::OwnFolder,
                                   &refusal))
            ++started;
        else if (errno == EPERM)
            ++refused;
    }
    stop = true;
    bob.join();

    // Every program started has left its line within a moment (a script's shell may still have
    // to open it, so the link stays until then).
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::ReadBytes(engineRan).size() +
                                  testsupport::ReadBytes(bobRan).size(),
                              started, 10000);
    ::unlink(linkPath.constData());
    ::unlink(turning.constData());
    QVERIFY2(!QFile::exists(bobRan),
             qPrintable(QStringLiteral("Bob's program ran %1 times in %2 starts")
                            .arg(testsupport::ReadBytes(bobRan).size())
                            .arg(Attempts)));
    // Both ways of the link were met: the test saw the race it is about.
    QVERIFY2(started > 0 && refused > 0,
             qPrintable(QStringLiteral("%1 started, %2 refused").arg(started).arg(refused)));
    QCOMPARE(started + refused, Attempts);
    QVERIFY(HasNoChildren());
}

QTEST_GUILESS_MAIN(tst_ProcessStart)
#include "tst_processstart.moc"
