// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProfileFile.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The engine's settings file, relative to the engine's folder (the current directory).
inline constexpr const char* SettingsFilePath = "data\\stdconfig\\engine.ini";

// Longest section, key or value handed to the profile functions; longer texts are cut.
inline constexpr std::size_t SettingTextLength = 254;

// The part of text that is handed over: its first SettingTextLength characters.
inline std::string_view CutToSettingText(std::string_view text) {
    return text.substr(0, SettingTextLength);
}

// The value of Key in Section of the settings file, without the blanks and tabs around it and
// without one pair of matching quotes around it; "" when the file, the section or the key is
// missing, or the file cannot be read (then errno tells why). Never throws.
// Each read reads the file afresh, unless a SettingsSnapshot is alive.
std::string ReadINIValue(const std::string& Section, const std::string& Key);

// Reads the settings file once, when made. While it lives, ReadINIValue on the same thread takes
// its values from that reading, so that the reads of one load see one version of the file even
// when another program replaces it meanwhile. Writes still go to the file; reads in the snapshot
// do not see them. Snapshots nest: the inner one is used until it ends.
class SettingsSnapshot {
public:
    SettingsSnapshot() noexcept;
    ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

private:
    friend std::string ReadINIValue(const std::string& Section, const std::string& Key);

    std::optional<std::string> content_;
    int error_ = 0; // why the file could not be read, when content_ is empty
    SettingsSnapshot* outer_;
};

// Sets Key in Section of the settings file to Value. Returns whether the entry was written;
// when it was not, errno tells why. Never throws.
bool WriteINIValue(const std::string& Section, const std::string& Key, const std::string& Value);

// Held while a run of WriteINIValue calls saves entries that belong together: the writers' lock
// of the settings file is waited for once, and held from the first write to the end of the scope.
// The save's counterpart of SettingsSnapshot.
class SettingsSave {
public:
    SettingsSave() noexcept = default;
    SettingsSave(const SettingsSave&) = delete;
    SettingsSave& operator=(const SettingsSave&) = delete;

private:
    platform::ProfileWriteSession session_;
};

// How the settings file stands, for what the user is told before anything is read from it.
struct SettingsFileState {
    int error = 0;    // 0 when the file can be read; otherwise why not (ENOENT: it is not there)
    std::string path; // its absolute path on this system, or where it would be made
    // A symbolic link on the way that is not followed because another user owns it (then error
    // is EACCES): its absolute path and its owner.
    std::string refusedLink;
    uid_t refusedLinkOwner = 0;
    // The file's name is the user's own symbolic link to nothing (then error is ENOENT): no file
    // is made through a link. The link's absolute path.
    std::string danglingLink;
};

// Looks at the settings file as ReadINIValue and WriteINIValue find it. Never throws.
SettingsFileState CheckSettingsFile() noexcept;
