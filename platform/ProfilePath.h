// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Posix.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

// Where a profile file lies: the file a Windows path stands for, found one folder at a time, and
// opening it for reading.
//
// The path is taken from the current directory one component at a time, each opened relative to
// the folder before it without following a symbolic link (O_NOFOLLOW), so that a link put in place
// after it was checked is never followed. Each component is taken as written when it exists, and
// otherwise matched ignoring ASCII case, as MapWindowsPath does (installations copied from Windows
// differ in case). A symbolic link on the way is followed only when it belongs to the user, to
// root, or to the owner of the folder that holds it: the rule of Linux's fs.protected_symlinks,
// applied in every folder, since in a folder others may write, another user's link could lead the
// user's saves into the user's own files. The user's own links are followed, as in a set-up that
// keeps the settings file elsewhere: the link stays, and its target is read and written.
namespace platform {

// Why a path was not followed to its end.
struct LinkRefusal {
    std::string link;      // the link, as an absolute path
    uid_t owner = 0;       // who owns it
    bool dangling = false; // the file's own name is a link to nothing, which no write creates
};

// A profile file found: the folder that holds it, open for reading, and its name there.
struct ProfileLocation {
    posix::Descriptor folder;
    std::string name;
    bool exists = false;      // something of that name is there (it may still be no file)
    bool throughLink = false; // the name given is a link (of the user's) to this file
    LinkRefusal link;         // when throughLink: that link, as a dangling one is refused
    // Each folder passed on the way, the current directory first, open for finding entries
    // (O_PATH), with its status: whoever may change one of them may put another file in place of
    // this one.
    struct PassedFolder {
        posix::Descriptor fd;
        struct stat status;
    };
    std::vector<PassedFolder> folders;

    // The file's absolute path, for messages.
    std::string shownPath() const;
};

// Finds the file a Windows path names, relative to the current directory. std::nullopt with errno
// set when a folder on the way is missing (ENOENT) or cannot be opened, or when a link on the way
// is refused (EACCES, and *refusal, when given, says which). The file itself need not exist.
std::optional<ProfileLocation> LocateProfileFile(const std::string& windowsPath,
                                                 LinkRefusal* refusal = nullptr);

// Opens a profile file for reading: a regular file (a FIFO or a device would block or never end)
// of at most MaxProfileFileSize bytes, never through a link, its status in st. -1 with errno set
// otherwise: EISDIR for a folder, ELOOP for a link, EINVAL for any other kind of file, EFBIG for
// one too large.
int OpenProfileForReading(int folder, const char* name, struct stat& st);

// The whole content of a profile file opened by OpenProfileForReading, read from its start.
// std::nullopt with errno set when it cannot be read or has grown beyond MaxProfileFileSize.
std::optional<std::string> ReadProfileContent(int fd, const struct stat& st);

// What the user should be told about the profile file a Windows path names: its absolute path (or
// where it would be made), and a link on the way that is not followed.
struct ProfileFileDescription {
    std::string path;
    std::optional<LinkRefusal> refusedLink;
};
ProfileFileDescription DescribeProfileFile(const std::string& windowsPath);

// The absolute path of an open file or folder, or of the current directory for AT_FDCWD.
std::string PathOfDescriptor(int fd);

} // namespace platform
