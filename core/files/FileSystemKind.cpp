// SPDX-License-Identifier: MIT
#include "core/files/FileSystemKind.h"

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

bool OnLocalDisk(int fd) {
    struct statfs fileSystem;
    if (::fstatfs(fd, &fileSystem) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0xF2F52010: // F2FS
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

void RefreshFolderEntries(int folder, Share share) {
    struct stat st;
    if (share == Share::Nfs && ::fstat(folder, &st) == 0 &&
        ::fchown(folder, st.st_uid, static_cast<gid_t>(-1)) != 0) {
        // Refused (EPERM for another's folder): the client has asked the server all the same.
    }
}

} // namespace platform
