// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace platform {

// Blanks around names and values in profile files and between command-line arguments.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Windows accepts both slashes between the parts of a path.
inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Windows compares file, section and key names ignoring case, for ASCII letters only.
inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

} // namespace platform
