// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A second, deliberately slow reading of the window's whole-number conversion, kept apart from
// the launcher's own code so that the two can be compared: leading spaces are skipped, an
// optional sign follows, then decimal digits, or hexadecimal ones after "$", "x", "X", "0x" or
// "0X". The digits are kept as text and compared with the largest allowed value as text, so
// no arithmetic can overflow on the way. Conversion stops at the first character that is no
// digit, or before a digit that would leave the 32-bit range (decimal: up to 2147483647, or
// 2147483648 after "-"; hexadecimal: up to FFFFFFFF); the sign counts only when every
// character was converted. The value is then taken as a 32-bit two's-complement number.
namespace reference {

inline bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the digit text (no leading zeros) is at most the limit text (same base, no leading
// zeros), compared as numbers: a shorter text is smaller, equal lengths compare digit by digit.
inline bool AtMost(const std::string& digits, const std::string& limit) {
    auto upper = [](std::string text) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'f') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return text;
    };
    const std::string a = upper(digits);
    const std::string b = upper(limit);
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a <= b; // '0'-'9' sort before 'A'-'F'
}

inline int WholeNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    bool hex = false;
    const std::string_view rest = text.substr(at);
    if (rest.substr(0, 2) == "0x" || rest.substr(0, 2) == "0X") {
        hex = true;
        at += 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hex = true;
        at += 1;
    }
    const std::string limit = hex ? "FFFFFFFF" : (negative ? "2147483648" : "2147483647");

    std::string digits; // without leading zeros
    bool stoppedEarly = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (!(hex ? IsHexDigit(c) : IsDecimalDigit(c))) {
            stoppedEarly = true;
            break;
        }
        std::string longer = digits;
        if (!(longer.empty() && c == '0')) {
            longer.push_back(c);
        }
        if (!AtMost(longer, limit)) {
            stoppedEarly = true;
            break;
        }
        digits = longer;
    }

    // The digits now fit in 32 bits unsigned; read them the long way.
    std::uint64_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (IsDecimalDigit(c)) {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            digit = c - 'A' + 10;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (negative && !stoppedEarly) {
        value = (~value + 1) & 0xFFFFFFFFu; // two's complement of the 32-bit value
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
    return bits >= 0x80000000u ? static_cast<int>(static_cast<std::int64_t>(bits) - 0x100000000LL)
                               : static_cast<int>(bits);
}

} // namespace reference
