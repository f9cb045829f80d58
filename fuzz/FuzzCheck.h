// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A failed property ends the run like a crash, so libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "Property failed: %s\n  ", #condition);                           \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fprintf(stderr, "\n");                                                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// Bytes as a C string literal, for the failure message.
inline std::string Quoted(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
            out += "\"\"";
        }
    }
    return out + "\"";
}

// An input as a section, a key and a value, each ended by a zero byte, and what follows them.
struct ProfileFields {
    std::string_view section, key, value, rest;
};
inline ProfileFields SplitProfileFields(std::string_view input) {
    std::string_view fields[3];
    for (std::string_view& field : fields) {
        const std::size_t end = input.find('\0');
        field = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    return {fields[0], fields[1], fields[2], input};
}

} // namespace fuzz
