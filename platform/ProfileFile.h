#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Profile (INI) files read and edited one entry at a time, as the Windows profile functions do,
// so that a Windows build of the engine sharing the same folder sees the same values.
namespace platform {

// The value of Key in the first section named Section (both matched ignoring ASCII case and the
// blanks and tabs around them), with blanks and tabs around it and one pair of matching
// surrounding quotes removed; "" when the section or key is missing.
std::string ReadProfileValue(std::string_view content, std::string_view section,
                             std::string_view key);

// The content with Key of Section set to Value, every other byte as it was; std::nullopt when
// the stored value already equals Value, so the file need not be touched.
std::optional<std::string> EditProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key, std::string_view value);

// Counterparts of GetPrivateProfileStringA and WritePrivateProfileStringA for one entry.
// fileName is a Windows path (see MapWindowsPath). Texts end at their terminating zero.

// Copies the value (or defaultValue, "" when null, if there is none) into buffer, cut to
// size - 1 characters and followed by a zero; returns the number of characters copied.
std::size_t GetPrivateProfileStringA(const char* section, const char* key,
                                     const char* defaultValue, char* buffer, std::size_t size,
                                     const char* fileName);

// Sets one entry, creating the file (not its folder) when needed. The file is replaced
// atomically, so it is never left half written. Returns false when nothing could be written:
// a missing folder, a read-only file, a null argument.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

} // namespace platform
