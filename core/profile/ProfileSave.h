// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/profile/ProfileHandle.h"
#include "core/text/ProfileText.h"

#include <string>

// Step 4 of a save (ProfileWrite.cpp): the new content, written under the writers' locks. Which
// way, replace or rewrite in place, each situation takes is told in ProfileSave.cpp.
namespace platform {

// Saves `after` (spliced on `before`) as the file the handle holds locked, whose content was
// `before` (no file: handle.file is -1, and a new one is made; it never replaces one that appeared
// meanwhile). The new content has the name, and the folder is flushed, before it counts as saved.
// Afterwards the handle holds the saved file, locked. Done, or the round that must follow
// (Missing, Stale).
Result<Round> SaveContent(ProfileHandle& handle, const std::string& before,
                          const SplicedText& after);

} // namespace platform
