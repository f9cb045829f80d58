// SPDX-License-Identifier: MIT
#pragma once

#include "core/text/ProfileText.h"

#include <optional>
#include <string>
#include <string_view>

// Profile files in Unicode, as the Windows profile functions treat them: a file that starts with
// a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) holds UTF-16 text; any other
// file, UTF-16 without a mark included, holds single-byte text. Callers always speak code page
// 1252 (see CodePage1252.h): names and values they give are converted to the file's encoding,
// and values read are converted back.
//
// UTF-16 text is parsed and edited as UTF-8 (ProfileText.h sees the same ASCII structure), and
// an edit is carried back as a splice of the file's own bytes, so that every byte outside the
// edited entry stays as it was, unpaired surrogates and a stray last byte included.
namespace platform {

enum class ProfileEncoding { SingleByte, Utf16LittleEndian, Utf16BigEndian };

ProfileEncoding DetectProfileEncoding(std::string_view file);

// FindProfileValue for the bytes of a file in any encoding; the value in code page 1252.
std::optional<std::string> FindProfileFileValue(std::string_view file, std::string_view section,
                                                std::string_view key);

// PlanProfileEdit for the bytes of a file in any encoding. Section, key and value are code page
// 1252 text; the splice is of the file's bytes, and what it inserts is in the file's encoding.
std::optional<ProfileEdit> PlanProfileFileEdit(std::string_view file, std::string_view section,
                                               std::string_view key, std::string_view value);

// ProfileIndex for the bytes of a file in any encoding: the file is decoded once, when made.
// Names are code page 1252 text, and so are the values found. The file must outlive the index.
class ProfileFileIndex {
public:
    explicit ProfileFileIndex(std::string_view file);
    ProfileFileIndex(const ProfileFileIndex&) = delete;
    ProfileFileIndex& operator=(const ProfileFileIndex&) = delete;

    // What FindProfileFileValue(file, section, key) gives.
    std::optional<std::string> find(std::string_view section, std::string_view key);

private:
    ProfileEncoding encoding_;
    std::string text_; // a UTF-16 file's text as UTF-8; empty for a single-byte file
    ProfileIndex index_;
};

// ProfileEditPlan for the bytes of a file in any encoding, as PlanProfileFileEdit would edit it
// one entry after the other: the file is decoded and indexed once, and written out in one pass.
// The file must outlive the plan.
class ProfileFileEditPlan {
public:
    explicit ProfileFileEditPlan(std::string_view file);
    ProfileFileEditPlan(const ProfileFileEditPlan&) = delete;
    ProfileFileEditPlan& operator=(const ProfileFileEditPlan&) = delete;

    // Plans the edit unless it would make the file larger than maxSize bytes (Refused: the plan
    // stays as it was). Section, key and value are code page 1252 text.
    ProfileEditPlan::Outcome set(std::string_view section, std::string_view key,
                                 std::string_view value, std::size_t maxSize);
    // The size of the file with every edit planned so far.
    std::size_t size() const { return size_; }
    // The file's bytes with every edit applied, as splices of the file's own bytes.
    SplicedText spliced() const;

private:
    std::string_view file_;
    ProfileEncoding encoding_;
    std::string text_; // as in ProfileFileIndex
    ProfileEditPlan plan_;
    std::size_t size_;
};

// The steps the functions above are made of, each tested on its own.

// The UTF-16 units after the byte-order mark as UTF-8. An unpaired surrogate becomes the
// three-byte form of its number, so that no unit is lost; a last odd byte is left out.
std::string Utf16ToUtf8(std::string_view units, ProfileEncoding encoding);
// The inverse of Utf16ToUtf8.
std::string Utf8ToUtf16(std::string_view text, ProfileEncoding encoding);

std::string AnsiToUtf8(std::string_view ansi);
// Each character becomes what Windows' conversion into the code page makes of it (see
// AppendAs1252 in CodePage1252.h).
std::string Utf8ToAnsi(std::string_view text);

} // namespace platform
