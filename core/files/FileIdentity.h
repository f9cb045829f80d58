// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"

#include <string>

#include <sys/stat.h>

// A new file made the same as an old one in every way but its bytes, the way GNU coreutils copies
// a file: its owner and group first, then its mode and access control list, then its extended
// attributes. Giving the owner first closes the window in which the new file would have the old
// one's permissions under the wrong owner.
namespace platform {

enum class Sameness {
    Same,
    // Some of it cannot be given (a group member saving another member's file may not give the
    // file away), or the old file has a second link: replacing it would change the file for
    // someone.
    Different,
};

// Gives newFd (new, readable and writable by its owner only, still empty) the identity of
// oldFd, whose status is `old`. The names only go into the libraries' messages. Failure: the
// file system failed, so that nothing can be judged.
Result<Sameness> GiveIdentity(const std::string& oldName, int oldFd, const struct stat& old,
                              const std::string& newName, int newFd);

// The mode the system gives a new file asked for with `mode`: the process's umask taken away.
mode_t CreationMode(mode_t mode);

} // namespace platform
