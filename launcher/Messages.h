// SPDX-License-Identifier: MIT
#pragma once

#include "launcher/settings/INIinterface.h"
#include "platform/FileTrust.h"

#include <QString>

// What the window tells a person when something is wrong: the settings file named by its real
// path, the reason in a person's words, and what can be done about it. The system's own error
// texts stay with standard error. Every text is translated (context "Messages"), whole
// sentences with place markers.

// Two sentences, one after the other, as the language writes them.
QString Sentences(const QString& first, const QString& second);

// The system's text for an errno value; "Unknown error" for 0.
QString ErrorText(int error);

// The settings file as this system names it: its absolute path, or the launcher's own name for
// it with '/' when the check could not tell.
QString ShownPath(const SettingsFileState& state);

// What the user is told at start when the settings file cannot be read: why, where, and what
// the window and Launch do about it.
QString UnreadableSettingsText(const SettingsFileState& state);

// What a person can do about a save that failed with error; empty when the system's own text is
// all there is to say.
QString SaveFailureAdvice(int error, const SettingsFileState& state);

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
