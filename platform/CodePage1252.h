// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

// The Windows ANSI code page (Windows-1252), in which the engine's Windows tools hand texts to
// the settings file: one byte per character. The five bytes it leaves undefined stand for the
// control characters of the same number, so that every byte goes back unchanged.
namespace platform {

namespace cp1252 {

// Characters of bytes 0x80 to 0x9F; the undefined ones map to themselves. Every other byte is
// the character of the same number.
inline constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace cp1252

inline char32_t CharacterOf1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? cp1252::HighControls[byte - 0x80] : char32_t{byte};
}

// The byte of a character of the code page; std::nullopt for any other character.
inline std::optional<unsigned char> ByteOf1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<unsigned char>(character);
    }
    for (unsigned index = 0; index < 32; ++index) {
        if (cp1252::HighControls[index] == character) {
            return static_cast<unsigned char>(0x80 + index);
        }
    }
    return std::nullopt;
}

} // namespace platform
