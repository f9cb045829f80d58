// SPDX-License-Identifier: MIT
#include "ProcessRun.h"

#include <QProcess>

namespace testsupport {

// Runs a program to its end and collects what it wrote and how it exited. The second overload
// calls the first and reduces its Outcome to a bool and one text that suits a failure message.
Outcome Run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    // False covers both a program that never started and one still running after 60000 ms; error()
    // tells them apart.
    if (!process.waitForFinished(60000)) {
        const QString why =
            process.error() == QProcess::FailedToStart ? process.errorString() : "did not finish";
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        outcome.errors = (program + " " + why).toLocal8Bit();
        return outcome;
    }
    outcome.bytes = process.readAllStandardOutput();
    outcome.output = outcome.bytes.trimmed();
    outcome.errors = process.readAllStandardError();
    // An exit code means something only after a normal exit, so a crash keeps the -1.
    if (process.exitStatus() == QProcess::NormalExit) {
        outcome.exitCode = process.exitCode();
    }
    return outcome;
}

bool Run(const QString& program, const QStringList& arguments, QByteArray& output,
         const QProcessEnvironment& environment) {
    const Outcome outcome = Run(program, arguments, environment);
    output = outcome.output;
    if (outcome.exitCode != 0) {
        output += outcome.errors;
    }
    return outcome.exitCode == 0;
}

} // namespace testsupport
