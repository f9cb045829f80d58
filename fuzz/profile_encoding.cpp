// SPDX-License-Identifier: MIT
// Edits of UTF-16 profile files (core/text/ProfileEncoding). The input is the section, the key and
// the value (code page 1252), each ended by a NUL byte, then one byte choosing the byte order
// ('B' big-endian, anything else little-endian), then the file's units after its byte-order
// mark. Besides running clean under the sanitizers:
// - the units come back from the text the parser sees as they were (a last odd byte aside);
// - an edit is planned exactly when the parser plans one on that text, and the spliced file
//   keeps its mark and its units' alignment and decodes to the text the parser's edit gives;
// - the edited entry reads back as the value, in code page 1252, cut at its first CR or LF and
//   without the blanks and tabs around it and one pair of matching quotes;
// - the edit and one of another key of its section, planned at once on the file
//   (ProfileFileEditPlan), give the bytes of the two edits one after the other, and the file's
//   index (ProfileFileIndex) reads what the search of the file reads.

#include "FuzzCheck.h"

#include "core/text/ProfileEncoding.h"
#include "core/text/ProfileText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using platform::ProfileEncoding;

namespace {

std::string_view CutAtLineEnd(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string ReadsAs(std::string_view written) {
    std::string_view value = CutAtLineEnd(written);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value.remove_suffix(value.size() - (value.find_last_not_of(" \t") + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProfileFields fields =
        fuzz::SplitProfileFields({reinterpret_cast<const char*>(data), size});
    const std::string_view section = fields.section, key = fields.key, value = fields.value;
    const std::string_view input = fields.rest;
    const bool big = !input.empty() && input.front() == 'B';
    const std::string_view units = input.empty() ? input : input.substr(1);
    const ProfileEncoding encoding =
        big ? ProfileEncoding::Utf16BigEndian : ProfileEncoding::Utf16LittleEndian;
    const std::string file = (big ? "\xFE\xFF" : "\xFF\xFE") + std::string(units);

    const std::string text = platform::Utf16ToUtf8(units, encoding);
    const std::string_view whole = units.substr(0, units.size() & ~std::size_t{1});
    FUZZ_CHECK(platform::Utf8ToUtf16(text, encoding) == whole, "units %s",
               fuzz::Quoted(units).c_str());

    {
        const std::string otherKey = std::string(key) + "2";
        platform::ProfileFileEditPlan plan(file);
        std::string oneByOne = file;
        for (const std::string_view editKey : {key, std::string_view(otherKey)}) {
            plan.set(section, editKey, value, std::size_t{64} << 20);
            if (const std::optional<platform::ProfileEdit> single =
                    platform::PlanProfileFileEdit(oneByOne, section, editKey, value)) {
                oneByOne.replace(single->offset, single->removed, single->inserted);
            }
        }
        FUZZ_CHECK(plan.spliced().whole() == oneByOne && plan.size() == oneByOne.size(),
                   "planned at once %s, one after the other %s",
                   fuzz::Quoted(plan.spliced().whole()).c_str(), fuzz::Quoted(oneByOne).c_str());
        platform::ProfileFileIndex index(file);
        FUZZ_CHECK(index.find(section, key) == platform::FindProfileFileValue(file, section, key),
                   "the index reads [%s] %s otherwise in %s", fuzz::Quoted(section).c_str(),
                   fuzz::Quoted(key).c_str(), fuzz::Quoted(file).c_str());
    }

    const std::optional<platform::ProfileEdit> edit =
        platform::PlanProfileFileEdit(file, section, key, value);
    const std::optional<platform::ProfileEdit> textEdit =
        platform::PlanProfileEdit(text, platform::AnsiToUtf8(section), platform::AnsiToUtf8(key),
                                  platform::AnsiToUtf8(value));
    FUZZ_CHECK(edit.has_value() == textEdit.has_value(), "an edit %s, of the text %s, in %s",
               edit ? "planned" : "not planned", textEdit ? "planned" : "not planned",
               fuzz::Quoted(file).c_str());
    if (!edit) {
        return 0;
    }
    const std::string expected = text.substr(0, textEdit->offset) + textEdit->inserted +
                                 text.substr(textEdit->offset + textEdit->removed);
    FUZZ_CHECK(edit->offset >= 2 && edit->offset % 2 == 0 && edit->removed % 2 == 0 &&
                   edit->inserted.size() % 2 == 0 && edit->offset + edit->removed <= file.size(),
               "splice at %zu of %zu bytes, %zu inserted, in %s", edit->offset, edit->removed,
               edit->inserted.size(), fuzz::Quoted(file).c_str());
    const std::string edited =
        file.substr(0, edit->offset) + edit->inserted + file.substr(edit->offset + edit->removed);
    const std::string decoded = platform::Utf16ToUtf8(std::string_view(edited).substr(2), encoding);
    FUZZ_CHECK(decoded == expected, "the file decodes to %s, not %s", fuzz::Quoted(decoded).c_str(),
               fuzz::Quoted(expected).c_str());

    const std::optional<std::string> read =
        platform::FindProfileFileValue(edited, CutAtLineEnd(section), CutAtLineEnd(key));
    FUZZ_CHECK(read && *read == ReadsAs(value), "[%s] %s reads %s, not %s, in %s",
               fuzz::Quoted(section).c_str(), fuzz::Quoted(key).c_str(),
               read ? fuzz::Quoted(*read).c_str() : "nothing", fuzz::Quoted(ReadsAs(value)).c_str(),
               fuzz::Quoted(edited).c_str());
    return 0;
}
