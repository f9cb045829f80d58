// SPDX-License-Identifier: MIT
#include "launcher/window/AnsiText.h"

#include "core/settings/SettingsText.h"

// Both directions leave the code page mapping to platform's conversion functions.
QString FromAnsi(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        // Unsigned first: where char is signed, byte 0xE9 would otherwise arrive as -23.
        text.append(QChar(
            static_cast<char16_t>(platform::CharacterOf1252(static_cast<unsigned char>(byte)))));
    }
    return text;
}

std::string ToAnsi(const QString& text) {
    // UTF-32 makes a surrogate pair one character.
    return platform::To1252(text.toStdU32String());
}
