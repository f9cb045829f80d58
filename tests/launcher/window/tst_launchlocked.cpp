// SPDX-License-Identifier: MIT
// Launch while another program holds a lock on the settings file or its folder for minutes: the
// window's save waits for it once, not once per entry, then says that the settings were not
// saved because another program holds the file, and the engine is started all the same. The file
// stays as it was: its holder's changes are never overwritten.

#include "launcher/window/LauncherMain.h"

#include "EngineFolder.h"
#include "LockHolder.h"

#include "core/settings/INIinterface.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <vector>

#include <grp.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::EngineFolder;

namespace {

const QByteArray Settings = "[Engine]\r\nModuleName= Game.exe\r\n[Viewport]\r\nWidth= 800\r\n"
                            "Height= 600\r\nFullscreen= false\r\n";

// The window on the real settings file, with a start that only counts (when starts is given) and
// message boxes that only keep their texts.
WindowServices RealSettings(QStringList& messages, int* starts = nullptr) {
    WindowServices services = WindowServices::Default();
    services.startProcess = [starts](const std::string&, platform::ProgramTrust,
                                     platform::Exposure*) {
        if (starts != nullptr)
            ++*starts;
        return true;
    };
    services.messageBox = [&messages](QWidget*, const QString& text, const QString&, const QString&,
                                      QMessageBox::Icon) { messages << text; };
    services.printError = [](const QString&) {};
    return services;
}

} // namespace

class tst_LaunchLocked : public QObject {
    Q_OBJECT

private slots:
    void heldLockCostsOneWait_data();
    void heldLockCostsOneWait();
    void readersLocksDelayNoSave_data();
    void readersLocksDelayNoSave();
};

void tst_LaunchLocked::heldLockCostsOneWait_data() {
    QTest::addColumn<bool>("lockTheFile"); // else the writers' lock file
    // Another launcher, or a program that locks the writers' lock file the same way.
    QTest::newRow("writers' lock held") << false;
    // A program holding a record lock on the file itself, as editors and sync tools take.
    QTest::newRow("file locked") << true;
}

void tst_LaunchLocked::heldLockCostsOneWait() {
    QFETCH(bool, lockTheFile);

    EngineFolder engine;
    QVERIFY(engine.isValid());
    QVERIFY(engine.writeSettings(Settings));

    // Another process takes the lock and holds it until it is killed. The child calls only
    // functions that are safe after a fork.
    const testsupport::LockHolder holder([&] {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const int fd =
            lockTheFile ? ::open("data/stdconfig/engine.ini", O_RDWR)
                        : ::open("data/stdconfig/engine.ini.launcher-lock", O_RDWR | O_CREAT, 0600);
        const bool locked = fd >= 0 && (lockTheFile ? ::fcntl(fd, F_SETLK, &lock) == 0
                                                    : ::fcntl(fd, F_OFD_SETLK, &lock) == 0);
        return locked;
    });
    QVERIFY(holder.holding());

    QStringList messages;
    int starts = 0;
    TForm1 form(RealSettings(messages, &starts));
    form.Fullscreen->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // While the save waits, the window shows that it is busy and keeps answering: a timer of
    // its event loop fires, a repaint asked for is done, and the desktop's close waits.
    bool answered = false, busy = false, painted = false, stayedOpen = false;
    struct PaintCounter : QObject {
        bool* painted;
        bool eventFilter(QObject*, QEvent* event) override {
            *painted = *painted || event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.painted = &painted;
    QTimer::singleShot(1000, &form, [&] {
        answered = true;
        busy = QGuiApplication::overrideCursor() != nullptr &&
               QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        form.installEventFilter(&counter);
        form.update();
        form.close();
        stayedOpen = form.isVisible();
    });

    QElapsedTimer timer;
    timer.start();
    form.Button1->click();
    const qint64 elapsed = timer.elapsed();
    qInfo("Launch under a held lock took %lld ms", static_cast<long long>(elapsed));

    // The box says what happened, and what happens now.
    QCOMPARE(messages,
             QStringList({QStringLiteral("Unable to save the settings to \"%1/data/stdconfig/"
                                         "engine.ini\". Another program was holding the file, so "
                                         "nothing was written. The engine starts with the "
                                         "settings the file already holds.")
                              .arg(QFileInfo(QStringLiteral(".")).canonicalFilePath())}));
    QCOMPARE(starts, 1);
    QCOMPARE(EngineFolder::settings(), Settings);
    QVERIFY2(answered, "the window did not answer while the save waited");
    QVERIFY(busy);
    QVERIFY(painted);
    QVERIFY(stayedOpen);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!form.isVisible()); // Launch closed it once done
    // One wait of about 5 seconds; a wait per entry would take 14 times as long. The bound is
    // loose so that a slow or busy machine passes.
    QVERIFY2(elapsed < 30000, "each entry waited for the lock on its own");
}

// Out, who may only read the settings folder and the file, takes every lock that reading allows:
// flock on the folder and on the file, read locks on the file (open-file-description and classic
// record locks), and the same on the writers' lock file wherever he can open it. None of them is a
// lock a writer waits for: Launch saves at once, with no box.
void tst_LaunchLocked::readersLocksDelayNoSave_data() {
    QTest::addColumn<QStringList>("locks");

    QTest::newRow("flock on the folder") << QStringList{"folder flock"};
    QTest::newRow("read lock on the file") << QStringList{"file ofd"};
    QTest::newRow("classic read lock on the file") << QStringList{"file posix"};
    QTest::newRow("all of them, and on the writers' lock file where he can")
        << QStringList{"folder flock", "file flock", "file ofd",  "file posix",
                       "lock flock",   "lock ofd",   "lock posix"};
}

void tst_LaunchLocked::readersLocksDelayNoSave() {
    QFETCH(QStringList, locks);
    if (::geteuid() != 0)
        QSKIP("Out's locks are taken as another user, which needs root");
    constexpr uid_t Out = 4243; // no account: a user number nobody else has here

    EngineFolder engine;
    QVERIFY(engine.isValid());
    QVERIFY(engine.writeSettings(Settings));
    // Readable by all, writable by the user only: Out may read, not write. A first save makes the
    // writers' lock file, as the folder's first writer does.
    for (const char* path : {".", "data", "data/stdconfig"})
        QCOMPARE(::chmod(path, 0755), 0);
    QCOMPARE(::chmod("data/stdconfig/engine.ini", 0644), 0);
    {
        QStringList ignored;
        TForm1 form(RealSettings(ignored));
        form.Button1->click();
    }

    std::vector<QByteArray> lockList;
    for (const QString& lock : locks)
        lockList.push_back(lock.toLatin1());
    const testsupport::LockHolder holder([&] {
        // Out: his own user and group, nothing else. Only functions safe after a fork.
        bool locked = ::setgroups(0, nullptr) == 0 && ::setgid(Out) == 0 && ::setuid(Out) == 0;
        for (const QByteArray& lock : lockList) {
            const char* what = lock.constData();
            const bool folder = std::strncmp(what, "folder", 6) == 0;
            const bool lockFile = std::strncmp(what, "lock", 4) == 0;
            const int fd = folder     ? ::open("data/stdconfig", O_RDONLY | O_DIRECTORY)
                           : lockFile ? ::open("data/stdconfig/engine.ini.launcher-lock", O_RDONLY)
                                      : ::open("data/stdconfig/engine.ini", O_RDONLY);
            if (fd < 0) {
                locked = locked && lockFile; // the writers' lock file is closed to him
                continue;
            }
            struct flock read = {};
            read.l_type = F_RDLCK;
            read.l_whence = SEEK_SET;
            if (std::strstr(what, "flock") != nullptr)
                locked = locked && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            else if (std::strstr(what, "ofd") != nullptr)
                locked = locked && ::fcntl(fd, F_OFD_SETLK, &read) == 0;
            else
                locked = locked && ::fcntl(fd, F_SETLK, &read) == 0;
        }
        return locked;
    });
    QVERIFY(holder.holding());

    QStringList messages;
    TForm1 form(RealSettings(messages));
    form.Fullscreen->setChecked(true);
    form.Button1->click();

    QCOMPARE(messages, QStringList());
    QVERIFY(EngineFolder::settings().contains("Fullscreen= true"));
    // Only the file's owner may write it, so only its owner may open the writers' lock file.
    QCOMPARE(testsupport::StatOf(QStringLiteral("data/stdconfig/engine.ini.launcher-lock")).st_mode,
             mode_t(S_IFREG | 0600));
}

QTEST_MAIN(tst_LaunchLocked)
#include "tst_launchlocked.moc"
