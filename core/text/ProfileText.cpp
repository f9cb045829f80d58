// SPDX-License-Identifier: MIT
#include "core/text/ProfileText.h"

#include "core/text/AsciiText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace platform {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view NewFileLineEnding = "\r\n";

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Where the text's first character that is not a blank or a tab is; its size when there is none.
std::size_t FirstNonBlank(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) {
        ++first;
    }
    return first;
}

std::string_view Trim(std::string_view text) {
    const std::size_t begin = FirstNonBlank(text);
    std::size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The first CR or LF at or after position, content.size() when there is none. Every line of a
// file goes through here: the searches are memchr's, which take many bytes at a time, over a
// stretch at a time, so that a file whose lines all end in the same one of the two is not
// searched to its end for the other at every line.
std::size_t NextLineEnd(std::string_view content, std::size_t position) {
    constexpr std::size_t Stretch = 256;
    const char* const end = content.data() + content.size();
    const char* limit = content.data() + std::min(position, content.size());
    for (const char* from = limit; from < end; from = limit) {
        limit = end - from > static_cast<std::ptrdiff_t>(Stretch) ? from + Stretch : end;
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', limit - from));
        const char* const stop = lf != nullptr ? lf : limit;
        const auto* cr = static_cast<const char*>(std::memchr(from, '\r', stop - from));
        if (cr != nullptr || lf != nullptr) {
            return static_cast<std::size_t>((cr != nullptr ? cr : lf) - content.data());
        }
    }
    return content.size();
}

// Everything before the first CR or LF: a written text can never span lines.
std::string_view UpToLineEnd(std::string_view text) {
    return text.substr(0, NextLineEnd(text, 0));
}

// Appends an entry's line: key=value and the line ending.
void AppendEntryLine(std::string& text, std::string_view key, std::string_view value,
                     std::string_view lineEnding) {
    text.append(key).append("=").append(value).append(lineEnding);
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
    const std::size_t first = FirstNonBlank(text);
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
    const std::size_t first = FirstNonBlank(text);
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

bool IsStorableProfileKey(std::string_view key) {
    key = Trim(UpToLineEnd(key));
    if (key.find('=') != std::string_view::npos) {
        return false;
    }
    return key.empty() || (key.front() != '[' && key.front() != ';' && key.front() != '#');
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
    AppendEntryLine(added, key, value, lineEnding);
    return edit;
}

// ---------------------------------------------------------------------------------------------
// One index for a run of look-ups and edits

namespace {

// FNV-1a over a name as it matches: ASCII letters in lower case.
std::uint32_t NameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
    }
    return hash;
}

struct KeyHash {
    std::size_t operator()(std::string_view name) const { return NameHash(name); }
};

struct KeyEquals {
    bool operator()(std::string_view a, std::string_view b) const {
        return EqualsIgnoringAsciiCase(a, b);
    }
};

} // namespace

struct ProfileIndex::Section {
    std::size_t begin = 0; // of the section line
    std::size_t nameBegin = 0;
    std::uint32_t nameSize = 0;
    std::uint32_t hash = 0;
    std::uint32_t body = 0; // 1 + its place in bodies_, once one of its keys was asked for
};

// The entries of a first section of its name, indexed as far as the look-ups needed.
struct ProfileIndex::Body {
    Line line;               // the section line
    std::size_t end = 0;     // where the next section line begins, or the end of the content
    std::size_t scanned = 0; // the first line of the body not indexed yet
    bool hasEntry = false;
    Line lastEntry; // of the lines indexed so far
    // The first entry of each key: where its raw value begins and ends.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>, KeyHash, KeyEquals>
        keys;
};

ProfileIndex::ProfileIndex(std::string_view content) : content_(content) {
    const std::size_t start =
        content.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0;
    // Only section lines matter here, and each begins with '[' after its blanks: the search goes
    // from one '[' to the next, and looks at the line of one that begins a line. Each section
    // line takes one small record; nothing is allocated per line.
    const char* const data = content.data();
    std::size_t from = start;
    while (from < content.size()) {
        const auto* bracket =
            static_cast<const char*>(std::memchr(data + from, '[', content.size() - from));
        if (bracket == nullptr) {
            break;
        }
        const auto at = static_cast<std::size_t>(bracket - data);
        std::size_t begin = at;
        while (begin > start && IsBlank(data[begin - 1])) {
            --begin;
        }
        if (begin > start && !IsLineEnd(data[begin - 1])) {
            from = at + 1; // inside a line
            continue;
        }
        const Line line = LineAt(content, begin);
        from = line.next;
        const std::optional<std::string_view> name =
            SectionName(content.substr(line.begin, line.end - line.begin));
        if (!name) {
            continue;
        }
        if (name->size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::bad_alloc(); // a name longer than a record can hold
        }
        Section section;
        section.begin = line.begin;
        section.nameBegin = static_cast<std::size_t>(name->data() - data);
        section.nameSize = static_cast<std::uint32_t>(name->size());
        section.hash = NameHash(*name);
        sections_.push_back(section);
    }
    if (sections_.size() >= std::numeric_limits<std::uint32_t>::max() / 2) {
        throw std::bad_alloc(); // more sections than a record can count
    }
    // The table is at most half full, so every probe ends at an empty slot. Only the first
    // section of a name goes in.
    std::size_t slots = 8;
    while (slots < 2 * sections_.size()) {
        slots *= 2;
    }
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = sections_[i];
        const std::string_view name = content_.substr(section.nameBegin, section.nameSize);
        for (std::size_t slot = section.hash & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            if (slots_[slot] == 0) {
                slots_[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            const Section& other = sections_[slots_[slot] - 1];
            if (other.hash == section.hash &&
                EqualsIgnoringAsciiCase(content_.substr(other.nameBegin, other.nameSize), name)) {
                break; // a later section of a name already there
            }
        }
    }
}

ProfileIndex::~ProfileIndex() = default;

const ProfileIndex::Section* ProfileIndex::named(std::string_view name) const {
    const std::uint32_t hash = NameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const Section& section = sections_[slots_[slot] - 1];
        if (section.hash == hash &&
            EqualsIgnoringAsciiCase(content_.substr(section.nameBegin, section.nameSize), name)) {
            return &section;
        }
    }
    return nullptr;
}

ProfileIndex::Place ProfileIndex::locate(std::string_view section, std::string_view key) {
    Place place;
    const Section* const first = named(Trim(section));
    if (first == nullptr) {
        return place;
    }
    place.sectionFound = true;
    if (first->body == 0) {
        const auto i = static_cast<std::size_t>(first - sections_.data());
        Body body;
        body.line = LineAt(content_, first->begin);
        body.end = i + 1 < sections_.size() ? sections_[i + 1].begin : content_.size();
        body.scanned = body.line.next;
        bodies_.push_back(std::move(body));
        sections_[i].body = static_cast<std::uint32_t>(bodies_.size());
    }
    Body& indexed = bodies_[first->body - 1];
    key = Trim(key);
    auto found = indexed.keys.find(key);
    while (found == indexed.keys.end() && indexed.scanned < indexed.end) {
        const Line line = LineAt(content_, indexed.scanned);
        indexed.scanned = line.next;
        const ParsedLine parsed = ParseLine(content_.substr(line.begin, line.end - line.begin));
        if (parsed.kind != LineKind::Entry) {
            continue;
        }
        indexed.hasEntry = true;
        indexed.lastEntry = line;
        const auto [at, first] =
            indexed.keys.emplace(parsed.name, std::pair(line.begin + parsed.valueBegin, line.end));
        if (first && EqualsIgnoringAsciiCase(parsed.name, key)) {
            found = at;
        }
    }
    if (found != indexed.keys.end()) {
        place.keyFound = true;
        place.valueBegin = found->second.first;
        place.valueEnd = found->second.second;
        return place;
    }
    const Line& after = indexed.hasEntry ? indexed.lastEntry : indexed.line;
    place.after = after.next;
    place.afterEnded = after.next != after.end;
    return place;
}

std::optional<std::string> ProfileIndex::find(std::string_view section, std::string_view key) {
    const Place place = locate(section, key);
    if (!place.keyFound) {
        return std::nullopt;
    }
    return std::string(
        ValueOf(content_.substr(place.valueBegin, place.valueEnd - place.valueBegin)));
}

ProfileEditPlan::ProfileEditPlan(std::string_view content)
    : content_(content), index_(content), lineEnding_(FirstLineEnding(content)),
      unterminated_(!content.empty() && content != ByteOrderMark && !IsLineEnd(content.back())) {
    if (lineEnding_.empty()) {
        lineEnding_ = NewFileLineEnding; // the first edit that adds lines gives the file this one
    }
}

ProfileEditPlan::Added* ProfileEditPlan::FindAdded(std::vector<Added>& entries,
                                                   std::string_view key) {
    key = Trim(key);
    for (Added& entry : entries) {
        if (EqualsIgnoringAsciiCase(Trim(entry.key), key)) {
            return &entry;
        }
    }
    return nullptr;
}

ProfileEditPlan::Outcome
ProfileEditPlan::set(std::string_view section, std::string_view key, std::string_view value,
                     const std::function<bool(std::string_view, std::string_view)>& fits) {
    section = UpToLineEnd(section);
    key = UpToLineEnd(key);
    value = UpToLineEnd(value);
    if (!IsStorableProfileKey(key)) {
        return Outcome::Unchanged;
    }
    const auto accepted = [&](std::string_view removed, std::string_view inserted) {
        return !fits || fits(removed, inserted);
    };
    // A value set before: in the content, or in an entry this plan adds.
    const auto replace = [&](std::string_view stored, std::string& into) {
        if (stored == value) {
            return Outcome::Unchanged;
        }
        if (!accepted(stored, value)) {
            return Outcome::Refused;
        }
        into = value;
        return Outcome::Planned;
    };

    const ProfileIndex::Place place = index_.locate(section, key);
    if (place.keyFound) {
        const auto earlier = replaced_.find(place.valueBegin);
        if (earlier != replaced_.end()) {
            return replace(earlier->second.second, earlier->second.second);
        }
        std::string into;
        const Outcome outcome =
            replace(content_.substr(place.valueBegin, place.valueEnd - place.valueBegin), into);
        if (outcome == Outcome::Planned) {
            replaced_.emplace(place.valueBegin, std::pair(place.valueEnd, std::move(into)));
        }
        return outcome;
    }

    std::vector<Added>* entries = nullptr; // where the entry goes, after those added before
    bool lineEndFirst = false; // the line it goes after is the last one, without its line ending
    std::string added;
    if (place.sectionFound) {
        const auto at = added_.find(place.after);
        if (at != added_.end()) {
            if (Added* entry = FindAdded(at->second, key)) {
                return replace(entry->value, entry->value);
            }
            entries = &at->second;
        }
        lineEndFirst = !place.afterEnded && !endLineEnding_;
    } else {
        const std::string_view name = Trim(section);
        for (NewSection& made : newSections_) {
            if (EqualsIgnoringAsciiCase(Trim(made.name), name)) {
                if (Added* entry = FindAdded(made.entries, key)) {
                    return replace(entry->value, entry->value);
                }
                entries = &made.entries;
                break;
            }
        }
        if (entries == nullptr) {
            lineEndFirst = unterminated_ && !endLineEnding_;
            added.append("[").append(section).append("]").append(lineEnding_);
        }
    }
    if (lineEndFirst) {
        added.insert(0, lineEnding_);
    }
    AppendEntryLine(added, key, value, lineEnding_);
    if (!accepted(std::string_view(), added)) {
        return Outcome::Refused;
    }
    if (lineEndFirst) {
        endLineEnding_ = true;
    }
    if (entries == nullptr && place.sectionFound) {
        entries = &added_[place.after];
    } else if (entries == nullptr) {
        newSections_.push_back({std::string(section), {}});
        entries = &newSections_.back().entries;
    }
    entries->push_back({std::string(key), std::string(value)});
    return Outcome::Planned;
}

std::vector<ProfileEdit> ProfileEditPlan::edits() const {
    const auto appendLines = [this](std::string& text, const std::vector<Added>& entries) {
        for (const Added& entry : entries) {
            AppendEntryLine(text, entry.key, entry.value, lineEnding_);
        }
    };
    std::vector<ProfileEdit> edits;
    edits.reserve(replaced_.size() + added_.size() + 1);
    auto replacement = replaced_.begin();
    auto addition = added_.begin();
    // Replacements lie inside lines and additions between them, so no two share an offset.
    while (replacement != replaced_.end() ||
           (addition != added_.end() && addition->first < content_.size())) {
        if (addition == added_.end() || addition->first >= content_.size() ||
            (replacement != replaced_.end() && replacement->first < addition->first)) {
            edits.push_back({replacement->first, replacement->second.first - replacement->first,
                             replacement->second.second});
            ++replacement;
        } else {
            ProfileEdit edit;
            edit.offset = addition->first;
            // Where lines end in a lone CR, an added line before an empty line that ends in LF
            // takes that LF as its own line ending, and the next one goes after it.
            for (const Added& entry : addition->second) {
                const std::size_t at = edit.offset + edit.removed;
                if (!edit.inserted.empty() && lineEnding_ == "\r" && at < content_.size() &&
                    content_[at] == '\n') {
                    edit.inserted.push_back('\n');
                    ++edit.removed;
                }
                AppendEntryLine(edit.inserted, entry.key, entry.value, lineEnding_);
            }
            edits.push_back(std::move(edit));
            ++addition;
        }
    }
    // At the end: the last line's line ending, the entries of the section the content ends in,
    // then the sections made, in the order they were made.
    ProfileEdit end;
    end.offset = content_.size();
    if (endLineEnding_) {
        end.inserted = lineEnding_;
    }
    if (addition != added_.end()) {
        appendLines(end.inserted, addition->second);
    }
    for (const NewSection& made : newSections_) {
        end.inserted.append("[").append(made.name).append("]").append(lineEnding_);
        appendLines(end.inserted, made.entries);
    }
    if (!end.inserted.empty()) {
        edits.push_back(std::move(end));
    }
    return edits;
}

std::size_t SplicedText::size() const {
    std::size_t size = base.size();
    for (const ProfileEdit& edit : edits) {
        size = size - edit.removed + edit.inserted.size();
    }
    return size;
}

bool SplicedText::sameAsBase() const {
    if (size() != base.size()) {
        return false;
    }
    // Piece by piece against the old bytes at the same place (edits that each change bytes may
    // still make the same text together).
    std::size_t at = 0;
    for (const std::string_view piece : pieces()) {
        // A piece of the old bytes at its own place is the same; any other is compared.
        if (piece.data() != base.data() + at && base.compare(at, piece.size(), piece) != 0) {
            return false;
        }
        at += piece.size();
    }
    return true;
}

std::vector<std::string_view> SplicedText::pieces() const {
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * edits.size() + 1);
    const auto add = [&pieces](std::string_view piece) {
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
    };
    std::size_t position = 0;
    for (const ProfileEdit& edit : edits) {
        add(base.substr(position, edit.offset - position));
        add(edit.inserted);
        position = edit.offset + edit.removed;
    }
    add(base.substr(position));
    return pieces;
}

std::string SplicedText::whole() const {
    std::string result;
    result.reserve(size());
    for (const std::string_view piece : pieces()) {
        result.append(piece);
    }
    return result;
}

} // namespace platform
