// SPDX-License-Identifier: MIT
#include "launcher/Startup.h"

#include "launcher/ApplicationIcon.h"
#include "launcher/LauncherMain.h"

#include <QApplication>

int RunLauncher(int& argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    // Ties the windows to the desktop entry (the app id on Wayland), so that docks and task
    // bars find the entry's name and icon. No display name is set: Qt would append it to
    // every window caption.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    QApplication::setWindowIcon(ApplicationIcon(application.devicePixelRatio()));

    TForm1 Form1;
    Form1.show();
    QApplication::exec();
    return 0;
}
