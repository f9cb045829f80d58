// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/FileTrust.h"
#include "core/profile/ProfileFile.h"
#include "core/profile/ProfileLimits.h"
#include "core/profile/Recovered.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The engine's settings file as the window uses it: the core's public face. The vocabulary it
// hands up (platform::Failure, platform::Exposure, platform::Recovered) comes with this header.

// The engine's settings file, relative to the engine's folder (the current directory).
inline constexpr const char* SettingsFilePath = "data\\stdconfig\\engine.ini";

// Longest section, key or value handed to the profile functions; longer texts are cut.
inline constexpr std::size_t SettingTextLength = 254;

// The largest settings file read or written.
inline constexpr std::uint64_t MaxSettingsFileSize = platform::MaxProfileFileSize;

// The part of text that is handed over: its first SettingTextLength characters.
inline std::string_view CutToSettingText(std::string_view text) {
    return text.substr(0, SettingTextLength);
}

// One-shot reads and writes, each walking the file afresh. The value of Key in Section of the
// settings file, without the blanks and tabs around it and without one pair of matching quotes
// around it; "" when the file, the section or the key is missing, or the file cannot be read (then
// errno tells why). Never throws.
std::string ReadINIValue(const std::string& Section, const std::string& Key);
// Sets Key in Section; false, with errno telling why, when it was not written. Never throws.
bool WriteINIValue(const std::string& Section, const std::string& Key, const std::string& Value);

// The settings file read once, when made, by one walk: every value() of it sees that one version
// of the file, however another program replaces it meanwhile, and it tells what the walk learned.
// Stand-ins for tests derive from it.
class SettingsSnapshot {
public:
    SettingsSnapshot() noexcept; // reads the settings file
    // The snapshot of a reading made before.
    explicit SettingsSnapshot(platform::ProfileSnapshot reading) noexcept;
    virtual ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

    // What ReadINIValue would have read from the file as it was: "" when it could not be read.
    virtual std::string value(const std::string& Section, const std::string& Key) const;

    // The file's absolute path as the walk found it, or where it would be; empty when unknown.
    const std::string& path() const { return reading_.path; }
    // Why it could not be read; nothing when it was. Kind System with ENOENT: it is not there.
    const std::optional<platform::Failure>& failure() const { return reading_.failure; }
    // Who besides the user and root could have changed the very file the values came from;
    // nothing when nobody could, or when no file was read.
    const std::optional<platform::Exposure>& exposure() const { return reading_.exposure; }
    // What was done before it was read, where an interrupted save had left it with old and new
    // bytes mixed.
    const std::vector<platform::Recovered>& recovered() const { return reading_.recovered; }

private:
    platform::ProfileSnapshot reading_;
    // The reads' index of the content, made once for the snapshot's reads.
    platform::ProfileContentReader reader_;
};

// How a save came out, and what its walk found of the file.
struct SaveReport {
    std::optional<platform::Failure> failure; // why nothing was saved; nothing when it was
    // What was done before the file was read, where an interrupted save had left it with old and
    // new bytes mixed.
    std::vector<platform::Recovered> recovered;
    std::string path; // the file's absolute path, or where it would be made
    // Whether the save found the file and read it; nothing when it did not get as far as the file.
    std::optional<bool> read;
    // Who besides the user and root could change the file the save left, judged on the save's
    // walk and descriptor; a file the save did not have counts as exposed (Cause::NotAFile).
    std::optional<platform::Exposure> exposure;
};

// The entries of one Launch, saved as one: the writers' lock of the settings file is waited for
// once and held from the first set() until commit(), which saves them all at once (see
// platform::ProfileWriteSession). Without commit(), nothing is written. Stand-ins for tests derive
// from it.
class SettingsSave {
public:
    // whileWaiting, when given, is called whenever the save waits: for a lock another program
    // holds, for instance.
    explicit SettingsSave(std::function<void()> whileWaiting = {}) noexcept;
    virtual ~SettingsSave();
    SettingsSave(const SettingsSave&) = delete;
    SettingsSave& operator=(const SettingsSave&) = delete;

    // Plans one entry, cut to SettingTextLength; why it could not be, or nothing. A save in which
    // an entry could not be set writes nothing.
    virtual std::optional<platform::Failure> set(const std::string& Section, const std::string& Key,
                                                 const std::string& Value);
    // Saves every entry set. Once.
    virtual SaveReport commit();

private:
    platform::ProfileWriteSession session_;
};
