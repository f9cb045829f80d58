// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/profile/ProfileHandle.h"

#include <string>

// Finding a profile file and reading it: the folder that holds it, found one folder at a time
// from the current directory (see WalkPath, LinkRule::Trusted), the file opened for reading, its
// content.
namespace platform {

// Finds and opens the folder that holds the file handle.windowsPath names: sets where, folder,
// name and share. The file need not exist. Failures: FolderMissing, LinkRefused, System.
Status OpenFolder(ProfileHandle& handle);

// The whole content of the open file, from its start. Failures: TooLarge (it has grown beyond
// MaxProfileFileSize), System.
Result<std::string> ReadContent(const ProfileHandle& handle);

// Whether the file the name stands for now holds `content`, which the open file was read as.
// Some file systems (FUSE ones answering by path, for one) give the status of whatever file the
// name stands for now even for a descriptor of a file replaced meanwhile; only the content tells
// them apart. On a local disk (FileSystemKind.h) two open descriptors of one device and inode
// are one file, and the content is not read again. Keeps the file opened by its name in
// the handle's locks (WriterLocks::confirm).
bool ConfirmNamed(ProfileHandle& handle, const std::string& content);

// A profile file read whole by a reader, with the handle that read it.
struct ProfileReading {
    ProfileHandle handle;
    std::string content;
};

// Finds, opens and reads the file a Windows path names. A name that became a link after it was
// found is looked at again, by the link rule; a name whose handle went stale (the file replaced
// on its server) is looked up again. shownPath, when given, is set to where the walk looked, also
// when it failed: the file's absolute path, or where it would be.
Result<ProfileReading> ReadProfile(const std::string& windowsPath,
                                   std::string* shownPath = nullptr);

// Opens and reads the file in the folder a walk found and opened (handle.folder), as ReadProfile's
// first look does, without walking the path again; sets handle.file and handle.status.
Result<std::string> ReadInFolder(ProfileHandle& handle);

} // namespace platform
