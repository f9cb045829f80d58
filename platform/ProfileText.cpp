// SPDX-License-Identifier: MIT
#include "platform/ProfileText.h"

#include "platform/AsciiText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view NewFileLineEnding = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Everything before the first CR or LF: a written text can never span lines.
std::string_view UpToLineEnd(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !IsLineEnd(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

// The first line ending of the file (CRLF, LF or a lone CR); empty when it has none.
std::string_view FirstLineEnding(std::string_view content) {
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\n') {
            return "\n";
        }
        if (content[i] == '\r') {
            return (i + 1 < content.size() && content[i + 1] == '\n') ? "\r\n" : "\r";
        }
    }
    return {};
}

struct Line {
    std::size_t begin = 0; // first byte of the text
    std::size_t end = 0;   // one past the text, where the line ending starts
    std::size_t next = 0;  // one past the line ending
};

// The first CR or LF at or after position, content.size() when there is none. Files can be large,
// so eight bytes are looked at together while none of them can be one (CR and LF are below 0x0E).
std::size_t NextLineEnd(std::string_view content, std::size_t position) {
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    while (position < content.size()) {
        if (content.size() - position >= 8) {
            std::uint64_t word;
            std::memcpy(&word, content.data() + position, sizeof word);
            if (((word - Ones * 0x0E) & ~word & (Ones * 0x80)) == 0) {
                position += 8;
                continue;
            }
        }
        const std::size_t stop = std::min(position + 8, content.size());
        for (; position < stop; ++position) {
            if (IsLineEnd(content[position])) {
                return position;
            }
        }
    }
    return content.size();
}

Line LineAt(std::string_view content, std::size_t begin) {
    Line line;
    line.begin = begin;
    line.end = NextLineEnd(content, begin);
    line.next = line.end;
    if (line.next < content.size()) {
        const bool crlf = content[line.next] == '\r' && line.next + 1 < content.size() &&
                          content[line.next + 1] == '\n';
        line.next += crlf ? 2 : 1;
    }
    return line;
}

enum class LineKind { Other, Section, Comment, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;      // section name or key, trimmed
    std::size_t valueBegin = 0; // entries: offset in the line of the text after the first '='
};

// The name of a section line: the first character that is not a blank is '[', and a ']'
// follows it somewhere; the name runs to the last ']'. std::nullopt for other lines.
std::optional<std::string_view> SectionName(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) {
        ++first;
    }
    if (first < text.size() && text[first] == '[') {
        const std::size_t close = text.rfind(']');
        if (close != std::string_view::npos && close > first) {
            return Trim(text.substr(first + 1, close - first - 1));
        }
    }
    return std::nullopt;
}

// Classifies one line (without its line ending). Linear in its length.
ParsedLine ParseLine(std::string_view text) {
    ParsedLine parsed;
    if (const std::optional<std::string_view> name = SectionName(text)) {
        parsed.kind = LineKind::Section;
        parsed.name = *name;
        return parsed;
    }
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) {
        ++first;
    }
    if (first < text.size() && (text[first] == ';' || text[first] == '#')) {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
        parsed.kind = LineKind::Entry;
        parsed.name = Trim(text.substr(0, equals));
        parsed.valueBegin = equals + 1;
    }
    return parsed;
}

// Where the entry is, or where it would go, within the first section of its name.
struct Lookup {
    bool sectionFound = false;
    Line sectionLine;
    bool hasEntry = false;
    Line lastEntry; // the last entry line of the section, valid when hasEntry
    bool keyFound = false;
    std::size_t valueBegin = 0; // the raw text after '=' of the entry, valid when keyFound
    std::size_t valueEnd = 0;
};

Lookup Find(std::string_view content, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    Lookup result;
    // The byte-order mark belongs to no line's text, so it never hides the first section.
    std::size_t position =
        content.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0;
    bool inSection = false;
    while (position < content.size()) {
        const Line line = LineAt(content, position);
        position = line.next;
        const std::string_view text = content.substr(line.begin, line.end - line.begin);
        if (!inSection) {
            // Until the section is found only section lines matter.
            const std::optional<std::string_view> name = SectionName(text);
            if (name && EqualsIgnoringAsciiCase(*name, section)) {
                inSection = true;
                result.sectionFound = true;
                result.sectionLine = line;
            }
            continue;
        }
        const ParsedLine parsed = ParseLine(text);
        if (parsed.kind == LineKind::Section) {
            break; // Only the first section of that name counts.
        } else if (parsed.kind == LineKind::Entry) {
            result.hasEntry = true;
            result.lastEntry = line;
            if (EqualsIgnoringAsciiCase(parsed.name, key)) {
                result.keyFound = true;
                result.valueBegin = line.begin + parsed.valueBegin;
                result.valueEnd = line.end;
                break;
            }
        }
    }
    return result;
}

// The value as it reads: without the blanks and tabs around it and one pair of matching quotes.
std::string_view ValueOf(std::string_view raw) {
    std::string_view value = Trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

constexpr std::uint32_t None = UINT32_MAX;

// FNV-1a of the name in lower case.
std::uint32_t HashIgnoringCase(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
    }
    return hash;
}

// An open-addressing table of record numbers, each kept with its record's hash so that probing
// and growing touch the records only to confirm a match. At most half full.
class HashTable {
public:
    // The record number with this hash for which same(number) holds; None when there is none.
    template <typename Same> std::uint32_t Find(std::uint32_t hash, Same same) const {
        if (slots_.empty()) {
            return None;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = Start(hash, mask);; slot = (slot + 1) & mask) {
            const std::uint64_t taken = slots_[slot];
            if (taken == 0) {
                return None;
            }
            const auto number = static_cast<std::uint32_t>(taken) - 1;
            if (static_cast<std::uint32_t>(taken >> 32) == hash && same(number)) {
                return number;
            }
        }
    }

    void Add(std::uint32_t hash, std::uint32_t number) {
        if ((count_ + 1) * 2 > slots_.size()) {
            std::vector<std::uint64_t> grown(std::max<std::size_t>(16, slots_.size() * 2), 0);
            for (const std::uint64_t taken : slots_) {
                if (taken != 0) {
                    Place(grown, taken);
                }
            }
            slots_.swap(grown);
        }
        Place(slots_, (std::uint64_t{hash} << 32) | (std::uint64_t{number} + 1));
        ++count_;
    }

private:
    static std::size_t Start(std::uint32_t hash, std::size_t mask) {
        hash ^= hash >> 16;
        hash *= 0x85ebca6bu;
        hash ^= hash >> 13;
        return hash & mask;
    }

    static void Place(std::vector<std::uint64_t>& slots, std::uint64_t taken) {
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = Start(static_cast<std::uint32_t>(taken >> 32), mask);
        while (slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = taken;
    }

    std::vector<std::uint64_t> slots_; // hash << 32 | (record number + 1); 0 is a free slot
    std::size_t count_ = 0;
};

// Sorts keys of the form hash << 32 | number by their hash, keeping the order of equal hashes
// (a radix sort, byte by byte: in a large section it takes a fraction of a hash table's time,
// since it reads and writes memory in order).
void SortByHash(std::vector<std::uint64_t>& keys) {
    std::vector<std::uint64_t> sorted(keys.size());
    for (int shift = 32; shift < 64; shift += 8) {
        std::size_t starts[256] = {};
        for (const std::uint64_t key : keys) {
            ++starts[(key >> shift) & 0xFF];
        }
        if (std::find(std::begin(starts), std::end(starts), keys.size()) != std::end(starts)) {
            continue; // All share this byte: the pass would change nothing.
        }
        std::size_t start = 0;
        for (std::size_t& count : starts) {
            start += std::exchange(count, start);
        }
        for (const std::uint64_t key : keys) {
            sorted[starts[(key >> shift) & 0xFF]++] = key;
        }
        keys.swap(sorted);
    }
}

} // namespace

std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key) {
    const Lookup found = Find(content, section, key);
    if (!found.keyFound) {
        return std::nullopt;
    }
    return std::string(
        ValueOf(content.substr(found.valueBegin, found.valueEnd - found.valueBegin)));
}

// Offsets and sizes are in content; the text is below 4 GiB. Kept small, since a file may hold
// millions of lines: about 32 bytes per distinct section name, and 8 bytes per entry of the
// sections looked into.
struct ProfileIndex::State {
    struct Section {
        std::uint32_t nameBegin, nameSize;
        std::uint32_t bodyBegin, bodyEnd; // its entry lines; bodyEnd is None until scanned
        std::uint32_t lines;              // the number of lines in the body, once scanned
        std::uint32_t keys;               // its element of keys; None until looked into
    };

    std::string content;
    std::size_t scanned = 0;       // the first byte not scanned for section lines yet
    std::uint32_t open = None;     // the indexed section whose end the scan has not reached
    std::vector<Section> sections; // the first section of each name, in file order
    HashTable sectionTable;
    // For each section looked into, its entry lines as the hash of the key << 32 | the line's
    // offset, sorted by hash; lines of equal hash stay in file order.
    std::vector<std::vector<std::uint64_t>> keys;

    std::string_view Text(std::uint32_t begin, std::uint32_t size) const {
        return std::string_view(content).substr(begin, size);
    }
    std::string_view LineText(const Line& line) const {
        return std::string_view(content).substr(line.begin, line.end - line.begin);
    }
    std::uint32_t Offset(std::string_view part) const {
        return static_cast<std::uint32_t>(part.data() - content.data());
    }

    std::uint32_t FindSection(std::string_view name, std::uint32_t hash) const {
        return sectionTable.Find(hash, [&](std::uint32_t number) {
            const Section& candidate = sections[number];
            return EqualsIgnoringAsciiCase(Text(candidate.nameBegin, candidate.nameSize), name);
        });
    }

    // Scans the next line for a section line: records the first section of each name, and ends
    // the body of the open one at any section line (only the first section of a name counts).
    void ScanLine() {
        const Line line = LineAt(content, scanned);
        scanned = line.next;
        if (const std::optional<std::string_view> name = SectionName(LineText(line))) {
            if (open != None) {
                sections[open].bodyEnd = static_cast<std::uint32_t>(line.begin);
                open = None;
            }
            const std::uint32_t hash = HashIgnoringCase(*name);
            if (FindSection(*name, hash) == None) {
                const auto body = static_cast<std::uint32_t>(line.next);
                open = static_cast<std::uint32_t>(sections.size());
                sections.push_back(
                    {Offset(*name), static_cast<std::uint32_t>(name->size()), body, None, 0, None});
                sectionTable.Add(hash, open);
            }
        } else if (open != None) {
            ++sections[open].lines;
        }
        if (scanned >= content.size() && open != None) {
            sections[open].bodyEnd = static_cast<std::uint32_t>(content.size());
            open = None;
        }
    }

    // Parses a scanned section's body and indexes every entry line in it by the hash of its key.
    void IndexBody(Section& section) {
        std::vector<std::uint64_t> byHash;
        byHash.reserve(section.lines);
        for (std::size_t position = section.bodyBegin; position < section.bodyEnd;) {
            const Line line = LineAt(content, position);
            position = line.next;
            const ParsedLine parsed = ParseLine(LineText(line));
            if (parsed.kind == LineKind::Entry) {
                byHash.push_back(std::uint64_t{HashIgnoringCase(parsed.name)} << 32 | line.begin);
            }
        }
        SortByHash(byHash);
        keys.push_back(std::move(byHash));
        section.keys = static_cast<std::uint32_t>(keys.size() - 1);
    }

    // The raw value of the first entry of the key in an indexed section: the lines of its hash
    // are parsed again, in file order, until one holds the key.
    std::optional<std::string_view> FindValue(const Section& section, std::string_view key) const {
        const std::vector<std::uint64_t>& byHash = keys[section.keys];
        const std::uint64_t hash = HashIgnoringCase(key);
        for (auto it = std::lower_bound(byHash.begin(), byHash.end(), hash << 32);
             it != byHash.end() && (*it >> 32) == hash; ++it) {
            const Line line = LineAt(content, static_cast<std::uint32_t>(*it));
            const ParsedLine parsed = ParseLine(LineText(line));
            if (EqualsIgnoringAsciiCase(parsed.name, key)) {
                return LineText(line).substr(parsed.valueBegin);
            }
        }
        return std::nullopt;
    }
};

ProfileIndex::ProfileIndex(std::string content) : state_(std::make_unique<State>()) {
    if (content.size() >= None) {
        throw std::length_error("profile text too long to index");
    }
    state_->content = std::move(content);
    // The byte-order mark belongs to no line's text, as in FindProfileValue.
    if (std::string_view(state_->content).substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        state_->scanned = ByteOrderMark.size();
    }
}

ProfileIndex::~ProfileIndex() = default;
ProfileIndex::ProfileIndex(ProfileIndex&&) noexcept = default;
ProfileIndex& ProfileIndex::operator=(ProfileIndex&&) noexcept = default;

const std::string& ProfileIndex::Content() const {
    return state_->content;
}

std::optional<std::string> ProfileIndex::Find(std::string_view section, std::string_view key) {
    State& index = *state_;
    section = Trim(section);
    key = Trim(key);
    // The scan for sections goes on only while the section asked for may still come.
    std::uint32_t found = index.FindSection(section, HashIgnoringCase(section));
    while (found == None && index.scanned < index.content.size()) {
        const std::size_t known = index.sections.size();
        index.ScanLine();
        if (index.sections.size() > known) {
            const State::Section& added = index.sections.back();
            if (EqualsIgnoringAsciiCase(index.Text(added.nameBegin, added.nameSize), section)) {
                found = static_cast<std::uint32_t>(known);
            }
        }
    }
    if (found == None) {
        return std::nullopt;
    }
    if (index.sections[found].keys == None) {
        while (index.sections[found].bodyEnd == None) {
            index.ScanLine(); // up to the next section line, where its entries end
        }
        index.IndexBody(index.sections[found]);
    }
    const std::optional<std::string_view> value = index.FindValue(index.sections[found], key);
    if (!value) {
        return std::nullopt;
    }
    return std::string(ValueOf(*value));
}

bool IsStorableProfileKey(std::string_view key) {
    key = Trim(UpToLineEnd(key));
    if (key.find('=') != std::string_view::npos) {
        return false;
    }
    return key.empty() || (key.front() != '[' && key.front() != ';' && key.front() != '#');
}

std::string ReadProfileValue(std::string_view content, std::string_view section,
                             std::string_view key) {
    return FindProfileValue(content, section, key).value_or(std::string());
}

std::optional<ProfileEdit> PlanProfileEdit(std::string_view content, std::string_view section,
                                           std::string_view key, std::string_view value) {
    section = UpToLineEnd(section);
    key = UpToLineEnd(key);
    value = UpToLineEnd(value);
    if (!IsStorableProfileKey(key)) {
        return std::nullopt;
    }
    const Lookup found = Find(content, section, key);
    ProfileEdit edit;
    if (found.keyFound) {
        const std::string_view stored =
            content.substr(found.valueBegin, found.valueEnd - found.valueBegin);
        if (stored == value) {
            return std::nullopt;
        }
        edit.offset = found.valueBegin;
        edit.removed = stored.size();
        edit.inserted = value;
        return edit;
    }

    std::string_view lineEnding = FirstLineEnding(content);
    if (lineEnding.empty()) {
        lineEnding = NewFileLineEnding;
    }
    std::string& added = edit.inserted;
    edit.offset = content.size();
    if (found.sectionFound) {
        const Line& after = found.hasEntry ? found.lastEntry : found.sectionLine;
        edit.offset = after.next;
        if (after.next == after.end) {
            added.append(lineEnding); // That line is the last one and has no line ending yet.
        }
    } else {
        const bool onlyMark = content == ByteOrderMark;
        if (!content.empty() && !onlyMark && !IsLineEnd(content.back())) {
            added.append(lineEnding);
        }
        added.append("[").append(section).append("]").append(lineEnding);
    }
    added.append(key).append("=").append(value).append(lineEnding);
    return edit;
}

std::optional<std::string> EditProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key, std::string_view value) {
    const std::optional<ProfileEdit> edit = PlanProfileEdit(content, section, key, value);
    if (!edit) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(content.size() - edit->removed + edit->inserted.size());
    result.append(content.substr(0, edit->offset));
    result.append(edit->inserted);
    result.append(content.substr(edit->offset + edit->removed));
    return result;
}

} // namespace platform
