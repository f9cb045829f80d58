// SPDX-License-Identifier: MIT
// What the launcher writes to standard error: a value of the settings file, such as a module name
// holding terminal escapes, is shown, never acted on by the terminal.

#include "launcher/window/StandardError.h"

#include <QByteArray>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

class tst_StandardError : public QObject {
    Q_OBJECT

private slots:
    void controlCharactersAreShownEscaped_data();
    void controlCharactersAreShownEscaped();
};

void tst_StandardError::controlCharactersAreShownEscaped_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("written"); // after the program's name and ": "

    // A title set, a screen cleared, a line faked: ESC (OSC, CSI) and BEL from the settings file.
    QTest::newRow("ESC and BEL in the module name")
        << QStringLiteral("Unable to run \"Data\\System\\\x1b]0;pwned\aQuillmere.exe\x1b[2J\": "
                          "No such file or directory")
        << QByteArray(R"(Unable to run "Data\System\\x1b]0;pwned\aQuillmere.exe\x1b[2J": )"
                      "No such file or directory");
    // The one-character CSI of C1, as Windows-1252 text decodes 0x9B where a file holds it raw,
    // DEL, NUL, and the cursor moved back over what was written.
    QTest::newRow("C1, DEL, NUL, carriage return, backspace, tab")
        << QString(QStringLiteral("a") + QChar(0x9b) + QStringLiteral("2Jb") + QChar(0x7f) +
                   QChar(0x85) + QChar(0) + QStringLiteral("c\rd\be\tf"))
        << QByteArray(R"(a\x9b2Jb\x7f\x85\x00c\rd\be\tf)");
    // What is no control character stays readable, letters beyond ASCII included, and so do the
    // launcher's own line breaks.
    QTest::newRow("letters beyond ASCII, line breaks")
        << QStringLiteral("Größe, théâtre, €, ÿ: \"Data\\System\"\n\nnext")
        << QStringLiteral("Größe, théâtre, €, ÿ: \"Data\\System\"\n\nnext").toUtf8();
}

void tst_StandardError::controlCharactersAreShownEscaped() {
    QFETCH(QString, line);
    QFETCH(QByteArray, written);

    // Standard error goes to a file while the line is written.
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    QVERIFY(::dup2(capture.handle(), STDERR_FILENO) == STDERR_FILENO);
    PrintToStandardError(line);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    capture.seek(0);
    const QByteArray expected = QByteArray(program_invocation_short_name) + ": " + written + '\n';
    QCOMPARE(capture.readAll(), expected);
}

QTEST_GUILESS_MAIN(tst_StandardError)
#include "tst_standarderror.moc"
