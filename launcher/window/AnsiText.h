// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>

// Texts move between the settings file and the window one byte per character, in the Windows
// ANSI code page (Windows-1252), as the engine's Windows tools read and write them.

// Every byte becomes one character; the five bytes Windows-1252 leaves undefined become the
// control characters of the same number, so that every byte read goes back unchanged.
QString FromAnsi(const std::string& bytes);

// Every character becomes its byte, converted as Windows converts into the code page (see
// core/settings/SettingsText.h): a character the code page lacks becomes a look-alike (Ω as O) or
// '?'.
std::string ToAnsi(const QString& text);
