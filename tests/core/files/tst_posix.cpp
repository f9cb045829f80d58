// SPDX-License-Identifier: MIT
// The POSIX helpers: each tells a failure from the end of what it reads, with the system's
// reason.

#include "EngineFolder.h"

#include "core/files/Posix.h"

#include <QDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace platform::posix;

class tst_Posix : public QObject {
    Q_OBJECT

private slots:
    void readUpToTellsErrorFromEnd();
    void listingTellsErrorFromEnd_data();
    void listingTellsErrorFromEnd();
};

void tst_Posix::readUpToTellsErrorFromEnd() {
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    Descriptor reading(ends[0]), writing(ends[1]);
    QVERIFY(WriteFully(writing.get(), "abc", 3));
    writing.reset();
    char buffer[8];
    QCOMPARE(ReadUpTo(reading.get(), buffer, sizeof buffer), ssize_t(3)); // then the end
    QCOMPARE(ReadUpTo(reading.get(), buffer, sizeof buffer), ssize_t(0));

    // A descriptor that cannot be read from: a failure, not an empty stream.
    Descriptor other(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    errno = 0;
    QCOMPARE(ReadUpTo(other.get(), buffer, sizeof buffer), ssize_t(-1));
    QCOMPARE(errno, EBADF);
}

void tst_Posix::listingTellsErrorFromEnd_data() {
    QTest::addColumn<QString>("folder"); // relative to a scratch folder holding "empty/", "file"
    QTest::addColumn<int>("entries");    // besides "." and ".."
    QTest::addColumn<int>("error");
    QTest::newRow("a folder and a file") << "." << 2 << 0;
    QTest::newRow("empty folder") << "empty" << 0 << 0;
    QTest::newRow("missing folder") << "missing" << 0 << ENOENT;
    QTest::newRow("a file, not a folder") << "file" << 0 << ENOTDIR;
}

void tst_Posix::listingTellsErrorFromEnd() {
    QFETCH(QString, folder);
    QFETCH(int, entries);
    QFETCH(int, error);
    testsupport::EngineFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir().mkpath("empty"));
    QVERIFY(testsupport::WriteBytes("file", "x"));

    DirectoryListing listing(folder.toStdString());
    int found = 0;
    while (const char* entry = listing.next())
        found += QByteArray(entry) != "." && QByteArray(entry) != "..";
    QCOMPARE(found, entries);
    QCOMPARE(listing.error(), error);
}

QTEST_GUILESS_MAIN(tst_Posix)
#include "tst_posix.moc"
