// SPDX-License-Identifier: MIT
// The window's texts (launcher/window/AnsiText): every byte string read from the settings file
// comes back unchanged when the window writes it again, one character per byte.

#include "FuzzCheck.h"

#include "launcher/window/AnsiText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString text = FromAnsi(bytes);
    FUZZ_CHECK(static_cast<std::size_t>(text.size()) == bytes.size(), "%s gives %lld characters",
               fuzz::Quoted(bytes).c_str(), static_cast<long long>(text.size()));
    const std::string back = ToAnsi(text);
    FUZZ_CHECK(back == bytes, "%s comes back as %s", fuzz::Quoted(bytes).c_str(),
               fuzz::Quoted(back).c_str());
    return 0;
}
