// SPDX-License-Identifier: MIT
// The profile reader and editor (core/text/ProfileText). The input is the section, the key and
// the value, each ended by a NUL byte, then the content. Besides running clean under the
// sanitizers, every edit must hold these properties:
// - a key that cannot be stored is refused (std::nullopt) and nothing changes;
// - after an edit, the entry reads back as the value cut at its first CR or LF, without the
//   blanks and tabs around it and without one pair of matching quotes;
// - "unchanged" (std::nullopt for a storable key) comes only when the entry already reads so;
// - every other entry of the content reads as before;
// - a run of edits planned at once (ProfileEditPlan) gives byte for byte what the same edits one
//   after the other give, and the index (ProfileIndex) reads what the search of the text reads.

#include "FuzzCheck.h"

#include "core/text/ProfileText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using platform::FindProfileValue;
using platform::IsStorableProfileKey;
using platform::PlanProfileEdit;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::string_view CutAtLineEnd(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !IsLineEnd(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// How a stored value reads: trimmed, then one pair of matching quotes removed.
std::string ReadsAs(std::string_view written) {
    std::string_view value = Trim(CutAtLineEnd(written));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Names as the reader matches them: blanks and tabs around them dropped, ASCII case ignored.
std::string NameKey(std::string_view name) {
    std::string key(Trim(name));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// The (section, key) pairs to compare before and after editing a key of editedSection: every
// pair written in the content, and every key of the content asked in editedSection (so that
// an entry before any section, or in another one, cannot start to read there). A plain reading
// of the lines: a line starting with '[' (after blanks) and holding a later ']' opens a section
// named by the text up to the last ']'; a line that is no comment and holds '=' is an entry of
// the section above it (or of none, before the first). Duplicates cost only time.
std::vector<std::pair<std::string, std::string>> PairsToCompare(std::string_view content,
                                                                std::string_view editedSection) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string section;
    bool inSection = false;
    std::size_t at = 0;
    if (content.substr(0, 3) == "\xEF\xBB\xBF") {
        at = 3;
    }
    while (at < content.size()) {
        std::size_t end = at;
        while (end < content.size() && !IsLineEnd(content[end])) {
            ++end;
        }
        const std::string_view line = content.substr(at, end - at);
        at = end;
        if (at < content.size() && content[at] == '\r' && at + 1 < content.size() &&
            content[at + 1] == '\n') {
            at += 2;
        } else if (at < content.size()) {
            at += 1;
        }

        const std::string_view text = Trim(line);
        const std::size_t close = text.rfind(']');
        if (!text.empty() && text.front() == '[' && close != std::string_view::npos && close > 0) {
            section = std::string(line.substr(line.find('[') + 1));
            section.resize(section.rfind(']'));
            inSection = true;
        } else if (!text.empty() && (text.front() == ';' || text.front() == '#')) {
            continue;
        } else if (line.find('=') != std::string_view::npos) {
            const std::string key(line.substr(0, line.find('=')));
            if (inSection) {
                pairs.emplace_back(section, key);
            }
            pairs.emplace_back(editedSection, key);
        }
    }
    return pairs;
}

// The content with the edit applied, as the file is written; std::nullopt when there is none.
std::optional<std::string> Edited(std::string_view content, std::string_view section,
                                  std::string_view key, std::string_view value) {
    const std::optional<platform::ProfileEdit> edit = PlanProfileEdit(content, section, key, value);
    if (!edit) {
        return std::nullopt;
    }
    FUZZ_CHECK(edit->offset <= content.size() && edit->removed <= content.size() - edit->offset,
               "the edit at %zu removes %zu of %zu bytes", edit->offset, edit->removed,
               content.size());
    std::string result(content.substr(0, edit->offset));
    result += edit->inserted;
    result += content.substr(edit->offset + edit->removed);
    return result;
}

// The edit of the input, then edits that meet it: another section, another key of the same
// section, the same key again; planned at once and made one after the other.
void CheckPlanAsSingleEdits(std::string_view content, std::string_view section,
                            std::string_view key, std::string_view value) {
    const std::string otherKey = std::string(key) + "2";
    const std::string otherValue = "x" + std::string(value);
    const std::pair<std::string_view, std::string_view> names[] = {
        {section, key}, {"Fuzz", key}, {section, otherKey}, {section, key}};
    const std::string_view values[] = {value, value, otherValue, otherValue};
    platform::ProfileEditPlan plan(content);
    std::string oneByOne(content);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const auto [editSection, editKey] = names[i];
        plan.set(editSection, editKey, values[i]);
        if (const std::optional<std::string> edited =
                Edited(oneByOne, editSection, editKey, values[i])) {
            oneByOne = *edited;
        }
    }
    FUZZ_CHECK(plan.spliced().whole() == oneByOne, "planned at once %s, one after the other %s",
               fuzz::Quoted(plan.spliced().whole()).c_str(), fuzz::Quoted(oneByOne).c_str());
    platform::ProfileIndex index(content);
    for (const auto& [readSection, readKey] : names) {
        FUZZ_CHECK(index.find(readSection, readKey) ==
                       FindProfileValue(content, readSection, readKey),
                   "the index reads [%s] %s otherwise in %s", fuzz::Quoted(readSection).c_str(),
                   fuzz::Quoted(readKey).c_str(), fuzz::Quoted(content).c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProfileFields fields =
        fuzz::SplitProfileFields({reinterpret_cast<const char*>(data), size});
    const std::string_view section = fields.section, key = fields.key, value = fields.value;
    const std::string_view content = fields.rest;

    const std::optional<std::string> edited = Edited(content, section, key, value);
    CheckPlanAsSingleEdits(content, section, key, value);
    if (!IsStorableProfileKey(key)) {
        FUZZ_CHECK(!edited, "key %s", fuzz::Quoted(key).c_str());
        return 0;
    }

    // The edit cuts the names at their first CR or LF; so does the read-back.
    const std::string_view writtenSection = CutAtLineEnd(section);
    const std::string_view writtenKey = CutAtLineEnd(key);
    const std::string expected = ReadsAs(value);
    const std::optional<std::string> before = FindProfileValue(content, writtenSection, writtenKey);
    if (!edited) {
        FUZZ_CHECK(before && *before == expected, "unchanged, but [%s] %s reads %s, not %s, in %s",
                   fuzz::Quoted(writtenSection).c_str(), fuzz::Quoted(writtenKey).c_str(),
                   before ? fuzz::Quoted(*before).c_str() : "nothing",
                   fuzz::Quoted(expected).c_str(), fuzz::Quoted(content).c_str());
        return 0;
    }

    const std::optional<std::string> after = FindProfileValue(*edited, writtenSection, writtenKey);
    FUZZ_CHECK(after && *after == expected, "[%s] %s reads %s, not %s, in %s",
               fuzz::Quoted(writtenSection).c_str(), fuzz::Quoted(writtenKey).c_str(),
               after ? fuzz::Quoted(*after).c_str() : "nothing", fuzz::Quoted(expected).c_str(),
               fuzz::Quoted(*edited).c_str());

    const std::string editedSection = NameKey(writtenSection);
    const std::string editedKey = NameKey(writtenKey);
    for (const auto& [otherSection, otherKey] : PairsToCompare(content, writtenSection)) {
        if (NameKey(otherSection) == editedSection && NameKey(otherKey) == editedKey) {
            continue;
        }
        const std::optional<std::string> was = FindProfileValue(content, otherSection, otherKey);
        const std::optional<std::string> is = FindProfileValue(*edited, otherSection, otherKey);
        FUZZ_CHECK(was == is, "[%s] %s read %s and reads %s after the edit, in %s",
                   fuzz::Quoted(otherSection).c_str(), fuzz::Quoted(otherKey).c_str(),
                   was ? fuzz::Quoted(*was).c_str() : "nothing",
                   is ? fuzz::Quoted(*is).c_str() : "nothing", fuzz::Quoted(*edited).c_str());
    }
    return 0;
}
