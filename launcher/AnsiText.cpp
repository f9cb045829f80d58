// SPDX-License-Identifier: MIT
#include "launcher/AnsiText.h"

#include <QList>

namespace {

// Characters of bytes 0x80 to 0x9F; the undefined ones map to themselves.
constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Plain values below 0x80 and from 0xA0 to 0xFF keep their number; others are searched in the
// table, so U+20AC at index 0 gives byte 0x80.
char ByteOf(uint character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<char>(character);
    for (int index = 0; index < 32; ++index)
        if (HighControls[index] == character)
            return static_cast<char>(0x80 + index);
    // U+0080 itself also ends here, because the table holds U+20AC in its place.
    return '?';
}

} // namespace

QString FromAnsi(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        // Where char is signed, byte 0x80 would be negative and miss the range test.
        const auto value = static_cast<unsigned char>(byte);
        text.append(value >= 0x80 && value < 0xA0
                        ? QChar(static_cast<char16_t>(HighControls[value - 0x80]))
                        : QChar(value));
    }
    return text;
}

std::string ToAnsi(const QString& text) {
    std::string bytes;
    // Going through UCS-4 joins surrogate pairs, so one unmapped character gives one '?', not two.
    for (const uint character : text.toUcs4())
        bytes.push_back(ByteOf(character));
    return bytes;
}
