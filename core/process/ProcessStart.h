// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/FileTrust.h"

#include <string>

// Starting a program from a Windows command line, as CreateProcessA does when it is given no
// application name (see WindowsCommandLine.h). The program is run directly, never through a
// shell.
namespace platform {

// Whose program a command line may start.
enum class ProgramTrust {
    Any,       // whatever the line names, found as ResolveCommandLine finds it
    OwnFolder, // only a program that nobody but the user and root could have put there: named by
               // a path relative to the current directory (no absolute path, no PATH), inside it,
               // and trusted by ProgramExposure within it
};

// Starts the program of commandLine as a separate process with the caller's environment and
// current directory, and does not wait for it. Only stdin, stdout and stderr are passed on, and
// the started process is never left as a zombie of the caller. It runs in a session of its own,
// with default signal dispositions and no blocked signals, and goes on after the caller exits.
// Returns false (errno set) when the program cannot be found or run: ENOENT when no file was
// found, EISDIR when the program named is a folder, EPERM when the file found is not one `trust`
// allows (*refusal, when given, then says why), otherwise the error exec gave (EACCES, ENOEXEC,
// ...).
bool StartProcess(const std::string& commandLine, ProgramTrust trust = ProgramTrust::Any,
                  Exposure* refusal = nullptr);

} // namespace platform
