// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/Posix.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

// Paths walked one folder at a time: a Windows path ("data\\stdconfig\\engine.ini") mapped onto
// this file system, and a path of this system checked folder by folder. Each folder is opened
// relative to the one before it, so what a later step sees is what this walk found, whatever
// changes meanwhile.
namespace platform {

// How the names of a path are written.
enum class PathStyle {
    // Backslashes and slashes both separate folders. Installations copied from Windows often
    // differ in case ("Data" against "data"), so a name is taken as written when it exists, and
    // otherwise matched ignoring ASCII case among the entries of its folder: the first match in
    // byte order wins, so the choice never depends on the order the file system lists them in.
    Windows,
    Posix, // slashes separate, and names are matched exactly
};

// Which symbolic links on the way a walk follows.
enum class LinkRule {
    Any, // every one, as the system follows them when it opens a path (a program's path)
    // Only those that belong to the user, to root, or to the owner of the folder that holds them:
    // the rule of Linux's fs.protected_symlinks, applied in every folder, since in a folder others
    // may write another user's link could lead the user's saves into the user's own files. They
    // are read and followed here, one name at a time (the settings file).
    Trusted,
};

// What a walk makes of a folder on the way that is missing.
enum class MissingFolders {
    Fail,          // a failure of kind FolderMissing
    KeepAsWritten, // the walk ends there; the rest of the path is kept as written
};

// A folder a walk passed through, open for finding entries (O_PATH), with its status: whoever
// may change one of them may put another file in place of what lies below it.
struct PassedFolder {
    posix::Descriptor fd;
    struct stat status;
};

// A symbolic link, as messages name it.
struct LinkSeen {
    std::string path; // absolute
    uid_t owner = 0;
};

// Where a walk ended: the folders passed and the last name of the path.
struct WalkedPath {
    std::vector<PassedFolder> folders; // the start first, the one holding `name` last
    std::string name;                  // the last name as found, or as written when missing
    bool exists = false;               // something of that name is there (it may be no file)
    // The path with each name as found, '/' between them, from the start ("" for an empty path);
    // for LinkRule::Any, where links stay names of the path.
    std::string mapped;
    // LinkRule::Trusted: the last name given is a link of the user's to `name`; when `exists` is
    // false, a link to nothing, through which no file is made.
    std::optional<LinkSeen> ownLink;

    int holder() const { return folders.back().fd.get(); }
};

// Walks path from the folder `start` (AT_FDCWD: the current directory; a path that begins with a
// separator starts at the root, as it names the root of the current drive on Windows). The last
// name need not exist. Failures: FolderMissing (a folder on the way missing or no folder; its
// path is where the file would be), LinkRefused (a link the rule does not follow; it names the
// link), System (ELOOP for too many links; a folder that cannot be searched).
Result<WalkedPath> WalkPath(int start, std::string_view path, PathStyle style, LinkRule rule,
                            MissingFolders missing = MissingFolders::Fail);

// A file a walk found, open as O_PATH (nothing is read or written through it: it is judged, and
// a program is started through it), with the folders the walk passed.
struct OpenedPath {
    WalkedPath where;
    posix::Descriptor file;
    struct stat status;
};

// Walks path (see WalkPath) and opens what its last name stands for, once: under LinkRule::Any
// through a link there, under the other rules without (the walk followed the links its rule
// allows). Failures: those of WalkPath, and System (ENOENT) when nothing of that name is there.
Result<OpenedPath> OpenAlongPath(int start, std::string_view path, PathStyle style, LinkRule rule);

// The file or folder a Windows path relative to the current directory stands for on this file
// system, as a path: each name as found; a name that matches nothing is kept as written, and so
// are the names after it, so the result can name a file that is yet to be created.
std::string MapWindowsPath(const std::string& windowsPath);

} // namespace platform
