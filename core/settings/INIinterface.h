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

namespace platform {
class ProfileFileIndex;
}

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

// One-shot reads and writes of the settings file, each walking it afresh: GetPrivateProfileStringA
// ("" when there is no value) and WritePrivateProfileStringA of ProfileFile.h. Never throw.
std::string ReadINIValue(const std::string& Section, const std::string& Key);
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

    // What the walk learned (see platform::ProfileSnapshot); path() is empty when unknown, and a
    // failure() of kind System with ENOENT means the file is not there.
    const std::string& path() const { return reading_.path; }
    const std::optional<platform::Failure>& failure() const { return reading_.failure; }
    const std::optional<platform::Exposure>& exposure() const { return reading_.exposure; }
    const std::vector<platform::Recovered>& recovered() const { return reading_.recovered; }

private:
    platform::ProfileSnapshot reading_;
    // The content indexed once for the snapshot's reads (the fifteen of a load); none when
    // memory ran out: each read then searches the content.
    std::unique_ptr<platform::ProfileFileIndex> index_;
};

// How a save came out, and what its walk found of the file (see platform::ProfileWriteSession's
// recovered() and found(); a file the save did not have counts as exposed, Cause::NotAFile).
struct SaveReport : platform::PendingSave::Found {
    std::optional<platform::Failure> failure; // why nothing was saved; nothing when it was
    std::vector<platform::Recovered> recovered;
};

// The entries of one Launch, saved as one (see platform::ProfileWriteSession): without commit(),
// nothing is written. Stand-ins for tests derive from it.
class SettingsSave {
public:
    explicit SettingsSave(std::function<void()> whileWaiting = {}) noexcept;
    virtual ~SettingsSave() = default;
    SettingsSave(const SettingsSave&) = delete;
    SettingsSave& operator=(const SettingsSave&) = delete;

    // Plans one entry, cut to SettingTextLength; why it could not be, or nothing.
    virtual std::optional<platform::Failure> set(const std::string& Section, const std::string& Key,
                                                 const std::string& Value);
    virtual SaveReport commit();

private:
    platform::ProfileWriteSession session_;
};
