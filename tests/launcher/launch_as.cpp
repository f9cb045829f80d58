// SPDX-License-Identifier: MIT
// The launcher's window as a player uses it, for tests that run it as another user: opened off
// screen in the current directory with the real settings file and the real process start, Launch
// pressed, and the window closed. Each message box it shows is printed to standard output as one
// line, "box: TEXT" (followed by a blank and its informative text when it has one), instead of
// waiting for a click.

#include "launcher/LauncherMain.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    LauncherPlatform platform = LauncherPlatform::Default();
    platform.messageBox = [](QWidget*, const QString& text, const QString& informative,
                             const QString&, QMessageBox::Icon) {
        QString shown = text;
        if (!informative.isEmpty())
            shown += QLatin1Char(' ') + informative;
        std::printf("box: %s\n", qPrintable(shown.replace(QLatin1Char('\n'), ' ')));
        std::fflush(stdout);
    };
    TForm1 form(platform);
    form.Button1->click();
    return 0;
}
