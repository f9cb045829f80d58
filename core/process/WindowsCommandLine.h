// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A Windows command line as CreateProcessA reads it when it is given no application name: which
// file it starts, and the arguments that program sees.
namespace platform {

// The program a command line starts, and what it gets: what a Windows program started with the
// same line would see (see SplitResolvedCommandLine).
struct ResolvedCommandLine {
    std::string programText;            // argv[0]
    std::string programPath;            // the file found for the line on this file system
    std::vector<std::string> arguments; // argv[1] onwards
};

// Splits text into arguments as Windows programs split their command line after the program
// name (the rules of the current Microsoft C runtime): blanks and tabs separate, double quotes
// group, backslashes escape a double quote that follows them, and "" inside a quoted part is a
// literal quote.
std::vector<std::string> SplitWindowsArguments(std::string_view text);

// Splits a whole command line as the Microsoft C runtime does: argv[0], the program name, then
// the arguments of SplitWindowsArguments. The program name runs to the first blank or tab outside
// double quotes; each double quote only switches quoting on or off and is dropped, and a backslash
// is an ordinary character there. So "Data\System\Engine.exe"x y gives Data\System\Engine.exex
// and y. The result always holds argv[0], empty for an empty line or one starting with a blank.
std::vector<std::string> SplitWindowsCommandLine(std::string_view text);

// The argv of the program a command line starts, once the program was found by the first
// nameLength characters of the line. When that name holds a blank and the line does not begin
// with a double quote, argv[0] is the name exactly as written and only the rest of the line is
// split, by SplitWindowsArguments: Data\My Engine\Run.exe -x gives Data\My Engine\Run.exe and
// -x. Otherwise the result is SplitWindowsCommandLine of the whole line.
std::vector<std::string> SplitResolvedCommandLine(std::string_view text, std::size_t nameLength);

// Where a command line's program may be looked for.
enum class ProgramSearch {
    Anywhere,    // a path, relative or absolute, or a bare name also looked for on PATH
    RelativeOnly // a path relative to the current directory only: no absolute path, no PATH
};

// Finds the program a command line names. A line that begins with a double quote names the text
// up to the next one (or to the end of the line when there is none). Otherwise every prefix that
// ends before a blank is tried, left to right, then the whole line; the first that names an
// existing file wins. A candidate without an extension is also tried with ".exe" added. Paths are
// Windows paths relative to the current directory (see MapWindowsPath); a bare name is looked for
// in the current directory, then on PATH. With ProgramSearch::RelativeOnly, a candidate that is an
// absolute path, or found on PATH only, counts as no file. std::nullopt when no candidate exists.
// argv is SplitResolvedCommandLine of the line and the name the file was found by.
std::optional<ResolvedCommandLine>
ResolveCommandLine(const std::string& commandLine, ProgramSearch search = ProgramSearch::Anywhere);

} // namespace platform
