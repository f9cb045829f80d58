// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>

// Texts move between the settings file and the window one byte per character, in the code page
// of core/settings/SettingsText.h.

// Every byte becomes one character, which goes back to the same byte.
QString FromAnsi(const std::string& bytes);

// Every character becomes its byte, converted as Windows converts into the code page (see
// core/settings/SettingsText.h): a character the code page lacks becomes a look-alike (Ω as O) or
// '?'.
std::string ToAnsi(const QString& text);
