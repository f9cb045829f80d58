// SPDX-License-Identifier: MIT
#include "launcher/StandardError.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>

// Converts the text to the locale's 8-bit encoding and joins name, text and newline before one
// fwrite call.
void PrintToStandardError(const QString& line) {
    const QByteArray text =
        QByteArray(program_invocation_short_name) + ": " + line.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
}
