// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include <sys/stat.h>

// Where a profile file lies: the file a Windows path stands for on this file system, and
// opening it for reading.
namespace platform {

// The folder part of a path ("." when it has none) and its last component.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// The file a path finally stands for once symbolic links are followed, so that a settings file
// that is a link stays one and its target is written instead. The target need not exist yet.
// std::nullopt with errno set (ELOOP after 40 links).
std::optional<std::string> FollowLinks(std::string path);

// Opens a profile file for reading: a regular file (a FIFO or a device would block or never end)
// of at most MaxProfileFileSize bytes, its status in st. -1 with errno set otherwise: EISDIR for
// a folder, EINVAL for any other kind of file, EFBIG for one too large.
int OpenProfileForReading(int folder, const char* path, struct stat& st);

// The whole content of a profile file opened by OpenProfileForReading, read from its start.
// std::nullopt with errno set when it cannot be read or has grown beyond MaxProfileFileSize.
std::optional<std::string> ReadProfileContent(int fd, const struct stat& st);

} // namespace platform
