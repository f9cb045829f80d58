// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The Windows ANSI code page (Windows-1252), in which the engine's Windows tools hand texts to
// the settings file: one byte per character. The five bytes it leaves undefined stand for the
// control characters of the same number, so that every byte goes back unchanged. The one
// conversion of other characters into it, for the settings file's UTF-16 form and for the
// window's texts alike.
namespace platform {

// The character of a byte.
char32_t CharacterOf1252(unsigned char byte);

// Appends what Windows' own conversion into the code page (with its best fit) makes of one
// character: its byte; for a character the code page lacks, a look-alike where one is known (Ω as
// O, Ā as A), else '?'. A character beyond the Basic Multilingual Plane is two UTF-16 units, and
// gives "??"; an unpaired surrogate gives '?'.
void AppendAs1252(std::string& out, char32_t character);

// AppendAs1252 of each character of text.
std::string To1252(std::u32string_view text);

} // namespace platform
