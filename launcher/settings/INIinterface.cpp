// SPDX-License-Identifier: MIT
#include "launcher/settings/INIinterface.h"

#include "platform/ProfileFile.h"
#include "platform/WindowsPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Each text is handed over as a zero-terminated copy of at most SettingTextLength characters,
// so the caller's strings are never changed and nothing longer reaches the file.
struct SettingText {
    char text[SettingTextLength + 1];

    explicit SettingText(const std::string& value) {
        const std::size_t length = std::min(value.size(), SettingTextLength);
        std::memcpy(text, value.data(), length);
        text[length] = '\0';
    }
};

// One result buffer for the whole run; each read copies its result out before returning.
char ResultBuffer[SettingTextLength + 2];

} // namespace

std::string ReadINIValue(const std::string& Section, const std::string& Key) {
    const SettingText section(Section), key(Key);
    platform::GetPrivateProfileStringA(section.text, key.text, nullptr, ResultBuffer,
                                       SettingTextLength + 1, SettingsFilePath);
    try {
        return std::string(ResultBuffer);
    } catch (...) { // std::bad_alloc: reads as a missing entry, as every other failure does.
        errno = ENOMEM;
        return std::string();
    }
}

bool WriteINIValue(const std::string& Section, const std::string& Key, const std::string& Value) {
    const SettingText section(Section), key(Key), value(Value);
    return platform::WritePrivateProfileStringA(section.text, key.text, value.text,
                                                SettingsFilePath);
}

bool SettingsFileExists() {
    struct stat status;
    return ::stat(platform::MapWindowsPath(SettingsFilePath).c_str(), &status) == 0 &&
           S_ISREG(status.st_mode);
}
