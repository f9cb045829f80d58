// SPDX-License-Identifier: MIT
#include "core/process/WindowsCommandLine.h"

#include "core/files/Posix.h"
#include "core/files/WindowsPath.h"
#include "core/text/AsciiText.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// The name as written, then with ".exe" added when its last component has no extension.
std::vector<std::string> NameVariants(const std::string& name) {
    std::vector<std::string> variants{name};
    const std::size_t separator = name.find_last_of("\\/"); // IsSeparator's characters
    const std::size_t lastComponent = separator == std::string::npos ? 0 : separator + 1;
    if (name.find('.', lastComponent) == std::string::npos) {
        variants.push_back(name + ".exe");
    }
    return variants;
}

// The file a program name written on a command line stands for, or "" when there is none. A
// name with a folder separator is a path from the current directory; a bare name is looked for
// in the current directory, then in each folder of PATH. PATH holds this system's folders, so
// the name is taken there as written. With ProgramSearch::RelativeOnly only relative paths count.
std::string FindProgram(const std::string& name, ProgramSearch search) {
    // A trailing separator names a folder, never a program.
    if (name.empty() || IsSeparator(name.back())) {
        return {};
    }
    const std::vector<std::string> variants = NameVariants(name);
    for (const std::string& variant : variants) {
        const std::string mapped = MapWindowsPath(variant);
        const bool relative = !mapped.empty() && mapped.front() != '/';
        if ((relative || search == ProgramSearch::Anywhere) && posix::IsRegularFile(mapped)) {
            return mapped;
        }
    }
    const bool bare = std::none_of(name.begin(), name.end(), IsSeparator);
    const char* path = std::getenv("PATH");
    if (!bare || path == nullptr || search != ProgramSearch::Anywhere) {
        return {};
    }
    const std::string_view folders(path);
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string_view::npos) {
            end = folders.size();
        }
        // An empty entry would stand for the current directory, already searched.
        const std::string folder(folders.substr(start, end - start));
        if (!folder.empty()) {
            for (const std::string& variant : variants) {
                const std::string candidate = posix::JoinPath(folder, variant);
                if (posix::IsRegularFile(candidate)) {
                    return candidate;
                }
            }
        }
        start = end + 1;
    }
    return {};
}

// The file a command line names (see ResolveCommandLine); nameLength is set to the length of the
// unquoted prefix the file was found by.
std::string FindCommandLineProgram(const std::string& commandLine, ProgramSearch search,
                                   std::size_t& nameLength) {
    nameLength = 0;
    if (!commandLine.empty() && commandLine.front() == '"') {
        const std::size_t close = commandLine.find('"', 1);
        const std::size_t end = close == std::string::npos ? commandLine.size() : close;
        return FindProgram(commandLine.substr(1, end - 1), search);
    }
    for (std::size_t end = 0; end <= commandLine.size(); ++end) {
        if (end < commandLine.size() && !IsBlank(commandLine[end])) {
            continue;
        }
        std::string programPath = FindProgram(commandLine.substr(0, end), search);
        if (!programPath.empty()) {
            nameLength = end;
            return programPath;
        }
    }
    return {};
}

// argv[0], then the arguments the rest of the line splits into.
std::vector<std::string> ProgramAndArguments(std::string program, std::string_view rest) {
    std::vector<std::string> arguments = SplitWindowsArguments(rest);
    arguments.insert(arguments.begin(), std::move(program));
    return arguments;
}

} // namespace

std::vector<std::string> SplitWindowsArguments(std::string_view text) {
    // The rules of the current Microsoft C runtime: besides the backslash rules, "" inside a
    // quoted part gives a literal quote and the part goes on (older runtimes ended it there).
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t size = text.size();
    for (;;) {
        while (i < size && IsBlank(text[i])) {
            ++i;
        }
        if (i >= size) {
            break;
        }
        std::string argument;
        bool quoted = false;
        while (i < size) {
            std::size_t backslashes = 0;
            while (i < size && text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < size && text[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < size && text[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            argument.append(backslashes, '\\');
            if (i >= size || (!quoted && IsBlank(text[i]))) {
                break;
            }
            argument += text[i];
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view text) {
    std::string program;
    bool quoted = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && IsBlank(text[i])) {
            break;
        } else {
            program += text[i];
        }
    }
    return ProgramAndArguments(std::move(program), text.substr(i));
}

std::vector<std::string> SplitResolvedCommandLine(std::string_view text, std::size_t nameLength) {
    const std::string_view name = text.substr(0, nameLength);
    const bool quoted = !text.empty() && text.front() == '"';
    if (quoted || std::none_of(name.begin(), name.end(), IsBlank)) {
        return SplitWindowsCommandLine(text);
    }
    return ProgramAndArguments(std::string(name), text.substr(name.size()));
}

std::optional<ResolvedCommandLine> ResolveCommandLine(const std::string& commandLine,
                                                      ProgramSearch search) {
    std::size_t nameLength = 0;
    std::string programPath = FindCommandLineProgram(commandLine, search, nameLength);
    if (programPath.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> argv = SplitResolvedCommandLine(commandLine, nameLength);
    std::string programText = std::move(argv.front());
    argv.erase(argv.begin());
    return ResolvedCommandLine{std::move(programText), std::move(programPath), std::move(argv)};
}

} // namespace platform
