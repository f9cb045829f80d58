// SPDX-License-Identifier: MIT
#include "platform/ProfileLock.h"

#include "platform/ProfileOpen.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;

// Tries `attempt` (which returns 0 on success, else an errno) until it succeeds, fails for a
// reason other than a held lock, or the deadline passes (LockHeld). Success also where there is
// no lock to take.
template <typename Attempt> Status WaitForLock(const Deadline& deadline, Attempt attempt) {
    std::chrono::microseconds pause{500};
    for (;;) {
        const int error = attempt();
        if (error == 0 || NoLocksHere(error)) {
            return {};
        }
        if (error != EWOULDBLOCK && error != EACCES && error != EINTR) {
            return SystemFailure(error);
        }
        if (deadline.passed()) {
            return MakeFailure(Failure::Kind::LockHeld, EWOULDBLOCK);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds{50000});
    }
}

Status LockFolder(ProfileHandle& handle, const Deadline& deadline) {
    if (!handle.folder) {
        if (Status opened = OpenFolder(handle); !opened) {
            return opened;
        }
    }
    if (handle.where.ownLink && !handle.where.exists) {
        // A link to nothing: no file is made through a link.
        return MakeFailure(Failure::Kind::DanglingLink, ENOENT, handle.where.ownLink->path,
                           handle.where.ownLink->owner);
    }
    const int flags = ::fcntl(handle.folder.get(), F_GETFL);
    if (flags < 0) {
        return LastSystemFailure();
    }
    if ((flags & O_PATH) != 0) {
        // A folder that may be searched but not read cannot be locked.
        return MakeFailure(Failure::Kind::ReadOnly, EACCES, handle.shownPath());
    }
    const int folder = handle.folder.get();
    Status locked = WaitForLock(
        deadline, [folder] { return ::flock(folder, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; });
    handle.folderLocked = static_cast<bool>(locked);
    return locked;
}

// What a failed open of the file for writing comes to.
Failure NotOpenedForWriting(const ProfileHandle& handle, int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return MakeFailure(Failure::Kind::ReadOnly, error, handle.shownPath());
    case ELOOP:
    case EISDIR:
    case ENXIO:
        return MakeFailure(Failure::Kind::NotAFile, error == ENXIO ? EINVAL : error,
                           handle.shownPath());
    default:
        return SystemFailure(error);
    }
}

} // namespace

bool NoLocksHere(int error) {
    return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

int LockWholeFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET; // start and length 0: the whole file, however long it grows
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void DropFile(ProfileHandle& handle) {
    handle.named.reset();
    handle.file.reset();
    handle.fileLocked = false;
    handle.confirmed = false;
}

Status LockForWriting(ProfileHandle& handle, const Deadline& deadline) {
    if (!handle.folderLocked) {
        if (Status locked = LockFolder(handle, deadline); !locked) {
            return locked;
        }
    }
    const int folder = handle.folder.get();
    for (bool first = true;; first = false) {
        if (!first && deadline.passed()) {
            // Each lock taken was on a file that no longer had the name.
            return MakeFailure(Failure::Kind::KeptReplaced, ESTALE, handle.shownPath());
        }
        struct stat named, held;
        if (handle.file) {
            RefreshFolderEntries(folder, handle.share);
            if (::fstatat(folder, handle.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstat(handle.file.get(), &held) == 0 && SameFile(named, held)) {
                handle.status = held;
                return {};
            }
            DropFile(handle); // replaced or removed meanwhile: look again
        }
        // A name cached as missing, or as the file replaced, is looked up afresh.
        RefreshFolderEntries(folder, handle.share);
        Descriptor file(::openat(folder, handle.name.c_str(),
                                 O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (!file) {
            if (errno == ENOENT) {
                return {}; // none yet: the folder's lock covers its creation
            }
            return NotOpenedForWriting(handle, errno);
        }
        if (::fstat(file.get(), &held) != 0) {
            return LastSystemFailure();
        }
        if (!S_ISREG(held.st_mode)) {
            return MakeFailure(Failure::Kind::NotAFile, S_ISDIR(held.st_mode) ? EISDIR : EINVAL,
                               handle.shownPath());
        }
        const int fd = file.get();
        if (Status locked = WaitForLock(deadline, [fd] { return LockWholeFile(fd); }); !locked) {
            return locked;
        }
        handle.file = std::move(file);
        handle.status = held;
        handle.fileLocked = true;
        handle.seen = true;
    }
}

} // namespace platform
