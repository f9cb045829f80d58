// SPDX-License-Identifier: MIT
#include "platform/ProfileText.h"

#include "platform/AsciiText.h"

namespace platform {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view NewFileLineEnding = "\r\n";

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

// The first CR or LF at or after position, content.size() when there is none.
std::size_t NextLineEnd(std::string_view content, std::size_t position) {
    while (position < content.size() && !IsLineEnd(content[position])) {
        ++position;
    }
    return position;
}

// Everything before the first CR or LF: a written text can never span lines.
std::string_view UpToLineEnd(std::string_view text) {
    return text.substr(0, NextLineEnd(text, 0));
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
    added.append(key).append("=").append(value).append(lineEnding);
    return edit;
}

} // namespace platform
