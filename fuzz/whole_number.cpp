// SPDX-License-Identifier: MIT
// The resolution's whole-number conversion (core/settings/Resolution) against the slow
// reading of the same rule in reference/WholeNumber.h.

#include "FuzzCheck.h"
#include "reference/WholeNumber.h"

#include "core/settings/Resolution.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int expected = reference::WholeNumber(text);
    const int actual = ToWholeNumber(text);
    FUZZ_CHECK(actual == expected, "%s converts to %d, not %d", fuzz::Quoted(text).c_str(), actual,
               expected);
    return 0;
}
