// SPDX-License-Identifier: MIT
#include "core/settings/Resolution.h"

#include <cstdint>

namespace {

// A character that is no digit, or whose digit is too large for the base, gives -1, so "a" ends a
// decimal number but counts as 10 in a hexadecimal one.
int DigitValue(char character, int base) {
    int value = -1;
    if (character >= '0' && character <= '9')
        value = character - '0';
    else if (character >= 'a' && character <= 'f')
        value = character - 'a' + 10;
    else if (character >= 'A' && character <= 'F')
        value = character - 'A' + 10;
    return value < base ? value : -1;
}

} // namespace

int ToWholeNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';

    int base = 10;
    if (at < text.size() && (text[at] == '$' || text[at] == 'x' || text[at] == 'X')) {
        base = 16;
        ++at;
    } else if (at + 1 < text.size() && text[at] == '0' &&
               (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }

    // Hexadecimal covers all 32 bits; decimal stops at the largest value its sign allows.
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = DigitValue(text[at], base);
        // Tested before the digit is taken in, so the value never passes the limit and the 64-bit
        // product cannot overflow: "2147483648" stops at 214748364.
        if (digit < 0 || value * base + digit > limit)
            break;
        value = value * base + digit;
    }
    // The sign counts only when the loop used up the text: "-12" gives -12, but "-12a" gives 12.
    if (at == text.size() && negative)
        value = -value;
    // Going through 32 unsigned bits lets hexadecimal reach the negative numbers: "$FFFFFFFF"
    // gives -1.
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

bool IsWidescreen(const std::string& width, const std::string& height) {
    const int w = ToWholeNumber(width);
    const int h = ToWholeNumber(height);
    // The zero test comes first and guards the division; exactly 4:3, such as 1024 by 768, is not
    // wider.
    return h != 0 && static_cast<double>(w) / static_cast<double>(h) > 4.0 / 3.0;
}

ResolutionParts SplitResolution(const std::string& text) {
    const std::size_t x = text.find('x');
    const std::size_t mark = text.find(" (");
    const std::size_t start = x == std::string::npos ? 0 : x + 1;
    // For "1280x720 (widescreen)" start is 5 and end is 8, giving "720". A mark before the "x"
    // puts end below start, where the unsigned length would wrap, so the height is then left
    // empty.
    const std::size_t end = mark == std::string::npos ? text.size() : mark;
    return {x == std::string::npos ? std::string() : text.substr(0, x),
            end > start ? text.substr(start, end - start) : std::string()};
}
