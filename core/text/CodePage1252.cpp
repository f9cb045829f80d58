// SPDX-License-Identifier: MIT
#include "core/text/CodePage1252.h"

#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include <iconv.h>
#include <locale.h>

namespace platform {

namespace {

// Characters of bytes 0x80 to 0x9F; the undefined ones map to themselves. Every other byte is
// the character of the same number.
constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Look-alikes of code page 1252 for characters it lacks, standing in for Windows' best-fit table:
// the C library's transliteration tables, those of the "C" locale (letters of other scripts: Ω as
// O) and then those of C.UTF-8 (letters with marks as the bare letter: Ā as A). A look-alike counts
// only when it is one printable character of the code page. Each table is used through a locale of
// its own, so the program's locale has no say.
class LookAlikes {
public:
    static LookAlikes& Instance() {
        static LookAlikes instance;
        return instance;
    }

    std::optional<unsigned char> Find(char32_t character) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const Table& table : tables_) {
            std::array<char, 4> in{};
            for (std::size_t i = 0; i < in.size(); ++i) {
                in[i] = static_cast<char>((character >> (8 * i)) & 0xFF); // UTF-32LE
            }
            std::array<char, 16> out{};
            char* inAt = in.data();
            char* outAt = out.data();
            std::size_t inLeft = in.size();
            std::size_t outLeft = out.size();
            ::iconv(table.converter, nullptr, nullptr, nullptr, nullptr);
            const locale_t previous = ::uselocale(table.locale);
            const std::size_t result = ::iconv(table.converter, &inAt, &inLeft, &outAt, &outLeft);
            ::uselocale(previous);
            const auto byte = static_cast<unsigned char>(out[0]);
            if (result != static_cast<std::size_t>(-1) && inLeft == 0 &&
                out.size() - outLeft == 1 && byte >= 0x20 && byte != 0x7F && byte != '?') {
                return byte;
            }
        }
        return std::nullopt;
    }

private:
    struct Table {
        locale_t locale;
        iconv_t converter;
    };

    LookAlikes() {
        for (const char* name : {"C", "C.UTF-8"}) {
            const locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
            if (locale == static_cast<locale_t>(0)) {
                continue;
            }
            const iconv_t converter = ::iconv_open("CP1252//TRANSLIT", "UTF-32LE");
            if (converter == reinterpret_cast<iconv_t>(-1)) {
                ::freelocale(locale);
                continue;
            }
            tables_.push_back({locale, converter});
        }
    }

    ~LookAlikes() {
        for (const Table& table : tables_) {
            ::iconv_close(table.converter);
            ::freelocale(table.locale);
        }
    }

    std::mutex mutex_;
    std::vector<Table> tables_;
};

// The byte of a character of the code page; std::nullopt for any other character.
std::optional<unsigned char> ByteOf1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<unsigned char>(character);
    }
    for (unsigned index = 0; index < 32; ++index) {
        if (HighControls[index] == character) {
            return static_cast<unsigned char>(0x80 + index);
        }
    }
    return std::nullopt;
}

} // namespace

char32_t CharacterOf1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : char32_t{byte};
}

void AppendAs1252(std::string& out, char32_t character) {
    if (character >= 0x10000) {
        out.append("??");
    } else if (const std::optional<unsigned char> byte = ByteOf1252(character)) {
        out.push_back(static_cast<char>(*byte));
    } else if (const std::optional<unsigned char> alike =
                   character >= 0xD800 && character < 0xE000
                       ? std::nullopt
                       : LookAlikes::Instance().Find(character)) {
        out.push_back(static_cast<char>(*alike));
    } else {
        out.push_back('?');
    }
}

std::string To1252(std::u32string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const char32_t character : text) {
        AppendAs1252(bytes, character);
    }
    return bytes;
}

} // namespace platform
