// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Starting a program from a Windows command line, as CreateProcessA does when it is given no
// application name (see WindowsCommandLine.h). The program is run directly, never through a
// shell.
namespace platform {

// Starts the program of commandLine as a separate process with the caller's environment and
// current directory, and does not wait for it. Only stdin, stdout and stderr are passed on, and
// the started process is never left as a zombie of the caller. It runs in a session of its own,
// with default signal dispositions and no blocked signals, and goes on after the caller exits.
// Returns false (errno set) when the program cannot be found or run: ENOENT when no file was
// found, otherwise the error exec gave (EACCES, ENOEXEC, ...).
bool StartProcess(const std::string& commandLine);

} // namespace platform
