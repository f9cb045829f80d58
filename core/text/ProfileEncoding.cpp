// SPDX-License-Identifier: MIT
#include "core/text/ProfileEncoding.h"

#include "core/text/CodePage1252.h"

#include <cstdint>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t MarkSize = 2;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Writes the UTF-8 form of c at out, which has room for four bytes; gives its length.
std::size_t EncodeUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void AppendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(bytes, c));
}

// The character at the start of text, which is not empty, and its length in bytes. The texts
// come from Utf16ToUtf8 and AnsiToUtf8, so the three-byte form of a surrogate is taken as it is;
// a byte that starts no complete sequence stands for U+FFFD on its own.
std::pair<char32_t, std::size_t> NextCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    char32_t c = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else if (lead >= 0x80) {
        return {0xFFFD, 1};
    }
    if (text.size() < length) {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(byte)) {
            return {0xFFFD, 1};
        }
        c = (c << 6) | (byte & 0x3F);
    }
    return {c, length};
}

// The number of UTF-16 units Utf8ToUtf16 makes of text: one for each character, two for one
// beyond the Basic Multilingual Plane.
std::size_t Utf16Length(std::string_view text) {
    // Without branches, so that the compiler may take many bytes at a time: a whole file's text
    // goes through here when a UTF-16 file is saved.
    std::size_t units = 0;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        units += static_cast<std::size_t>(!IsContinuation(value)) +
                 static_cast<std::size_t>(value >= 0xF0);
    }
    return units;
}

// The text the profile functions parse: a UTF-16 file's as UTF-8; nothing for a single-byte file,
// which is parsed as it is.
std::string DecodedText(std::string_view file, ProfileEncoding encoding) {
    return encoding == ProfileEncoding::SingleByte ? std::string()
                                                   : Utf16ToUtf8(file.substr(MarkSize), encoding);
}

} // namespace

ProfileEncoding DetectProfileEncoding(std::string_view file) {
    if (file.substr(0, MarkSize) == "\xFF\xFE") {
        return ProfileEncoding::Utf16LittleEndian;
    }
    if (file.substr(0, MarkSize) == "\xFE\xFF") {
        return ProfileEncoding::Utf16BigEndian;
    }
    return ProfileEncoding::SingleByte;
}

std::string Utf16ToUtf8(std::string_view units, ProfileEncoding encoding) {
    const bool big = encoding == ProfileEncoding::Utf16BigEndian;
    const std::size_t count = units.size() / 2;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(units.data());
    const std::size_t high = big ? 0 : 1; // the byte of a unit that holds its high half
    auto unit = [&](std::size_t i) {
        return char32_t(bytes[2 * i + high] << 8 | bytes[2 * i + (1 - high)]);
    };
    std::string text;
    text.reserve(units.size() + units.size() / 2);
    // A whole file goes through here: the characters are made in a small buffer, and the text
    // grows a buffer at a time.
    char buffer[4096];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (used > sizeof buffer - 4) {
            text.append(buffer, used);
            used = 0;
        }
        // Most of a settings file is ASCII: four such units at a time.
        if (i + 4 <= count) {
            const unsigned char* const four = bytes + 2 * i;
            const unsigned highs = four[high] | four[high + 2] | four[high + 4] | four[high + 6];
            const unsigned lows = four[1 - high] | four[3 - high] | four[5 - high] | four[7 - high];
            if ((highs | (lows & 0x80)) == 0) {
                buffer[used] = static_cast<char>(four[1 - high]);
                buffer[used + 1] = static_cast<char>(four[3 - high]);
                buffer[used + 2] = static_cast<char>(four[5 - high]);
                buffer[used + 3] = static_cast<char>(four[7 - high]);
                used += 4;
                i += 3;
                continue;
            }
        }
        char32_t c = unit(i);
        if (c < 0x80) {
            buffer[used++] = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        used += EncodeUtf8(buffer + used, c);
    }
    text.append(buffer, used);
    return text;
}

std::string Utf8ToUtf16(std::string_view text, ProfileEncoding encoding) {
    const bool big = encoding == ProfileEncoding::Utf16BigEndian;
    std::string units;
    units.reserve(2 * text.size());
    auto append = [&](char32_t unit) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        units.push_back(big ? high : low);
        units.push_back(big ? low : high);
    };
    while (!text.empty()) {
        const auto [c, length] = NextCharacter(text);
        text.remove_prefix(length);
        if (c >= 0x10000) {
            append(0xD800 + ((c - 0x10000) >> 10));
            append(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            append(c);
        }
    }
    return units;
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string text;
    text.reserve(ansi.size());
    for (const char byte : ansi) {
        AppendUtf8(text, CharacterOf1252(static_cast<unsigned char>(byte)));
    }
    return text;
}

std::string Utf8ToAnsi(std::string_view text) {
    std::string ansi;
    ansi.reserve(text.size());
    while (!text.empty()) {
        const auto [c, length] = NextCharacter(text);
        text.remove_prefix(length);
        AppendAs1252(ansi, c);
    }
    return ansi;
}

std::optional<std::string> FindProfileFileValue(std::string_view file, std::string_view section,
                                                std::string_view key) {
    const ProfileEncoding encoding = DetectProfileEncoding(file);
    if (encoding == ProfileEncoding::SingleByte) {
        return FindProfileValue(file, section, key);
    }
    const std::string text = Utf16ToUtf8(file.substr(MarkSize), encoding);
    const std::optional<std::string> value =
        FindProfileValue(text, AnsiToUtf8(section), AnsiToUtf8(key));
    if (!value) {
        return std::nullopt;
    }
    return Utf8ToAnsi(*value);
}

std::optional<ProfileEdit> PlanProfileFileEdit(std::string_view file, std::string_view section,
                                               std::string_view key, std::string_view value) {
    const ProfileEncoding encoding = DetectProfileEncoding(file);
    if (encoding == ProfileEncoding::SingleByte) {
        return PlanProfileEdit(file, section, key, value);
    }
    const std::string text = Utf16ToUtf8(file.substr(MarkSize), encoding);
    const std::optional<ProfileEdit> edit =
        PlanProfileEdit(text, AnsiToUtf8(section), AnsiToUtf8(key), AnsiToUtf8(value));
    if (!edit) {
        return std::nullopt;
    }
    // The edit's ends lie next to ASCII structure (a line end, '=', the end of the text), so
    // they fall between characters, and so between the units they were decoded from.
    const std::string_view decoded(text);
    ProfileEdit spliced;
    spliced.offset = MarkSize + 2 * Utf16Length(decoded.substr(0, edit->offset));
    spliced.removed = 2 * Utf16Length(decoded.substr(edit->offset, edit->removed));
    spliced.inserted = Utf8ToUtf16(edit->inserted, encoding);
    return spliced;
}

ProfileFileIndex::ProfileFileIndex(std::string_view file)
    : encoding_(DetectProfileEncoding(file)), text_(DecodedText(file, encoding_)),
      index_(encoding_ == ProfileEncoding::SingleByte ? file : std::string_view(text_)) {}

std::optional<std::string> ProfileFileIndex::find(std::string_view section, std::string_view key) {
    if (encoding_ == ProfileEncoding::SingleByte) {
        return index_.find(section, key);
    }
    const std::optional<std::string> value = index_.find(AnsiToUtf8(section), AnsiToUtf8(key));
    if (!value) {
        return std::nullopt;
    }
    return Utf8ToAnsi(*value);
}

ProfileFileEditPlan::ProfileFileEditPlan(std::string_view file)
    : file_(file), encoding_(DetectProfileEncoding(file)), text_(DecodedText(file, encoding_)),
      plan_(encoding_ == ProfileEncoding::SingleByte ? file : std::string_view(text_)),
      size_(file.size()) {}

ProfileEditPlan::Outcome ProfileFileEditPlan::set(std::string_view section, std::string_view key,
                                                  std::string_view value, std::size_t maxSize) {
    const bool singleByte = encoding_ == ProfileEncoding::SingleByte;
    // The bytes of the file that a text of the plan takes.
    const auto bytes = [singleByte](std::string_view text) {
        return singleByte ? text.size() : 2 * Utf16Length(text);
    };
    std::size_t size = size_;
    const auto fits = [&](std::string_view removed, std::string_view inserted) {
        size = size_ - bytes(removed) + bytes(inserted);
        return size <= maxSize;
    };
    const ProfileEditPlan::Outcome outcome =
        singleByte ? plan_.set(section, key, value, fits)
                   : plan_.set(AnsiToUtf8(section), AnsiToUtf8(key), AnsiToUtf8(value), fits);
    if (outcome == ProfileEditPlan::Outcome::Planned) {
        size_ = size;
    }
    return outcome;
}

SplicedText ProfileFileEditPlan::spliced() const {
    if (encoding_ == ProfileEncoding::SingleByte) {
        return plan_.spliced();
    }
    // The edits' ends lie next to ASCII structure, so between the units they were decoded from
    // (see PlanProfileFileEdit): each edit of the text is one of the file's bytes.
    SplicedText spliced;
    spliced.base = file_;
    const std::string_view decoded(text_);
    std::size_t decodedAt = 0;     // in the text
    std::size_t fileAt = MarkSize; // the same place in the file
    for (const ProfileEdit& edit : plan_.edits()) {
        fileAt += 2 * Utf16Length(decoded.substr(decodedAt, edit.offset - decodedAt));
        ProfileEdit& inFile = spliced.edits.emplace_back();
        inFile.offset = fileAt;
        inFile.removed = 2 * Utf16Length(decoded.substr(edit.offset, edit.removed));
        inFile.inserted = Utf8ToUtf16(edit.inserted, encoding_);
        fileAt += inFile.removed;
        decodedAt = edit.offset + edit.removed;
    }
    return spliced;
}

} // namespace platform
