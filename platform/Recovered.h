// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// What putting back an interrupted rewrite did.
struct Recovered {
    enum class Kind {
        Restored, // the file holds the old content again, from the copy at `path`
        Removed,  // a copy left over was removed
        Emptied,  // a copy left over that another user's save made was emptied, which marks it done
        Shown,    // the file may not be written here: the copy's content was read in its place
    };
    Kind kind;
    std::string path; // the copy's absolute path
};

} // namespace platform
