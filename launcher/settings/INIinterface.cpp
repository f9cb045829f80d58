// SPDX-License-Identifier: MIT
#include "launcher/settings/INIinterface.h"

#include "platform/ProfileFile.h"
#include "platform/ProfilePath.h"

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

// The innermost snapshot alive on this thread.
thread_local SettingsSnapshot* CurrentSnapshot = nullptr;

} // namespace

SettingsSnapshot::SettingsSnapshot() noexcept
    : content_(platform::ReadProfileFile(SettingsFilePath)), outer_(CurrentSnapshot) {
    if (!content_)
        error_ = errno;
    CurrentSnapshot = this;
}

SettingsSnapshot::~SettingsSnapshot() {
    CurrentSnapshot = outer_;
}

std::string ReadINIValue(const std::string& Section, const std::string& Key) {
    const SettingText section(Section), key(Key);
    if (const SettingsSnapshot* snapshot = CurrentSnapshot) {
        const std::string* content = snapshot->content_ ? &*snapshot->content_ : nullptr;
        if (!content)
            errno = snapshot->error_; // as a read of the file itself would have set it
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

SettingsFileState CheckSettingsFile() noexcept {
    SettingsFileState state;
    try {
        platform::ProfileFileDescription description =
            platform::DescribeProfileFile(SettingsFilePath);
        state.path = std::move(description.path);
        if (description.refusedLink && description.refusedLink->dangling) {
            state.error = ENOENT;
            state.danglingLink = std::move(description.refusedLink->link);
            return state;
        }
        if (description.refusedLink) {
            state.error = EACCES;
            state.refusedLink = std::move(description.refusedLink->link);
            state.refusedLinkOwner = description.refusedLink->owner;
            return state;
        }
        state.error = platform::ProfileFileReadError(SettingsFilePath);
    } catch (...) { // std::bad_alloc
        state.error = ENOMEM;
    }
    return state;
}
