// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Writes one line to standard error, after the program's name: how the launcher reports what a
// person at a terminal, or a desktop's log, should see. Its control characters are written out
// as escapes, so that no text from the settings file can act on the terminal.
void PrintToStandardError(const QString& line);
