// SPDX-License-Identifier: MIT
#include "ui_LauncherMain.h"

#include <QRegularExpression>
#include <QtTest>

// The About page names the launcher's version in the window's design (LauncherMain.ui), which
// the build leaves as drawn; the version itself is the project's, set in CMake, from which the
// package, the metainfo and the manual page take it. The two must agree.
class tst_AboutVersion : public QObject {
    Q_OBJECT

private slots:
    void aboutPageShowsTheProjectVersion() {
        QWidget window;
        Ui::TForm1 design;
        design.setupUi(&window);
        const QString text = design.Label14->text();
        const QRegularExpressionMatch version =
            QRegularExpression(QStringLiteral("\\bVersion ([0-9]+(?:\\.[0-9]+)*)\\b")).match(text);
        QVERIFY2(version.hasMatch(), qPrintable(QStringLiteral("no version in \"%1\"").arg(text)));
        QCOMPARE(version.captured(1), QStringLiteral(PROJECT_VERSION));
    }
};

QTEST_MAIN(tst_AboutVersion)
#include "tst_aboutversion.moc"
