// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A text's new bytes as its old bytes with edits spliced in (offsets in the old bytes, in order,
// none overlapping), so that a save writes them piece by piece and never makes the new text whole
// beside the old one. The old bytes must outlive it and stay as they are.
struct SplicedText {
    std::string_view base;
    std::vector<ProfileEdit> edits;

    std::size_t size() const;
    // Whether the new bytes are the old ones: no edit, or none that changes a byte.
    bool sameAsBase() const;
    // The new bytes, in pieces: every one of them, in order, empty ones left out.
    std::vector<std::string_view> pieces() const;
    // The new bytes, made whole.
    std::string whole() const;
};

// The sections of one text, found in one pass over it (from one '[' to the next), for a run of
// look-ups that must not each scan the whole text (the fifteen reads of a load, the fourteen edits
// of a save). A section's entries are indexed the first time one of its keys is asked for, in one
// pass over that section, and only as far as the look-ups need. Names match as FindProfileValue
// matches them, and the same entry wins: the first section of a name, and the first entry of a key
// within it. The text must outlive the index and stay as it is; the index keeps nothing else.
class ProfileIndex {
public:
    explicit ProfileIndex(std::string_view content);
    ~ProfileIndex();
    ProfileIndex(const ProfileIndex&) = delete;
    ProfileIndex& operator=(const ProfileIndex&) = delete;

    // What FindProfileValue(content, section, key) gives.
    std::optional<std::string> find(std::string_view section, std::string_view key);

    // Where an entry is or would go, as PlanProfileEdit looks for it (offsets in the content).
    struct Place {
        bool sectionFound = false;
        std::size_t after = 0;   // a new entry goes here: after the section's last entry line
        bool afterEnded = false; // whether a line ending stands before `after`
        bool keyFound = false;
        std::size_t valueBegin = 0; // the raw text after the entry's '=', when found
        std::size_t valueEnd = 0;
    };
    Place locate(std::string_view section, std::string_view key);

private:
    struct Section;
    struct Body;
    const Section* named(std::string_view name) const;

    std::string_view content_;
    std::vector<Section> sections_;    // every section line, in order
    std::vector<std::uint32_t> slots_; // open addressing by name: 1 + the first section of it
    std::vector<Body> bodies_;         // the sections looked up, as far as they are indexed
};

// A run of edits of one text, as PlanProfileEdit would make them one after the other, each on
// the text the edits before it left, planned against one index of the text and applied in one
// forward pass: the result is byte for byte that of the single edits in a row.
class ProfileEditPlan {
public:
    explicit ProfileEditPlan(std::string_view content);

    enum class Outcome {
        Unchanged, // the entry already holds the value, or the key is not storable
        Planned,
        Refused, // `fits` said no: the plan is as it was
    };
    // Plans setting Key of Section to Value. `fits`, when given, is asked first with the text the
    // edit takes out of the current text and the text it puts in.
    Outcome
    set(std::string_view section, std::string_view key, std::string_view value,
        const std::function<bool(std::string_view removed, std::string_view inserted)>& fits = {});

    // The planned edits as splices of the original content: in order, none overlapping.
    std::vector<ProfileEdit> edits() const;
    // The content with every edit applied, in pieces.
    SplicedText spliced() const { return {content_, edits()}; }

private:
    struct Added {
        std::string key, value; // as written: the key cut at its line end, not trimmed
    };
    struct NewSection {
        std::string name; // as written
        std::vector<Added> entries;
    };
    static Added* FindAdded(std::vector<Added>& entries, std::string_view key);

    std::string_view content_;
    ProfileIndex index_;
    std::string lineEnding_;
    bool unterminated_ = false;  // the content ends in a line without its line ending
    bool endLineEnding_ = false; // that line gets one, as the first addition at the end gives it
    std::map<std::size_t, std::pair<std::size_t, std::string>> replaced_; // begin: end, value
    std::map<std::size_t, std::vector<Added>> added_; // after the last entry of a section
    std::vector<NewSection> newSections_;             // at the end, in the order made
};

} // namespace platform
