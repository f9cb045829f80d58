// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Writes one line to standard error, after the program's name: how the launcher reports what a
// person at a terminal, or a desktop's log, should see.
void PrintToStandardError(const QString& line);
