#include "launcher/LauncherMain.h"

#include <QApplication>
#include <QIcon>

// Start-up: the application with its title and icon, the one window, the event loop. The
// launcher's only input is the settings file; the exit code is 0 however the window closes.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));

    TForm1 Form1;
    Form1.show();
    QApplication::exec();
    return 0;
}
