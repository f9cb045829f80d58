// SPDX-License-Identifier: MIT
#include "platform/FileSystemKind.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The file systems' numbers in statfs's f_type.
constexpr long NfsMagic = 0x6969;
constexpr long CifsMagic = static_cast<long>(0xFF534D42);
constexpr long Smb2Magic = static_cast<long>(0xFE534D42);

} // namespace

Share ShareOf(int fd) {
    struct statfs fileSystem;
    if (::fstatfs(fd, &fileSystem) != 0) {
        return Share::Local;
    }
    const long type = static_cast<long>(fileSystem.f_type);
    return type == NfsMagic                         ? Share::Nfs
           : type == CifsMagic || type == Smb2Magic ? Share::Smb
                                                    : Share::Local;
}

void RefreshFolderEntries(int folder, Share share) {
    struct stat st;
    if (share == Share::Nfs && ::fstat(folder, &st) == 0) {
        const int error = errno;
        if (::fchown(folder, st.st_uid, static_cast<gid_t>(-1)) != 0) {
            // Refused (EPERM for another's folder): the client has asked the server all the same.
        }
        errno = error;
    }
}

} // namespace platform
