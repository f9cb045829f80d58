// SPDX-License-Identifier: MIT
// Who besides the user and root could have changed the settings file, or the program it names:
// owners, mode bits, ACL entries and the folders on the way, sticky ones included. Run as root,
// as in CI, to give files to other users; as another user the cases that need it are skipped.

#include "EngineFolder.h"
#include "TestAccounts.h"

#include "platform/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Cause = platform::Exposure::Cause;

// The groups of the tests' accounts (see initTestCase): players, a group the user shares with
// another account; solo, the user's second group of its own.
const char* const Players = "4300";
const char* const Solo = "4301";
const char* const NoGroup = "4399"; // a group the tests' accounts do not have

// The change that gives a file or folder to one of those groups.
QString ToGroup(const char* group, const QString& path) {
    return QStringLiteral("chown :%1 %2").arg(QLatin1String(group), path);
}

// The scratch engine folder, holding data/stdconfig/engine.ini and Data/System/Engine.exe, every
// folder 0755 and every file 0644 (the program 0755), all the user's.
class SharedFolder : public testsupport::EngineFolder {
public:
    SharedFolder() {
        QVERIFY(isValid());
        QVERIFY(QDir().mkpath(QStringLiteral("data/stdconfig")));
        QVERIFY(QDir().mkpath(QStringLiteral("Data/System")));
        QVERIFY(QDir().mkpath(QStringLiteral("elsewhere")));
        for (const char* file :
             {"data/stdconfig/engine.ini", "Data/System/Engine.exe", "elsewhere/Other.exe"}) {
            QFile made(QString::fromLatin1(file));
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        ::umask(022);
        QCOMPARE(::chmod(".", 0755), 0);
        QCOMPARE(::chmod("Data/System/Engine.exe", 0755), 0);
    }

    QString canonicalPath() const { return QFileInfo(path()).canonicalFilePath(); }
};

// Carries out one change: "chmod MODE PATH", "chown OWNER[:GROUP] PATH", "setfacl ENTRIES PATH" or
// "ln TARGET PATH" (a symbolic link).
bool Change(const QString& change) {
    const QStringList words = change.split(QLatin1Char(' '));
    if (words.size() != 3)
        return false;
    const QByteArray path = QFile::encodeName(words[2]);
    if (words[0] == "chmod")
        return ::chmod(path.constData(), words[1].toUInt(nullptr, 8)) == 0;
    if (words[0] == "chown") {
        const QStringList ids = words[1].split(QLatin1Char(':'));
        return ::lchown(path.constData(),
                        ids[0].isEmpty() ? static_cast<uid_t>(-1) : ids[0].toUInt(),
                        ids.size() > 1 ? ids[1].toUInt() : static_cast<gid_t>(-1)) == 0;
    }
    if (words[0] == "ln")
        return ::symlink(QFile::encodeName(words[1]).constData(), path.constData()) == 0;
    if (words[0] == "setfacl")
        return QProcess::execute(QStringLiteral("setfacl"),
                                 {QStringLiteral("-m"), words[1], words[2]}) == 0;
    return false;
}

QString CauseName(Cause cause) {
    switch (cause) {
    case Cause::Owner:
        return QStringLiteral("owner");
    case Cause::GroupWritable:
        return QStringLiteral("group");
    case Cause::OthersWritable:
        return QStringLiteral("others");
    case Cause::AclWritable:
        return QStringLiteral("acl");
    case Cause::Outside:
        return QStringLiteral("outside");
    case Cause::NotAFile:
        return QStringLiteral("not a file");
    case Cause::NotRelative:
        return QStringLiteral("not relative");
    }
    return QString();
}

} // namespace

class tst_FileTrust : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsFile_data();
    void settingsFile();
    void program_data();
    void program();

private:
    void addColumns();
    void check(const std::optional<platform::Exposure>& exposure, const QString& expectedPath);
};

// The accounts: the user, with a group of its own; alice (4242), with hers; players, the user's
// and alice's; solo, the user's alone, as a member rather than by its account's own group.
void tst_FileTrust::initTestCase() {
    const QString user = QStringLiteral("tester%1").arg(::geteuid());
    QVERIFY2(testsupport::WriteTestAccounts(
                 {QStringLiteral("alice:x:4242:4242:::/nonexistent:/bin/sh")},
                 {QStringLiteral("alice:x:4242:"), QStringLiteral("players:x:4300:alice,") + user,
                  QStringLiteral("solo:x:4301:") + user}),
             "the tests' accounts are not in use: run it through ctest");
}

void tst_FileTrust::addColumns() {
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<QString>("cause"); // empty when nobody else could have changed it
    QTest::addColumn<QString>("at");    // the file or folder that exposes it, relative
    QTest::addColumn<QString>("acl");   // the ACL entry named, for "acl"
}

void tst_FileTrust::check(const std::optional<platform::Exposure>& exposure,
                          const QString& expectedPath) {
    QFETCH(QString, cause);
    QFETCH(QString, acl);
    if (cause.isEmpty()) {
        QVERIFY2(!exposure, qPrintable(exposure ? CauseName(exposure->cause) + QLatin1Char(' ') +
                                                      QString::fromStdString(exposure->path)
                                                : QString()));
        return;
    }
    QVERIFY(exposure);
    QCOMPARE(CauseName(exposure->cause), cause);
    QCOMPARE(QString::fromStdString(exposure->path), expectedPath);
    if (exposure->cause == platform::Exposure::Cause::AclWritable) {
        const QString entry =
            (exposure->aclEntry == platform::Exposure::AclEntry::User ? QStringLiteral("user:")
                                                                      : QStringLiteral("group:")) +
            QString::number(exposure->aclId);
        QCOMPARE(entry, acl);
    } else {
        QCOMPARE(QString(), acl);
    }
}

void tst_FileTrust::settingsFile_data() {
    addColumns();
    const QString file = QStringLiteral("data/stdconfig/engine.ini");
    const QString folder = QStringLiteral("data/stdconfig");
    auto row = [](const char* name, const QStringList& changes, bool needsRoot, const char* cause,
                  const QString& at, const char* acl = "") {
        QTest::newRow(name) << changes << needsRoot << cause << at << acl;
    };
    row("a player's own folder", {}, false, "", "");
    row("file of another user", {"chown 4242 " + file}, true, "owner", file);
    // A group-writable file is shared only when its group has a member besides its owner.
    row("file writable by its owner's own group", {"chmod 664 " + file}, false, "", "");
    row("file writable by a group the owner alone is in",
        {ToGroup(Solo, file), "chmod 664 " + file}, true, "", "");
    row("file writable by a group of two", {ToGroup(Players, file), "chmod 664 " + file}, true,
        "group", file);
    row("file writable by a group nobody is in", {ToGroup(NoGroup, file), "chmod 664 " + file},
        true, "group", file);
    row("file writable by everyone", {"chmod 646 " + file}, false, "others", file);
    row("file writable by a user of its ACL", {"setfacl u:4242:rw " + file}, false, "acl", file,
        "user:4242");
    row("file writable by a group of its ACL", {"setfacl g:4242:rw " + file}, false, "acl", file,
        "group:4242");
    row("file writable by its owner's own group, and by everyone through its ACL",
        {"chmod 664 " + file, "setfacl u:0:rw,o::rw " + file}, false, "others", file);
    row("ACL entry held back by the mask", {"setfacl u:4242:rw,m::r " + file}, false, "", "");
    row("ACL that only reads", {"setfacl u:4242:r " + file}, false, "", "");
    row("folder writable by its owner's own group", {"chmod 775 " + folder}, false, "", "");
    row("folder writable by a group of two", {ToGroup(Players, folder), "chmod 775 " + folder},
        true, "group", folder);
    row("engine folder writable by everyone", {"chmod 777 ."}, false, "others", "");
    row("folder of another user", {"chown 4242 data"}, true, "owner", "data");
    // In a sticky folder others may not remove or rename what is not theirs.
    row("sticky shared folder, the user's file", {"chmod 3775 " + folder}, false, "", "");
    row("sticky shared folder, another's file", {"chmod 3775 " + folder, "chown 4242 " + file},
        true, "owner", file);
    row("sticky shared folder, file writable by the group",
        {ToGroup(Players, folder), "chmod 3775 " + folder, ToGroup(Players, file),
         "chmod 664 " + file},
        true, "group", file);
    row("a link of the user's own to a private file",
        {"ln ../../elsewhere/Other.exe data/stdconfig/engine.ini"}, false, "", "");
}

void tst_FileTrust::settingsFile() {
    QFETCH(QStringList, changes);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("giving files to another user needs root");
    QFETCH(QString, at);
    SharedFolder engine;
    if (QTest::currentDataTag() == QByteArray("a link of the user's own to a private file"))
        QVERIFY(QFile::remove(QStringLiteral("data/stdconfig/engine.ini")));
    for (const QString& change : changes)
        QVERIFY2(Change(change), qPrintable(change));
    check(platform::ProfileFileExposure("data\\stdconfig\\engine.ini"),
          at.isEmpty() ? engine.canonicalPath() : engine.canonicalPath() + '/' + at);
}

void tst_FileTrust::program_data() {
    addColumns();
    QTest::addColumn<QString>("program"); // OUTSIDE: a program in a folder of its own
    const QString program = QStringLiteral("Data/System/Engine.exe");
    auto row = [](const char* name, const QStringList& changes, bool needsRoot, const char* cause,
                  const QString& at, const QString& path) {
        QTest::newRow(name) << changes << needsRoot << cause << at << QString() << path;
    };
    row("the engine's own program", {}, false, "", "", program);
    row("through the user's link inside the folder", {"ln Engine.exe Data/System/Link.exe"}, false,
        "", "", "Data/System/Link.exe");
    row("through a link to another program inside",
        {"ln ../../elsewhere/Other.exe Data/System/In.exe"}, false, "", "", "Data/System/In.exe");
    row("program of another user", {"chown 4242 " + program}, true, "owner", program, program);
    row("program writable by its owner's own group", {"chmod 775 " + program}, false, "", "",
        program);
    row("program writable by a group of two", {ToGroup(Players, program), "chmod 775 " + program},
        true, "group", program, program);
    row("folder writable by a group of two",
        {ToGroup(Players, "Data/System"), "chmod 775 Data/System"}, true, "group", "Data/System",
        program);
    // A sticky folder keeps nobody from putting a program of their own in it.
    row("sticky folder writable by everyone", {"chmod 1777 Data"}, false, "others", "Data",
        program);
    row("outside the folder", {}, false, "outside", "OUTSIDE", "OUTSIDE");
    row("through a link leading out of the folder", {"ln OUTSIDE Data/System/Out.exe"}, false,
        "outside", "OUTSIDE", "Data/System/Out.exe");
    row("a folder", {}, false, "not a file", "Data/System", "Data/System");
}

void tst_FileTrust::program() {
    QFETCH(QStringList, changes);
    QFETCH(bool, needsRoot);
    QFETCH(QString, at);
    QFETCH(QString, program);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("giving files to another user needs root");
    SharedFolder engine;
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QFile outside(elsewhere.filePath(QStringLiteral("x.exe")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    const QString outsidePath = QFileInfo(outside).canonicalFilePath();
    for (QString change : changes)
        QVERIFY2(Change(change.replace(QLatin1String("OUTSIDE"), outsidePath)), qPrintable(change));
    program.replace(QLatin1String("OUTSIDE"), outsidePath);
    check(platform::ProgramExposure(program.toStdString(), "."),
          at == "OUTSIDE" ? outsidePath
          : at.isEmpty()  ? engine.canonicalPath()
                          : engine.canonicalPath() + '/' + at);
}

QTEST_GUILESS_MAIN(tst_FileTrust)
#include "tst_filetrust.moc"
