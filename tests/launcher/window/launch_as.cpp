// SPDX-License-Identifier: MIT
// The launcher's window as a player uses it, for tests that run it as another user: opened off
// screen in the current directory with the real settings file and the real process start, Launch
// pressed, and the window closed. Each message box it shows is printed to standard output as one
// line, "box: TEXT" (followed by a blank and its informative text when it has one), instead of
// waiting for a click. With LAUNCH_AS_GO set to a path, it prints "loaded" once the window has
// loaded the settings, and presses Launch only once that path exists, so that a test can change
// the folder in between. LAUNCH_AS_FULLSCREEN, "true" or "false", sets Fullscreen before Launch.

#include "launcher/window/LauncherMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    WindowServices services = WindowServices::Default();
    services.messageBox = [](QWidget*, const QString& text, const QString& informative,
                             const QString&, QMessageBox::Icon) {
        QString shown = text;
        if (!informative.isEmpty())
            shown += QLatin1Char(' ') + informative;
        std::printf("box: %s\n", qPrintable(shown.replace(QLatin1Char('\n'), ' ')));
        std::fflush(stdout);
    };
    TForm1 form(services);
    if (qEnvironmentVariableIsSet("LAUNCH_AS_FULLSCREEN"))
        form.Fullscreen->setChecked(qEnvironmentVariable("LAUNCH_AS_FULLSCREEN") == "true");
    const QString go = qEnvironmentVariable("LAUNCH_AS_GO");
    if (!go.isEmpty()) {
        std::printf("loaded\n");
        std::fflush(stdout);
        while (!QFileInfo::exists(go))
            QThread::msleep(10);
    }
    form.Button1->click();
    return 0;
}
