// SPDX-License-Identifier: MIT
#include "core/settings/INIinterface.h"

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

// One result buffer per thread, like the snapshot; each read copies its result out before
// returning, so reads on two threads never share it.
thread_local char ResultBuffer[SettingTextLength + 2];

// The innermost snapshot and save alive on this thread.
thread_local SettingsSnapshot* CurrentSnapshot = nullptr;
thread_local SettingsSave* CurrentSave = nullptr;

} // namespace

SettingsSnapshot::SettingsSnapshot() noexcept : outer_(CurrentSnapshot) {
    platform::ProfileSnapshot snapshot = platform::ReadProfileSnapshot(SettingsFilePath);
    content_ = std::move(snapshot.content);
    if (!content_)
        error_ = snapshot.failure ? snapshot.failure->error : EIO;
    report_.exposure = std::move(snapshot.exposure);
    report_.recovered = std::move(snapshot.recovered);
    try {
        reader_ = std::make_unique<platform::ProfileContentReader>(content_ ? &*content_ : nullptr);
    } catch (...) { // std::bad_alloc: each read searches the content
    }
    CurrentSnapshot = this;
}

SettingsSnapshot::~SettingsSnapshot() {
    CurrentSnapshot = outer_;
}

LoadReport CurrentLoadReport() {
    return CurrentSnapshot != nullptr ? CurrentSnapshot->report() : LoadReport();
}

std::string ReadINIValue(const std::string& Section, const std::string& Key) {
    const SettingText section(Section), key(Key);
    if (const SettingsSnapshot* snapshot = CurrentSnapshot) {
        const std::string* content = snapshot->content_ ? &*snapshot->content_ : nullptr;
        if (!content)
            errno = snapshot->error_; // as a read of the file itself would have set it
        if (snapshot->reader_)
            snapshot->reader_->get(section.text, key.text, nullptr, ResultBuffer,
                                   SettingTextLength + 1);
        else
            platform::GetProfileStringFromContent(content, section.text, key.text, nullptr,
                                                  ResultBuffer, SettingTextLength + 1);
    } else {
        platform::GetPrivateProfileStringA(section.text, key.text, nullptr, ResultBuffer,
                                           SettingTextLength + 1, SettingsFilePath);
    }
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

SettingsSave::SettingsSave(std::function<void()> whileWaiting) noexcept
    : session_(std::move(whileWaiting)), outer_(CurrentSave) {
    CurrentSave = this;
}

SettingsSave::~SettingsSave() {
    CurrentSave = outer_;
}

SaveReport SettingsSave::commit() noexcept {
    SaveReport report;
    try {
        if (!session_.commit())
            report.failure = session_.failure();
        report.recovered = session_.recovered();
    } catch (...) { // std::bad_alloc
        report.failure = platform::SystemFailure(ENOMEM);
    }
    return report;
}

SaveReport CommitCurrentSave() noexcept {
    return CurrentSave != nullptr ? CurrentSave->commit() : SaveReport();
}

SettingsFileState CheckSettingsFile() noexcept {
    SettingsFileState state;
    try {
        platform::ProfileFileState file = platform::CheckProfileFile(SettingsFilePath);
        state.path = std::move(file.path);
        state.unreadable = std::move(file.unreadable);
    } catch (...) { // std::bad_alloc
        state.unreadable = platform::SystemFailure(ENOMEM);
    }
    return state;
}
