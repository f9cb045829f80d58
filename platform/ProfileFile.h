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

// Whether Key can be written so that it reads back as itself and as nothing else: after the
// blanks and tabs around it, it must not begin with '[' (a section line), ';' or '#' (a comment),
// nor hold an '=' (the entry would split there). Texts are first cut at their first CR or LF.
bool IsStorableProfileKey(std::string_view key);

// The content with Key of Section set to Value, every other byte as it was; std::nullopt when
// the stored value already equals Value, so the file need not be touched.
// Section, Key and Value are cut at their first CR or LF, so no text can add lines. The first
// matching entry of the first matching section gets the new text after its '=' (the raw text
// there is what is compared with Value). A new key goes directly after the last entry line of
// that section, or after the section line when it has no entries; a new section goes at the end
// of the file. New lines end with the file's first line ending, CRLF when it has none yet.
// A key that is not storable (see IsStorableProfileKey) leaves the content as it is: std::nullopt.
std::optional<std::string> EditProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key, std::string_view value);

// Counterparts of GetPrivateProfileStringA and WritePrivateProfileStringA for one entry.
// fileName is a Windows path (see MapWindowsPath). Texts end at their terminating zero.

// Copies the value (or defaultValue, "" when null, if there is none) into buffer, cut to
// size - 1 characters and followed by a zero; returns the number of characters copied. A null
// section or key also gives the default: listing names is not supported.
std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size, const char* fileName);

// Sets one entry, creating the file (not its folder) when needed. The file is replaced
// atomically, so it is never left half written; its permission bits are kept, and when it is a
// symbolic link the link stays and its target is replaced. A process killed while writing may
// leave a temporary file ".NAME.XXXXXX" beside the file; a failed write removes its own.
// Returns true when the entry holds Value afterwards (an unchanged value leaves the file
// untouched). Returns false when nothing could be written: a missing folder, a read-only file
// (no write permission bit, or not writable by the caller, root included), a key that is not
// storable, a null argument.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

} // namespace platform
