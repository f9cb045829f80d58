// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Writes one line to standard error, after the program's name: how the launcher reports what a
// person at a terminal, or a desktop's log, should see. The line is shown as
// ShownOnTerminal gives it, so that no text from the settings file can act on the terminal.
void PrintToStandardError(const QString& line);

// The text with every control character (C0, DEL and C1) written out as an escape, \a for BEL,
// \x1b for ESC, \x9b for the one-character CSI and so on, so that a terminal shows it rather than
// acting on it (setting its title, clearing the screen, moving the cursor over what was written).
// The launcher's own line breaks stay line breaks: a settings file's value never holds one.
// Every other character, letters beyond ASCII included, stays as it is.
QString ShownOnTerminal(const QString& text);
