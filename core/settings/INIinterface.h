// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/FileTrust.h"
#include "core/profile/ProfileFile.h"
#include "core/profile/Recovered.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a load learned of the settings file it read.
struct LoadReport {
    // Who besides the user and root could have changed the very file the values came from;
    // nothing when nobody could, or when no file was read.
    std::optional<platform::Exposure> exposure;
    // What was done before it was read, where an interrupted save had left it with old and new
    // bytes mixed.
    std::vector<platform::Recovered> recovered;
};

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

    const LoadReport& report() const { return report_; }

private:
    friend std::string ReadINIValue(const std::string& Section, const std::string& Key);

    std::optional<std::string> content_;
    int error_ = 0; // why the file could not be read, when content_ is empty
    // The reads' index of content_, made once for the snapshot's reads.
    std::unique_ptr<platform::ProfileContentReader> reader_;
    LoadReport report_;
    SettingsSnapshot* outer_;
};

// What the innermost snapshot of this thread learned; nothing learned when there is none.
LoadReport CurrentLoadReport();

// Sets Key in Section of the settings file to Value. Returns whether the entry was written (within
// a SettingsSave: planned, for the save to write); when it was not, errno tells why. Never throws.
bool WriteINIValue(const std::string& Section, const std::string& Key, const std::string& Value);

// How a save came out.
struct SaveReport {
    std::optional<platform::Failure> failure; // why nothing was saved; nothing when it was
    // What was done before the file was read, where an interrupted save had left it with old and
    // new bytes mixed.
    std::vector<platform::Recovered> recovered;
};

// Held while a run of WriteINIValue calls sets entries that belong together, the save's
// counterpart of SettingsSnapshot: the writers' lock of the settings file is waited for once and
// held from the first write until commit(), which saves them all at once. Without commit(),
// nothing is written.
class SettingsSave {
public:
    // whileWaiting, when given, is called whenever the save waits: for a lock another program
    // holds, for instance.
    explicit SettingsSave(std::function<void()> whileWaiting = {}) noexcept;
    ~SettingsSave();
    SettingsSave(const SettingsSave&) = delete;
    SettingsSave& operator=(const SettingsSave&) = delete;

    SaveReport commit() noexcept;

private:
    platform::ProfileWriteSession session_;
    SettingsSave* outer_;
};

// Commits the innermost SettingsSave of this thread; a report of nothing saved and no failure
// when there is none.
SaveReport CommitCurrentSave() noexcept;

// How the settings file stands, for what the user is told before anything is read from it.
struct SettingsFileState {
    std::string path; // its absolute path on this system, or where it would be made
    // Why it cannot be read; nothing when it can. Kind System with ENOENT: it is not there.
    std::optional<platform::Failure> unreadable;
};

// Looks at the settings file as ReadINIValue and WriteINIValue find it. Never throws.
SettingsFileState CheckSettingsFile() noexcept;
