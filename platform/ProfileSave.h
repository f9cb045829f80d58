// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProfileText.h"

#include <string>
#include <string_view>

#include <sys/stat.h>

// Saving an edited profile file under its writers' locks: the new content replaces the file
// atomically, or, where a new file could not be the same as the old one, the file is rewritten in
// place behind a flushed copy of its old content.
namespace platform {

class ProfileLocks;

// The file as the locked descriptor read it.
struct ProfileVersion {
    std::string content;
    struct stat status;
};

// How a save came out.
enum class SaveResult {
    Saved,
    Failed,    // errno tells why
    StartOver, // the file vanished or appeared meanwhile: read it again and edit that
    Replaced,  // the file was replaced on its server meanwhile (a stale handle): lock and read
               // the one the name stands for now
};

// Saves `old` (null when there is no file yet) with edit applied, in the folder and under the
// name that locks hold. A new file never replaces one that appeared meanwhile.
SaveResult SaveEdited(ProfileLocks& locks, const ProfileVersion* old, const ProfileEdit& edit);

// The size of the content once edit is applied to it.
std::size_t EditedSize(std::string_view before, const ProfileEdit& edit);

} // namespace platform
