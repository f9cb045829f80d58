// SPDX-License-Identifier: MIT
// Windows command-line splitting (core/process/ProcessStart) against the plain reading of the
// Microsoft C runtime's rules in reference/WindowsCommandLine.h, both for the line alone and for
// the argv a started program receives once the lookup found it. That reading is first checked
// against the documented examples and the engine's module names, so a wrong reference stops the
// run instead of passing.

#include "FuzzCheck.h"
#include "reference/WindowsCommandLine.h"

#include "core/process/WindowsCommandLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Describe(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& argument : argv) {
        out += " " + fuzz::Quoted(argument);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const reference::DocumentedExample& example : reference::DocumentedExamples()) {
        std::vector<std::string> expected{"prog"};
        expected.insert(expected.end(), example.argv.begin(), example.argv.end());
        const std::string line = std::string("prog ") + example.arguments;
        const std::vector<std::string> argv = reference::SplitCommandLine(line);
        FUZZ_CHECK(argv == expected, "the reference splits %s into%s, not%s",
                   fuzz::Quoted(line).c_str(), Describe(argv).c_str(), Describe(expected).c_str());
    }
    for (const reference::ResolvedExample& example : reference::ResolvedExamples()) {
        const std::string line = example.line;
        const std::string name = example.name;
        FUZZ_CHECK(line.compare(0, name.size(), name) == 0, "%s does not begin with %s",
                   fuzz::Quoted(line).c_str(), fuzz::Quoted(name).c_str());
        const std::vector<std::string> argv =
            reference::SplitResolvedCommandLine(line, name.size());
        FUZZ_CHECK(argv == example.argv, "the reference starts %s found as %s with%s, not%s",
                   fuzz::Quoted(line).c_str(), fuzz::Quoted(name).c_str(), Describe(argv).c_str(),
                   Describe(example.argv).c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> expected = reference::SplitCommandLine(line);
    const std::vector<std::string> argv = platform::SplitWindowsCommandLine(line);
    FUZZ_CHECK(argv == expected, "%s splits into%s, not%s", fuzz::Quoted(line).c_str(),
               Describe(argv).c_str(), Describe(expected).c_str());

    // The arguments alone: after a leading blank the program name is empty and every later
    // argument follows the argument rules.
    std::vector<std::string> expectedArguments = reference::SplitCommandLine(" " + line);
    expectedArguments.erase(expectedArguments.begin());
    const std::vector<std::string> arguments = platform::SplitWindowsArguments(line);
    FUZZ_CHECK(arguments == expectedArguments, "arguments %s split into%s, not%s",
               fuzz::Quoted(line).c_str(), Describe(arguments).c_str(),
               Describe(expectedArguments).c_str());

    // The argv of the started program for the names the lookup can find it by in an unquoted
    // line: the prefixes ending before a blank, then the whole line; a quoted line must read the
    // same whatever the length. The first four prefixes already hold no blank, one and several;
    // checking every one would make each run quadratic in the line's length.
    constexpr std::size_t kPrefixes = 4;
    std::vector<std::size_t> nameLengths;
    for (std::size_t i = 0; i < line.size() && nameLengths.size() < kPrefixes; ++i) {
        if (reference::IsWhiteSpace(line[i])) {
            nameLengths.push_back(i);
        }
    }
    nameLengths.push_back(line.size());
    for (const std::size_t nameLength : nameLengths) {
        const std::vector<std::string> expectedStarted =
            reference::SplitResolvedCommandLine(line, nameLength);
        const std::vector<std::string> started =
            platform::SplitResolvedCommandLine(line, nameLength);
        FUZZ_CHECK(started == expectedStarted,
                   "%s found by its first %zu bytes starts with%s, not%s",
                   fuzz::Quoted(line).c_str(), nameLength, Describe(started).c_str(),
                   Describe(expectedStarted).c_str());
    }
    return 0;
}
