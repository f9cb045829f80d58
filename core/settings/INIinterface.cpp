// SPDX-License-Identifier: MIT
#include "core/settings/INIinterface.h"

#include "core/text/ProfileEncoding.h"

#include <cerrno>
#include <cstring>

namespace {

// Each text is handed over as a zero-terminated copy of at most SettingTextLength characters,
// so the caller's strings are never changed and nothing longer reaches the file.
struct SettingText {
    char text[SettingTextLength + 1];

    explicit SettingText(const std::string& value) {
        const std::string_view cut = CutToSettingText(value);
        std::memcpy(text, cut.data(), cut.size());
        text[cut.size()] = '\0';
    }
};

} // namespace

std::string ReadINIValue(const std::string& Section, const std::string& Key) {
    const SettingText section(Section), key(Key);
    char result[SettingTextLength + 1];
    platform::GetPrivateProfileStringA(section.text, key.text, nullptr, result, sizeof result,
                                       SettingsFilePath);
    try {
        return std::string(result);
    } catch (...) { // std::bad_alloc: "" with ENOMEM, as every other failure reads
        errno = ENOMEM;
        return std::string();
    }
}

bool WriteINIValue(const std::string& Section, const std::string& Key, const std::string& Value) {
    const SettingText section(Section), key(Key), value(Value);
    return platform::WritePrivateProfileStringA(section.text, key.text, value.text,
                                                SettingsFilePath);
}

SettingsSnapshot::SettingsSnapshot() noexcept
    : SettingsSnapshot(platform::ReadProfileSnapshot(SettingsFilePath)) {}

SettingsSnapshot::SettingsSnapshot(platform::ProfileSnapshot reading) noexcept
    : reading_(std::move(reading)) {
    try {
        if (reading_.content)
            index_ = std::make_unique<platform::ProfileFileIndex>(*reading_.content);
    } catch (...) { // std::bad_alloc: each read searches the content
    }
}

SettingsSnapshot::~SettingsSnapshot() = default;

std::string SettingsSnapshot::value(const std::string& Section, const std::string& Key) const {
    const SettingText section(Section), key(Key);
    try {
        const std::optional<std::string> found =
            index_ ? index_->find(section.text, key.text)
            : reading_.content
                ? platform::FindProfileFileValue(*reading_.content, section.text, key.text)
                : std::nullopt;
        // As GetPrivateProfileStringA copies it out: to its first zero, and cut.
        return found ? std::string(CutToSettingText(found->c_str())) : std::string();
    } catch (...) { // std::bad_alloc
        errno = ENOMEM;
        return std::string();
    }
}

SettingsSave::SettingsSave(std::function<void()> whileWaiting) noexcept
    : session_(SettingsFilePath, std::move(whileWaiting)) {}

std::optional<platform::Failure>
SettingsSave::set(const std::string& Section, const std::string& Key, const std::string& Value) {
    const SettingText section(Section), key(Key), value(Value);
    const platform::Status planned = session_.set(section.text, key.text, value.text);
    if (planned)
        return std::nullopt;
    return planned.failure();
}

SaveReport SettingsSave::commit() {
    SaveReport report;
    const platform::Status saved = session_.commit();
    if (!saved)
        report.failure = saved.failure();
    try {
        report.recovered = session_.recovered();
        static_cast<platform::PendingSave::Found&>(report) = session_.found();
    } catch (...) { // std::bad_alloc: what the walk found is let go, the save stands
        if (!report.exposure)
            report.exposure = platform::NoFileExposure(std::string());
    }
    return report;
}
