#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Starting a program from a Windows command line, as CreateProcessA does when it is given no
// application name. The program is run directly, never through a shell.
namespace platform {

struct ResolvedCommandLine {
    std::string programText;            // the program as written on the command line: argv[0]
    std::string programPath;            // the file found for it on this file system
    std::vector<std::string> arguments; // the arguments after the program, argv[1] onwards
};

// Splits text into arguments as Windows programs split their command line (the rules of the
// current Microsoft C runtime): blanks and tabs separate, double quotes group, backslashes escape
// a double quote that follows them, and "" inside a quoted part is a literal quote.
std::vector<std::string> SplitWindowsArguments(std::string_view text);

// Finds the program a command line names. A line that begins with a double quote names the text
// up to the next one (or to the end of the line when there is none). Otherwise every prefix that
// ends before a blank is tried, left to right, then the whole line; the first that names an
// existing file wins. A candidate without an extension is also tried with ".exe" added. Paths are
// Windows paths relative to the current directory (see MapWindowsPath); a bare name is looked for
// in the current directory, then on PATH. std::nullopt when no candidate exists.
std::optional<ResolvedCommandLine> ResolveCommandLine(const std::string& commandLine);

// Starts the program of commandLine as a separate process with the caller's environment and
// current directory, and does not wait for it. Only stdin, stdout and stderr are passed on, and
// the started process is never left as a zombie of the caller. It runs in a session of its own,
// with default signal dispositions and no blocked signals, and goes on after the caller exits.
// Returns false (errno set) when the program cannot be found or run: ENOENT when no file was
// found, otherwise the error exec gave (EACCES, ENOEXEC, ...).
bool StartProcess(const std::string& commandLine);

} // namespace platform
