// SPDX-License-Identifier: MIT
#pragma once

// Running another program to its end, as the tests that save from other processes do.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

struct Outcome {
    QByteArray bytes;  // its standard output, as written
    QByteArray output; // the same, trimmed
    QByteArray errors; // its standard error, or why it did not run to its end
    int exitCode = -1; // -1 also when it crashed, did not start or did not finish
};

// Runs program with arguments and environment, and waits a minute at most (then kills it).
Outcome Run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The same, for a program that must succeed: whether it exited with 0. output is its standard
// output, trimmed, followed by its standard error when it did not.
bool Run(const QString& program, const QStringList& arguments, QByteArray& output,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace testsupport
