// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/profile/ProfileHandle.h"
#include "core/profile/SaveOutcome.h"

#include <string>

// Saving the new content of a profile file under its writers' locks: it replaces the file
// atomically or, where a new file could not be the same as the old one, the file is rewritten in
// place behind a flushed copy of its old content (InPlaceRewrite.h).
namespace platform {

// Saves `after` as the file the handle holds locked, whose content was `before` (no file:
// handle.file is -1, and a new one is made; it never replaces one that appeared meanwhile). The
// new content has the name, and the folder is flushed, before it counts as saved. Afterwards the
// handle holds the saved file, locked.
Result<SaveOutcome> SaveContent(ProfileHandle& handle, const std::string& before,
                                const std::string& after);

} // namespace platform
