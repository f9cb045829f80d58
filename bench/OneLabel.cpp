// SPDX-License-Identifier: MIT
// The floor for any Qt Widgets program that shows text: a window of the launcher's size with
// one label, in the toolkit's default font.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(567, 440);
    QLabel label(QStringLiteral("Quillmere Engine launcher"), &window);
    label.move(8, 8);
    window.show();
    return QApplication::exec();
}
