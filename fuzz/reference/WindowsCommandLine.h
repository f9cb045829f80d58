// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A second, deliberately plain reading of how the Microsoft C runtime splits a command line into
// argv, written rule by rule from its documentation and kept apart from the launcher's own code,
// so that the two can be compared. Slow and simple on purpose.
namespace reference {

inline bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t';
}

inline std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> argv;
    std::size_t i = 0;

    // argv[0], the program name: quoted parts keep blanks and tabs in it, the quotes themselves
    // are dropped, and none of the later rules (backslashes, doubled quotes) apply.
    std::string name;
    bool inQuotes = false;
    while (i < line.size() && (inQuotes || !IsWhiteSpace(line[i]))) {
        if (line[i] == '"') {
            inQuotes = !inQuotes;
        } else {
            name.push_back(line[i]);
        }
        ++i;
    }
    argv.push_back(name);

    // Every later argument.
    std::string argument;
    bool started = false; // an argument has begun, even if it is still empty ("")
    inQuotes = false;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t count = 0;
            while (i + count < line.size() && line[i + count] == '\\') {
                ++count;
            }
            started = true;
            const bool beforeQuote = i + count < line.size() && line[i + count] == '"';
            if (!beforeQuote) {
                // Backslashes not before a double quote are literal.
                argument.append(count, '\\');
                i += count;
            } else if (count % 2 == 0) {
                // An even number: one backslash per pair; the quote is a delimiter, read next.
                argument.append(count / 2, '\\');
                i += count;
            } else {
                // An odd number: one backslash per pair, and the last one makes the quote literal.
                argument.append(count / 2, '\\');
                argument.push_back('"');
                i += count + 1;
            }
            continue;
        }
        if (c == '"') {
            started = true;
            if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                // Inside a quoted part, a pair of double quotes is one literal double quote.
                argument.push_back('"');
                i += 2;
            } else {
                inQuotes = !inQuotes;
                ++i;
            }
            continue;
        }
        if (IsWhiteSpace(c) && !inQuotes) {
            if (started) {
                argv.push_back(argument);
                argument.clear();
                started = false;
            }
            ++i;
            continue;
        }
        argument.push_back(c);
        started = true;
        ++i;
    }
    // A line that ends inside quotes gives what was read so far as the last argument.
    if (started) {
        argv.push_back(argument);
    }
    return argv;
}

// The argv of the program a line starts, when the lookup found the program by the first
// nameLength characters of the line. A name found by taking blanks into it, in a line that does
// not begin with a double quote, is handed on whole: argv[0] is that text as written, and the
// rest of the line is read as arguments only. Any other line is read as the runtime reads it.
inline std::vector<std::string> SplitResolvedCommandLine(std::string_view line,
                                                         std::size_t nameLength) {
    const std::string_view name = line.substr(0, nameLength);
    const bool quotedLine = !line.empty() && line.front() == '"';
    bool blankInName = false;
    for (const char c : name) {
        blankInName = blankInName || IsWhiteSpace(c);
    }
    if (quotedLine || !blankInName) {
        return SplitCommandLine(line);
    }
    // After a leading blank the runtime's program name is empty and the rest are arguments.
    std::vector<std::string> argv = SplitCommandLine(" " + std::string(line.substr(name.size())));
    argv.front() = std::string(name);
    return argv;
}

// The examples of the runtime's documentation: a command line after the program name, and the
// argv[1] onwards it gives.
struct DocumentedExample {
    const char* arguments;
    std::vector<std::string> argv;
};

inline const std::vector<DocumentedExample>& DocumentedExamples() {
    static const std::vector<DocumentedExample> examples{
        {R"("a b c" d e)", {"a b c", "d", "e"}},
        {R"("ab\"c" "\\" d)", {R"(ab"c)", R"(\)", "d"}},
        {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(a"b"" c d)", {R"(ab" c d)"}},
    };
    return examples;
}

// Module names the engine is started by, unquoted, with the name the lookup finds the program by
// and the argv the program must receive.
struct ResolvedExample {
    const char* line;
    const char* name;
    std::vector<std::string> argv;
};

inline const std::vector<ResolvedExample>& ResolvedExamples() {
    static const std::vector<ResolvedExample> examples{
        {R"(Data\My Engine\Quillmere.exe)",
         R"(Data\My Engine\Quillmere.exe)",
         {R"(Data\My Engine\Quillmere.exe)"}},
        {R"(Data\My Engine\Quillmere.exe -x)",
         R"(Data\My Engine\Quillmere.exe)",
         {R"(Data\My Engine\Quillmere.exe)", "-x"}},
        {R"(Data\My Engine\Quillmere -x)",
         R"(Data\My Engine\Quillmere)",
         {R"(Data\My Engine\Quillmere)", "-x"}},
        {R"(Data\System\Quillmere.exe)",
         R"(Data\System\Quillmere.exe)",
         {R"(Data\System\Quillmere.exe)"}},
    };
    return examples;
}

} // namespace reference
