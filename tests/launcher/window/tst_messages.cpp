// SPDX-License-Identifier: MIT
// What the window tells a person (Messages.h): the texts of each kind of failure, a row a case.
// How the window puts them together in its boxes is the window tests' part.
#include "launcher/window/Messages.h"

#include "TestAccounts.h"

#include <QtTest>

#include <unistd.h>

#include <cerrno>

namespace {

// The settings file in an engine's folder; %1 in a text stands for that folder.
const QString Folder = QStringLiteral("/srv/engine");
const QString StartsWithFile =
    QStringLiteral("The engine starts with the settings the file already holds.");

QString InFolder(QString text) {
    return text.replace(QLatin1String("%1"), Folder);
}

} // namespace

class tst_Messages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveFailureTexts_data();
    void saveFailureTexts();
    void afterFailedSaveOfUnreadableFile();
};

void tst_Messages::initTestCase() {
    // Nobody but the user has an account: user 4242 is named by its number.
    QVERIFY(testsupport::WriteTestAccounts({}, {}));
}

void tst_Messages::saveFailureTexts_data() {
    // The failure a save tells: its kind, errno, and the file, copy or owner it names.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("path");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<QString>("reason"); // the system's text, as standard error ends it
    QTest::addColumn<QString>("advice"); // what to do about it; none when empty
    QTest::addColumn<QString>("after");  // what happens now

    using Kind = platform::Failure::Kind;
    const QString held =
        QStringLiteral("Another program was holding the file, so nothing was written.");
    const QString othersFile = QStringLiteral(
        "You may not change this file: its owner, user 4242, can give you write access.");
    const QString ownFile = QStringLiteral(
        "The file is read-only: give yourself write access to it (chmod u+w) to save.");
    const QString readOnlyMount = QStringLiteral("It lies on a file system mounted read-only.");
    const QString noFolder = QStringLiteral(
        "Its folder \"%1/data/stdconfig\" is missing: start the launcher in the engine's folder.");
    const QString full = QStringLiteral("The disk is full: free some space to save.");
    const QString replaced = QStringLiteral(
        "Another program kept replacing the file while the launcher saved it, so nothing was "
        "written.");
    const QString notFlushed = QStringLiteral(
        "The settings were written, but the system could not confirm that they reached the "
        "disk.");
    const QString mixed = QStringLiteral(
        "The file may hold old and new settings mixed; \"/copy\" holds it as it was, and the "
        "next start puts that back.");
    const QString fifo = QStringLiteral("It is not a regular file.");
    const uint me = ::geteuid();
    auto row = [](const char* name, int kind, int error, const QString& path, uint owner,
                  const QString& reason, const QString& advice, const QString& after) {
        QTest::newRow(name) << kind << error << path << owner << reason << advice << after;
    };
    row("lock held", int(Kind::LockHeld), EWOULDBLOCK, QString(), 0,
        "Resource temporarily unavailable.", held, StartsWithFile);
    row("another's file", int(Kind::ReadOnly), EACCES, QString(), 4242, "Permission denied.",
        othersFile, StartsWithFile);
    row("the user's own read-only file", int(Kind::ReadOnly), EACCES, QString(), me,
        "Permission denied.", ownFile, StartsWithFile);
    row("another's file, not permitted", int(Kind::ReadOnly), EPERM, QString(), 4242,
        "Operation not permitted.", othersFile, StartsWithFile);
    row("read-only file system", int(Kind::ReadOnly), EROFS, QString(), me,
        "Read-only file system.", readOnlyMount, StartsWithFile);
    row("folder missing", int(Kind::FolderMissing), ENOENT, QString(), 0,
        "No such file or directory.", noFolder, StartsWithFile);
    row("a file in place of a folder", int(Kind::FolderMissing), ENOTDIR, QString(), 0,
        "Not a directory.", noFolder, StartsWithFile);
    row("a FIFO in place of the file", int(Kind::NotAFile), EINVAL, QString(), 0,
        "Invalid argument.", fifo, StartsWithFile);
    row("disk full", int(Kind::System), ENOSPC, QString(), 0, "No space left on device.", full,
        StartsWithFile);
    row("quota used up", int(Kind::System), EDQUOT, QString(), 0, "Disk quota exceeded.", full,
        StartsWithFile);
    row("kept being replaced", int(Kind::KeptReplaced), ESTALE, QString(), 0, "Stale file handle.",
        replaced, StartsWithFile);
    row("folder not flushed", int(Kind::NotFlushed), EIO, QString(), 0, "Input/output error.",
        notFlushed, QStringLiteral("The engine starts with the new settings."));
    row("rewrite not undone", int(Kind::Mixed), EIO, "/copy", 0, "Input/output error.", mixed,
        QStringLiteral("The engine starts with what the file holds now."));
    row("interrupted save's copy not trusted", int(Kind::BackupUntrusted), EUCLEAN, "/copy", 4242,
        "Structure needs cleaning.",
        QStringLiteral("The file may hold old and new settings mixed: a save of user 4242 was cut "
                       "off, and the launcher cannot tell \"/copy\", the copy of the file as it "
                       "was that the save left, from one made up, so nothing was written on top "
                       "of it. It is put right when user 4242 starts the launcher, or by the "
                       "administrator."),
        QStringLiteral("The engine starts with what the file holds now."));
    row("other reason", int(Kind::System), EIO, QString(), 0, "Input/output error.", QString(),
        StartsWithFile);
}

// Each kind of failure is told as a person can act on it, then what happens now.
void tst_Messages::saveFailureTexts() {
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(QString, path);
    QFETCH(uint, owner);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    QFETCH(QString, after);

    const platform::Failure failure =
        platform::MakeFailure(platform::Failure::Kind(kind), error, path.toStdString(), owner);
    SettingsFileState state; // the file is there and can be read
    state.path = (Folder + QStringLiteral("/data/stdconfig/engine.ini")).toStdString();
    QCOMPARE(ErrorText(error) + QLatin1Char('.'), reason);
    QCOMPARE(SaveFailureAdvice(failure, state), InFolder(advice));
    QCOMPARE(AfterFailedSaveText(failure, state), after);
}

// After a failed save of a file that could not be read, the engine starts without the settings;
// a failure that tells what the file holds says so whatever the file.
void tst_Messages::afterFailedSaveOfUnreadableFile() {
    SettingsFileState state;
    state.path = "/srv/engine/data/stdconfig/engine.ini";
    state.unreadable = platform::SystemFailure(ENOENT);
    QCOMPARE(AfterFailedSaveText(platform::SystemFailure(EACCES), state),
             QStringLiteral("The engine starts without them."));
    QCOMPARE(
        AfterFailedSaveText(platform::MakeFailure(platform::Failure::Kind::NotFlushed, EIO), state),
        QStringLiteral("The engine starts with the new settings."));
}

QTEST_GUILESS_MAIN(tst_Messages)
#include "tst_messages.moc"
