// SPDX-License-Identifier: MIT
#include "core/files/FileIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// What a step that failed with `error` comes to: Different for the errors with which giving the
// new file an owner, a mode, an ACL or an attribute says that it cannot be given, rather than that
// the file system failed.
Result<Sameness> AfterFailedStep(int error) {
    if (error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
        error == EINVAL || error == ENOSPC || error == EDQUOT || error == E2BIG ||
        error == ERANGE) {
        return Sameness::Different;
    }
    return SystemFailure(error);
}

// Gives the new file the old one's NFSv4 ACL, which an NFSv4 client shows as an extended attribute
// of its own that neither perm_copy_fd nor attr_copy_fd copies. 0 where there is none, else the
// errno.
int CopyNfs4Acl(int oldFd, int newFd) {
    static constexpr const char* Name = "system.nfs4_acl";
    const ssize_t size = ::fgetxattr(oldFd, Name, nullptr, 0);
    if (size < 0) {
        return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::fgetxattr(oldFd, Name, value.data(), value.size());
    if (read < 0) {
        return errno;
    }
    return ::fsetxattr(newFd, Name, value.data(), static_cast<std::size_t>(read), 0) == 0 ? 0
                                                                                          : errno;
}

} // namespace

Result<Sameness> GiveIdentity(const std::string& oldName, int oldFd, const struct stat& old,
                              const std::string& newName, int newFd) {
    if (old.st_nlink != 1) {
        return Sameness::Different;
    }
    if (::fchown(newFd, old.st_uid, old.st_gid) != 0) {
        return AfterFailedStep(errno);
    }
    if (::perm_copy_fd(oldName.c_str(), oldFd, newName.c_str(), newFd, nullptr) != 0) {
        return AfterFailedStep(errno);
    }
    if (::attr_copy_fd(oldName.c_str(), oldFd, newName.c_str(), newFd, nullptr, nullptr) != 0) {
        return AfterFailedStep(errno);
    }
    if (const int error = CopyNfs4Acl(oldFd, newFd); error != 0) {
        return AfterFailedStep(error);
    }
    return Sameness::Same;
}

mode_t CreationMode(mode_t mode) {
    // The kernel shows the umask in the process's status (since Linux 4.7); reading it there
    // leaves it untouched for other threads, which umask(2) would not.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return mode & ~static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mode & ~mask;
}

} // namespace platform
