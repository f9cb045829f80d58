// SPDX-License-Identifier: MIT
// Linked into each start-up benchmark program: ends the program at the first turn of its event
// loop, once everything before exec() (creating the window, loading, show()) has run. The
// program then leaves exec() and ends as it does when its window is closed. Nothing in the
// program itself changes.
#include <QCoreApplication>
#include <QTimer>

static void QuitAtFirstTurn() {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
Q_COREAPP_STARTUP_FUNCTION(QuitAtFirstTurn)
