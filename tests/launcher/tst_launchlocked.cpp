// SPDX-License-Identifier: MIT
// Launch while another program holds a lock on the settings file or its folder for minutes: the
// window's save waits for it once, not once per entry, then says that the settings were not
// saved because another program holds the file, and the engine is started all the same. The file
// stays as it was: its holder's changes are never overwritten.

#include "launcher/LauncherMain.h"

#include "EngineFolder.h"

#include "launcher/settings/INIinterface.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::EngineFolder;

namespace {

const QByteArray Settings = "[Engine]\r\nModuleName= Game.exe\r\n[Viewport]\r\nWidth= 800\r\n"
                            "Height= 600\r\nFullscreen= false\r\n";

} // namespace

class tst_LaunchLocked : public QObject {
    Q_OBJECT

private slots:
    void heldLockCostsOneWait_data();
    void heldLockCostsOneWait();
};

void tst_LaunchLocked::heldLockCostsOneWait_data() {
    QTest::addColumn<bool>("lockTheFile"); // else the folder
    // Another launcher, or a program that locks the folder the same way.
    QTest::newRow("folder locked") << false;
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
    int ready[2];
    QCOMPARE(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    QVERIFY(holder >= 0);
    if (holder == 0) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const int fd = lockTheFile ? ::open("data/stdconfig/engine.ini", O_RDWR)
                                   : ::open("data/stdconfig", O_RDONLY | O_DIRECTORY);
        const bool locked = fd >= 0 && (lockTheFile ? ::fcntl(fd, F_SETLK, &lock) == 0
                                                    : ::flock(fd, LOCK_EX | LOCK_NB) == 0);
        const char said = locked ? 'y' : 'n';
        if (::write(ready[1], &said, 1) != 1 || !locked)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    const auto endHolder = qScopeGuard([&] {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    });
    ::close(ready[1]);
    char said = 0;
    QCOMPARE(::read(ready[0], &said, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(said, 'y');

    QStringList messages;
    int starts = 0;
    LauncherPlatform platform = LauncherPlatform::Default(); // the real settings file
    platform.startProcess = [&](const std::string&, platform::ProgramTrust, platform::Exposure*) {
        ++starts;
        return true;
    };
    platform.messageBox = [&](QWidget*, const QString& text, const QString&, const QString&,
                              QMessageBox::Icon) { messages << text; };
    platform.printError = [](const QString&) {};
    TForm1 form(platform);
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

QTEST_MAIN(tst_LaunchLocked)
#include "tst_launchlocked.moc"
