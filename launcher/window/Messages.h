// SPDX-License-Identifier: MIT
#pragma once

#include "core/settings/INIinterface.h"

#include <QString>

#include <optional>
#include <string>

#include <sys/types.h>

// What the window tells a person when something is wrong: the settings file named by its real
// path, the reason in a person's words, and what can be done about it. The system's own error
// texts stay with standard error. Every text is translated (context "Messages"), whole
// sentences with place markers.

// How the settings file stood, as the load's or the save's walk found it.
struct SettingsFileState {
    std::string path; // its absolute path on this system, or where it would be made
    // Why it cannot be read; nothing when it can. Kind System with ENOENT: it is not there.
    std::optional<platform::Failure> unreadable;
};

// Two sentences, one after the other, as the language writes them.
QString Sentences(const QString& first, const QString& second);

// The system's text for an errno value; "Unknown error" for 0.
QString ErrorText(int error);

// A user as this system names them: their account's name, else "user 1001".
QString UserName(uid_t user);

// The settings file as this system names it: its absolute path, or the launcher's own name for
// it with '/' when the check could not tell.
QString ShownPath(const SettingsFileState& state);

// What the user is told at start when the settings file cannot be read: why, where, and what
// the window and Launch do about it.
QString UnreadableSettingsText(const SettingsFileState& state);

// What a person can do about a save that failed; empty when the system's own text is all there
// is to say.
QString SaveFailureAdvice(const platform::Failure& failure, const SettingsFileState& state);

// What happens after a save failed: the engine starts all the same, with what the file holds.
QString AfterFailedSaveText(const platform::Failure& failure, const SettingsFileState& state);

// What standard error says about an interrupted save found before the file was read.
QString RecoveredText(const platform::Recovered& recovered);

// Why the engine could not be started, in a person's words.
QString StartFailureReason(int error);

// One exposure as a sentence: "/srv/engine/data/stdconfig may be changed by the members of group
// players."
QString ExposureText(const platform::Exposure& exposure);

// What the user is told when a settings file that other users can change names a program that the
// launcher will not start for them: which program, why it could have been put there by someone
// else, and how to mend that.
QString UntrustedProgramText(const QString& moduleName, const platform::Exposure& settingsFile,
                             const platform::Exposure& program);
