// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <sys/types.h>

namespace platform {

// What putting back an interrupted rewrite did.
struct Recovered {
    enum class Kind {
        Restored, // the file holds the old content again, from the copy at `path`
        Removed,  // a copy left over was removed
        Emptied,  // a copy left over that another user's save made was emptied, which marks it done
        Shown,    // the file may not be written here: the copy's content was read in its place
        Untrusted, // a cut-off rewrite's copy that only its owner or root may put back is there:
                   // the file, which may hold two versions mixed, was not read
    };
    Kind kind;
    std::string path; // the copy's absolute path
    uid_t owner = 0;  // the copy's owner
};

} // namespace platform
