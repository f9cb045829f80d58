// SPDX-License-Identifier: MIT
// The launcher's window design drawn alone: the .ui built on a plain QWidget in the window's
// font, shown, with no settings, pictures or handlers. It is what any program showing this
// design pays, and the start-up benchmark measures the launcher against it.
#include "ui_LauncherMain.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;

    // The window's design font, set before the design is built as the launcher does; keep it
    // in step with TForm1's: only the faces installed are named.
    const char* const designFamilies[] = {"MS Sans Serif", "Microsoft Sans Serif", "Arial",
                                          "Liberation Sans"};
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const char* family : designFamilies)
        if (installed.contains(QLatin1String(family), Qt::CaseInsensitive))
            families << QLatin1String(family);
    // None installed: fontconfig's stand-in for them.
    if (families.isEmpty())
        for (const char* family : designFamilies)
            families << QLatin1String(family);
    QFont designFont;
    designFont.setFamilies(families);
    designFont.setStyleHint(QFont::SansSerif);
    designFont.setPixelSize(11);
    window.setFont(designFont);

    Ui::TForm1 design;
    design.setupUi(&window);
    window.show();
    return QApplication::exec();
}
