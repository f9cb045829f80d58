// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// Who besides the user and root could have changed a file, or put another file in its place: a
// file that decides what runs is trusted only when nobody else could have, as OpenSSH trusts the
// files that decide who may log in.
namespace platform {

// Why someone other than the user and root could have changed a file or folder.
struct Exposure {
    enum class Cause {
        Owner,          // it belongs to another user
        GroupWritable,  // its group may write it
        OthersWritable, // every user may write it
        AclWritable,    // its access control list lets another user or group write it
        Outside,        // a program outside the folder it must be in
        NotAFile,       // a program that is not a regular file, or a file that cannot be found
        NotRelative,    // a program named by an absolute path, or found on PATH
    };

    std::string path; // the file or folder, absolute
    bool isFolder = false;
    Cause cause = Cause::Owner;
    uid_t owner = 0;
    gid_t group = 0;
    std::string aclEntry; // for AclWritable: "user:NAME" or "group:NAME" (the number unnamed)
};

// Whether anyone but the user and root could have changed the profile file a Windows path names
// (see LocateProfileFile): the file itself, by its owner, its mode and its ACL, and every folder
// from the current directory down to it, which lets whoever may write it replace the file.
// std::nullopt when nobody could: the file is the user's own. A file that cannot be found or
// looked at counts as exposed (Cause::NotAFile at its path).
std::optional<Exposure> ProfileFileExposure(const std::string& windowsPath);

// Whether a program may be started on behalf of a file others could have changed: it must lie
// inside the folder `within` (symbolic links followed), be a regular file, and it and every folder
// from `within` down to it must belong to the user or root and be writable by no group and no
// others. std::nullopt when it may.
std::optional<Exposure> ProgramExposure(const std::string& program, const std::string& within);

} // namespace platform
