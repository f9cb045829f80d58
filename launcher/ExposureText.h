// SPDX-License-Identifier: MIT
#pragma once

#include "platform/FileTrust.h"

#include <QString>

// What the user is told when a settings file that other users can change names a program that the
// launcher will not start for them: which program, why it could have been put there by someone
// else, and how to mend that.
QString UntrustedProgramText(const QString& moduleName, const platform::Exposure& settingsFile,
                             const platform::Exposure& program);

// One exposure as a sentence: "/srv/engine/data/stdconfig may be changed by the members of group
// players."
QString ExposureText(const platform::Exposure& exposure);
