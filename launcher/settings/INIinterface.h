// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// The engine's settings file, relative to the engine's folder (the current directory).
inline constexpr const char* SettingsFilePath = "data\\stdconfig\\engine.ini";

// Longest section, key or value handed to the profile functions; longer texts are cut.
inline constexpr std::size_t SettingTextLength = 254;

// The value of Key in Section of the settings file, without the blanks before it; "" when the
// file, the section or the key is missing, or the file cannot be read. Never throws.
std::string ReadINIValue(const std::string& Section, const std::string& Key);

// Sets Key in Section of the settings file to Value. Returns whether the entry was written;
// when it was not, errno tells why. Never throws.
bool WriteINIValue(const std::string& Section, const std::string& Key, const std::string& Value);

// Whether the settings file is there: a regular file at SettingsFilePath, found as the two
// operations above find it.
bool SettingsFileExists();
