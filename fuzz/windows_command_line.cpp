// SPDX-License-Identifier: MIT
// Windows command-line splitting (platform/ProcessStart) against the plain reading of the
// Microsoft C runtime's rules in reference/WindowsCommandLine.h. That reading is first checked
// against the documented examples, so a wrong reference stops the run instead of passing.

#include "FuzzCheck.h"
#include "reference/WindowsCommandLine.h"

#include "platform/ProcessStart.h"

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
    return 0;
}
