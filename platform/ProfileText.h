// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text of a profile (INI) file, read and edited one entry at a time as the Windows profile
// functions do, so that a Windows build of the engine sharing the same folder sees the same
// values. No file is touched here: see ProfileFile.h.
namespace platform {

// The value of Key in the first section named Section (both matched ignoring ASCII case and the
// blanks and tabs around them), with blanks and tabs around it and one pair of matching
// surrounding quotes removed; std::nullopt when the section or key is missing.
std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key);

// Whether Key can be written so that it reads back as itself and as nothing else: after the
// blanks and tabs around it, it must not begin with '[' (a section line), ';' or '#' (a comment),
// nor hold an '=' (the entry would split there). Texts are first cut at their first CR or LF.
bool IsStorableProfileKey(std::string_view key);

// The edit that sets Key of Section to Value, as a splice: `removed` bytes at `offset` of the
// content give way to `inserted`, every other byte stays as it was. std::nullopt when the stored
// value already equals Value, so the file need not be touched.
// Section, Key and Value are cut at their first CR or LF, so no text can add lines. The first
// matching entry of the first matching section gets the new text after its '=' (the raw text
// there is what is compared with Value). A new key goes directly after the last entry line of
// that section, or after the section line when it has no entries; a new section goes at the end
// of the file. New lines end with the file's first line ending, CRLF when it has none yet.
// A key that is not storable (see IsStorableProfileKey) leaves the content as it is: std::nullopt.
struct ProfileEdit {
    std::size_t offset = 0;
    std::size_t removed = 0;
    std::string inserted;
};
std::optional<ProfileEdit> PlanProfileEdit(std::string_view content, std::string_view section,
                                           std::string_view key, std::string_view value);

} // namespace platform
