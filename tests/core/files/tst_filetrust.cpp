// SPDX-License-Identifier: MIT
// Who besides the user and root could have changed the settings file, or the program it names:
// owners, mode bits, ACL entries and the folders on the way, sticky ones included; which group is
// the user's alone; and the writers an NFSv4 ACL names, from its bytes. Run as root, as in CI, to
// give files to other users; as another user the cases that need it are skipped.

#include "EngineFolder.h"
#include "TestAccounts.h"

#include "core/files/FileTrust.h"
#include "core/profile/ProfileFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Cause = platform::Exposure::Cause;

// The groups of the tests' accounts (see initTestCase): players, a group the user shares with
// another account; solo, the user's second group of its own.
const char* const Players = "4300";
const char* const Solo = "4301";
const char* const NoGroup = "4399"; // a group the tests' accounts do not have

// The user's account in the tests' accounts, and its own group as Debian makes it: a
// user-private group of the same name, with its password in gshadow ("x"), where there is none.
const char* const UserName = "qmtester";
QString OwnGroup() {
    return QStringLiteral("qmtester:x:%1:").arg(::getegid());
}

// The accounts: the user, with its own group as given; alice (4242), with hers; players, the
// user's and alice's; solo, which lists the user alone, as a member rather than by its account's
// own group.
bool WriteAccounts(const QString& ownGroup) {
    return testsupport::WriteTestAccounts(
        {QStringLiteral("%1:x:%2:%3:::/nonexistent:/bin/sh")
             .arg(QLatin1String(UserName))
             .arg(::geteuid())
             .arg(::getegid()),
         QStringLiteral("alice:x:4242:4242:::/nonexistent:/bin/sh")},
        {ownGroup, QStringLiteral("alice:x:4242:"),
         QStringLiteral("players:x:4300:alice,") + QLatin1String(UserName),
         QStringLiteral("solo:x:4301:") + QLatin1String(UserName)});
}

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

// The verdict on the program a path relative to the current directory names now, opened along it
// as the start opens it (LinkRule::Trusted).
std::optional<platform::Exposure> ProgramExposure(const std::string& program) {
    const platform::Result<platform::OpenedPath> opened = platform::OpenAlongPath(
        AT_FDCWD, program, platform::PathStyle::Posix, platform::LinkRule::Trusted);
    if (!opened)
        return platform::ProgramRefusal(opened.failure(), program);
    return platform::ProgramExposure(*opened, ".");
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
    void nfs4Acl_data();
    void nfs4Acl();
    void nfs4AclCut_data();
    void nfs4AclCut();

private:
    void addColumns();
    void check(const std::optional<platform::Exposure>& exposure, const QString& expectedPath);
};

void tst_FileTrust::initTestCase() {
    testsupport::UseDefaultUmask();
    QVERIFY2(WriteAccounts(OwnGroup()), "the tests' accounts are not in use: run it through ctest");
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
    QTest::addColumn<QString>("ownGroup"); // the user's own group's line in the accounts
    const QString file = QStringLiteral("data/stdconfig/engine.ini");
    const QString folder = QStringLiteral("data/stdconfig");
    auto row = [](const char* name, const QStringList& changes, bool needsRoot, const char* cause,
                  const QString& at, const char* acl = "") {
        QTest::newRow(name) << changes << needsRoot << cause << at << acl << OwnGroup();
    };
    // The user's own group is its private group only as Debian makes one: with the account's
    // name, and no password that lets newgrp give it to anyone else.
    const QString gid = QString::number(::getegid());
    auto ownGroupRow = [&](const char* name, const QString& ownGroup, const char* cause) {
        QTest::newRow(name) << QStringList{"chmod 664 " + file} << false << cause
                            << (*cause ? file : QString()) << "" << ownGroup;
    };
    ownGroupRow("file writable by its owner's own group, which has a password",
                "qmtester:$6$salt$PLkbLwe5eLbEEtZPXyKHsWzxkpNCtsLgPTrhOgvfUO/:" + gid + ':',
                "group");
    ownGroupRow("file writable by its owner's own group, named otherwise",
                "qmshared:!:" + gid + ':', "group");
    ownGroupRow("file writable by its owner's own group, its password locked",
                "qmtester:!:" + gid + ':', "");
    row("a player's own folder", {}, false, "", "");
    row("file of another user", {"chown 4242 " + file}, true, "owner", file);
    // A group-writable file is shared only when its group has a member besides its owner.
    row("file writable by its owner's own group", {"chmod 664 " + file}, false, "", "");
    // A member taken out of it may still hold it, in a session that began before.
    row("file writable by a group listing its owner alone",
        {ToGroup(Solo, file), "chmod 664 " + file}, true, "group", file);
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
    QFETCH(QString, ownGroup);
    QVERIFY(WriteAccounts(ownGroup));
    SharedFolder engine;
    if (QTest::currentDataTag() == QByteArray("a link of the user's own to a private file"))
        QVERIFY(QFile::remove(QStringLiteral("data/stdconfig/engine.ini")));
    for (const QString& change : changes)
        QVERIFY2(Change(change), qPrintable(change));
    check(platform::ReadProfileSnapshot("data\\stdconfig\\engine.ini").exposure,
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
    QVERIFY(WriteAccounts(OwnGroup()));
    SharedFolder engine;
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QFile outside(elsewhere.filePath(QStringLiteral("x.exe")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    const QString outsidePath = QFileInfo(outside).canonicalFilePath();
    for (QString change : changes)
        QVERIFY2(Change(change.replace(QLatin1String("OUTSIDE"), outsidePath)), qPrintable(change));
    program.replace(QLatin1String("OUTSIDE"), outsidePath);
    check(ProgramExposure(program.toStdString()), at == "OUTSIDE" ? outsidePath
                                                  : at.isEmpty()
                                                      ? engine.canonicalPath()
                                                      : engine.canonicalPath() + '/' + at);
}

namespace {

// An entry of an NFSv4 ACL, and the list's bytes as the attribute system.nfs4_acl holds them.
struct Ace {
    quint32 type; // 0 allow, 1 deny, 2 audit, 3 alarm
    quint32 flags;
    quint32 mask;
    QByteArray who;
};
constexpr quint32 Allow = 0;
constexpr quint32 Deny = 1;
constexpr quint32 Audit = 2;
constexpr quint32 GroupFlag = 0x40;
constexpr quint32 InheritOnly = 0x8;
constexpr quint32 Read = 0x1;
constexpr quint32 WriteData = 0x2;
constexpr quint32 AppendData = 0x4;
constexpr quint32 DeleteChild = 0x40;
constexpr quint32 WriteAcl = 0x40000;

QByteArray Xdr(const QList<Ace>& aces, quint32 count) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly); // big-endian, as XDR
    out << count;
    for (const Ace& ace : aces) {
        out << ace.type << ace.flags << ace.mask << quint32(ace.who.size());
        out.writeRawData(ace.who.constData(), int(ace.who.size()));
        for (qsizetype pad = ace.who.size(); pad % 4 != 0; ++pad)
            out << quint8(0);
    }
    return bytes;
}
QByteArray Xdr(const QList<Ace>& aces) {
    return Xdr(aces, quint32(aces.size()));
}

// The list as knfsd gives a 0644 file: the owner may read and write, its group and others read.
const QList<Ace> Mode0644{{Allow, 0, Read | WriteData | AppendData | WriteAcl, "OWNER@"},
                          {Allow, GroupFlag, Read, "GROUP@"},
                          {Allow, 0, Read, "EVERYONE@"}};

// The writers, as "group@", "everyone@", "user:NAME", "group:NAME" or "special", comma-separated;
// "unreadable" when the bytes are no list.
QString WritersText(const std::optional<std::vector<platform::Nfs4Writer>>& writers) {
    if (!writers)
        return QStringLiteral("unreadable");
    QStringList names;
    for (const platform::Nfs4Writer& writer : *writers) {
        using Who = platform::Nfs4Writer::Who;
        const QString name = QString::fromStdString(writer.name);
        switch (writer.who) {
        case Who::OwningGroup:
            names << QStringLiteral("group@");
            break;
        case Who::Everyone:
            names << QStringLiteral("everyone@");
            break;
        case Who::User:
            names << QStringLiteral("user:") + name;
            break;
        case Who::Group:
            names << QStringLiteral("group:") + name;
            break;
        case Who::Special:
            names << QStringLiteral("special");
            break;
        }
    }
    return names.join(QLatin1Char(','));
}

} // namespace

void tst_FileTrust::nfs4Acl_data() {
    QTest::addColumn<QByteArray>("xdr");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("writers");
    auto row = [](const char* name, const QByteArray& xdr, const char* writers,
                  bool folder = false) { QTest::newRow(name) << xdr << folder << writers; };
    row("a 0644 file", Xdr(Mode0644), "");
    row("its group and everyone may write",
        Xdr({{Allow, GroupFlag, WriteData, "GROUP@"}, {Allow, 0, AppendData, "EVERYONE@"}}),
        "group@,everyone@");
    row("a user by number may write", Xdr(Mode0644 + QList<Ace>{{Allow, 0, WriteData, "4242"}}),
        "user:4242");
    row("a user by name may append", Xdr({{Allow, 0, AppendData, "alice@example.org"}}),
        "user:alice@example.org");
    row("a group may write", Xdr({{Allow, GroupFlag, WriteData, "4300"}}), "group:4300");
    row("a user may change the list", Xdr({{Allow, 0, WriteAcl, "4242"}}), "user:4242");
    row("a user may only read", Xdr({{Allow, 0, Read, "4242"}}), "");
    row("anyone logged in may write", Xdr({{Allow, 0, WriteData, "AUTHENTICATED@"}}), "special");
    row("denied to everyone first",
        Xdr({{Deny, 0, WriteData, "EVERYONE@"}, {Allow, 0, WriteData, "4242"}}), "");
    row("denied to the same user first",
        Xdr({{Deny, 0, WriteData | AppendData, "4242"}, {Allow, 0, WriteData, "4242"}}), "");
    row("denied to another user first",
        Xdr({{Deny, 0, WriteData, "4243"}, {Allow, 0, WriteData, "4242"}}), "user:4242");
    row("denied to the group of the same number first",
        Xdr({{Deny, GroupFlag, WriteData, "4242"}, {Allow, 0, WriteData, "4242"}}), "user:4242");
    row("denied only after it was allowed",
        Xdr({{Allow, 0, WriteData, "4242"}, {Deny, 0, WriteData, "4242"}}), "user:4242");
    row("an entry that only inherits", Xdr({{Allow, InheritOnly, WriteData, "4242"}}), "");
    row("an audit entry", Xdr({{Audit, 0, WriteData, "4242"}}), "");
    row("a folder's entries may be removed", Xdr({{Allow, 0, DeleteChild, "4242"}}), "user:4242",
        true);
    row("a file's DELETE_CHILD means nothing", Xdr({{Allow, 0, DeleteChild, "4242"}}), "");
    row("no entries", Xdr({}), "");
    // Bytes another user may have set.
    row("no bytes", QByteArray(), "unreadable");
    row("more entries counted than there are", Xdr(Mode0644, 4), "unreadable");
    row("fewer entries counted than there are", Xdr(Mode0644, 2), "unreadable");
    row("a count near 2^32", Xdr(Mode0644, 0xffffffffU), "unreadable");
    row("an unknown type", Xdr({{4, 0, WriteData, "4242"}}), "unreadable");
    row("an empty who", Xdr({{Allow, 0, WriteData, ""}}), "unreadable");
    row("a who of 1025 bytes", Xdr({{Allow, 0, WriteData, QByteArray(1025, '1')}}), "unreadable");
    row("a who of 1024 bytes", Xdr({{Allow, 0, WriteData, QByteArray(1024, '1')}}),
        qPrintable("user:" + QByteArray(1024, '1')));
    QByteArray hugeWho = Xdr({{Allow, 0, WriteData, "4242"}});
    hugeWho[19] = '\xfc';
    hugeWho[18] = hugeWho[17] = hugeWho[16] = '\xff'; // its length: 2^32 - 4
    row("a who's length near 2^32", hugeWho, "unreadable");
}

void tst_FileTrust::nfs4Acl() {
    QFETCH(QByteArray, xdr);
    QFETCH(bool, folder);
    QFETCH(QString, writers);
    QCOMPARE(WritersText(platform::Nfs4AclWriters(
                 std::string_view(xdr.constData(), std::size_t(xdr.size())), folder)),
             writers);
}

// Every list cut short at any byte, or with a byte more, is no list.
void tst_FileTrust::nfs4AclCut_data() {
    QTest::addColumn<QByteArray>("xdr");
    QTest::newRow("a 0644 file") << Xdr(Mode0644);
    QTest::newRow("a user by name") << Xdr({{Allow, 0, WriteData, "alice@example.org"}});
}

void tst_FileTrust::nfs4AclCut() {
    QFETCH(QByteArray, xdr);
    QVERIFY(platform::Nfs4AclWriters(std::string_view(xdr.constData(), std::size_t(xdr.size())),
                                     false));
    for (qsizetype length = 0; length < xdr.size(); ++length)
        QVERIFY2(!platform::Nfs4AclWriters(std::string_view(xdr.constData(), std::size_t(length)),
                                           false),
                 qPrintable(QString::number(length)));
    const QByteArray longer = xdr + '\0';
    QVERIFY(!platform::Nfs4AclWriters(
        std::string_view(longer.constData(), std::size_t(longer.size())), false));
}

QTEST_GUILESS_MAIN(tst_FileTrust)
#include "tst_filetrust.moc"
