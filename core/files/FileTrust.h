// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/WindowsPath.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// Who besides the user and root could have changed a file, or put another file in its place: a
// file that decides what runs is trusted only when nobody else could have, as OpenSSH trusts the
// files that decide who may log in.
//
// What the launcher judges (a file, a folder, a program) it opens once; the verdict and the use
// go through that one descriptor, never the name again. The judgements here read the status, the
// ACL and the NFSv4 ACL of the very descriptors the caller uses (through /proc/self/fd where a
// call takes no descriptor of the kind held, which leads to that object, not to a name).
//
// Who may write is read from the object itself (owner, mode, POSIX ACL, NFSv4 ACL) and, for a
// group, from the accounts database. A group counts as its owner's alone only when it is a
// user-private group (see GroupOfUserAlone in FileTrust.cpp), since membership given by newgrp,
// pam_group or a session that kept a group after its removal is in no database.
namespace platform {

// Why someone other than the user and root could have changed a file or folder. Users and groups
// are given by their numbers; whoever tells a person names them.
struct Exposure {
    enum class Cause {
        Owner,          // it belongs to another user
        GroupWritable,  // its group may write it, and has a member besides its owner
        OthersWritable, // every user may write it
        AclWritable,    // its access control list lets another user or group write it
        Outside,        // a program outside the folder it must be in
        NotAFile,       // a program that is not a regular file, or a file that cannot be found
        NotRelative,    // a program named by an absolute path, or found on PATH
    };
    // For AclWritable: the kind of entry that lets someone write.
    enum class AclEntry { User, Group };

    std::string path; // the file or folder, absolute
    bool isFolder = false;
    Cause cause = Cause::Owner;
    uid_t owner = 0;
    gid_t group = 0;
    AclEntry aclEntry = AclEntry::User;
    unsigned aclId = 0; // the user's or group's number, for AclWritable
    // For NotRelative: the program lies inside the folder all the same, named by its absolute
    // path.
    bool inside = false;
};

// Whether anyone but the user and root could have changed the file open as `file` (its status
// `status`), found by the walk `where`: the file itself, by its owner, its mode and its ACL, and
// every folder the walk passed from the current directory down to it, which lets whoever may write
// it replace the file. std::nullopt when nobody could: the file is the user's own. The file is
// named `path` in the verdict where given, else by its descriptor.
std::optional<Exposure> FileExposure(const WalkedPath& where, int file, const struct stat& status,
                                     std::string path = {});

// The verdict on a file that could not be found or looked at: it counts as exposed
// (Cause::NotAFile at `path`).
Exposure NoFileExposure(const std::string& path);

// Whether a program may be started on behalf of a file others could have changed, judged on the
// program as it was opened (see OpenAlongPath), which is then started through that very
// descriptor: it must be a regular file lying inside the folder `within`, and it and every folder
// its walk passed (those of the links it followed included) must belong to the user or root and be
// writable by no group and no others. std::nullopt when it may.
std::optional<Exposure> ProgramExposure(const OpenedPath& program, const std::string& within);

// Why a program that could not be opened along its path (OpenAlongPath under LinkRule::Trusted)
// is refused: a link on the way of another user's (Cause::Owner, at the link), else as no file.
Exposure ProgramRefusal(const Failure& failure, const std::string& program);

// Whether everyone who could have written `copy`, a file open as copyFd, may also write `file`,
// open as fileFd: the copy belongs to the user, root, the file's owner, or a member of the file's
// group where that group may write the file (anyone, where everyone may), and nobody else may
// write the copy. A copy of the file's content that fails this could have been made up by another
// user, and is never taken for what the file held.
bool WrittenOnlyByWritersOf(int copyFd, const struct stat& copy, int fileFd,
                            const struct stat& file);

// Who an NFSv4 access control list lets change a file or folder besides its owner: the ALLOW
// entries that grant WRITE_DATA, APPEND_DATA, WRITE_ACL or WRITE_OWNER (for a folder also
// DELETE_CHILD; ADD_FILE and ADD_SUBDIRECTORY are the first two) to anyone but OWNER@, less what
// earlier DENY entries for the same one or EVERYONE@ take back. Entries that only inherit are left
// out.
struct Nfs4Writer {
    enum class Who {
        OwningGroup, // GROUP@
        Everyone,    // EVERYONE@
        User,        // a user, by number or as name@domain
        Group,       // a group, by number or as name@domain
        Special,     // another special name (AUTHENTICATED@, ANONYMOUS@ ...): nobody in particular
    };
    Who who = Who::Everyone;
    std::string name; // for User and Group: as the list gives it
};

// The writers of the list in `xdr`, the value of the attribute system.nfs4_acl: a count, then each
// entry's type, flags and access mask (four bytes each, big-endian) and its who, an XDR string
// (a length, the bytes, padding to four). std::nullopt when the bytes are not one whole list
// (cut short, longer than they say, an entry of an unknown type, a who over 1024 bytes): such a
// list, which another user may have set, tells nothing.
std::optional<std::vector<Nfs4Writer>> Nfs4AclWriters(std::string_view xdr, bool folder);

} // namespace platform
