// SPDX-License-Identifier: MIT
#pragma once

#include "core/process/ProcessStart.h"

#include <optional>

// Starting the program the settings file names (platform::StartProcess, re-exported here with its
// vocabulary), trusted as far as the settings file that named it: a file that others could have
// changed may name any program, so it then starts only the engine's own program, which nobody
// else could have put in its place; otherwise whatever the settings name, as a Windows build does.
inline platform::ProgramTrust
ProgramTrustFor(const std::optional<platform::Exposure>& settingsFile) {
    return settingsFile ? platform::ProgramTrust::OwnFolder : platform::ProgramTrust::Any;
}
