// SPDX-License-Identifier: MIT
#include "platform/ProfileLock.h"

#include "platform/ProfileOpen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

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
        deadline.pause(pause);
        pause = std::min(pause * 2, std::chrono::microseconds{50000});
    }
}

// Taking turns on NFS. Writers on one machine queue on the folder's flock, which stays; writers on
// different machines share only the lock on the file, and every save replaces the file. The
// holder locks its new file before renaming it over the old one, lets go of the old one's lock
// right after, and of the new one's when its save ends. A waiting writer tries again and again
// (waiting in the kernel could not end at its deadline) on the file it opened, the old one: it
// gets that file's lock, on a file without a name, or ESTALE once the holder's client has removed
// it on the server (NFSv3: a client keeps a replaced file it has open under a temporary name
// until it closes it). Only then does it look the name up, open the new file and ask for its
// lock: several round trips and its pause between tries (up to 50 ms), 70 ms as a rule and up to
// 200 ms on the netfs test's emulated machine. A holder that saves again at once locks the new
// file in fewer round trips, so of two writers saving in a loop one took nearly every turn and
// the other failed at its deadline (ESTALE or EWOULDBLOCK, about one write in 200 on NFSv3). So
// a save on NFS that starts sooner than GiveWayTime after this process let go of a file's lock
// there waits out the rest of that time first: a writer that was waiting takes its turn.
constexpr std::chrono::milliseconds GiveWayTime{300};

// When this process last let go of a file's lock on NFS (steady clock, nanoseconds); 0: never.
std::atomic<std::int64_t> LastNfsRelease{0};

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               Deadline::Clock::now().time_since_epoch())
        .count();
}

void GiveWay(Share share, const Deadline& deadline) {
    const std::int64_t released = LastNfsRelease.load();
    if (share != Share::Nfs || released == 0) {
        return;
    }
    const std::int64_t wait = released + std::chrono::nanoseconds(GiveWayTime).count() - Now();
    if (wait > 0) {
        deadline.pause(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(wait)));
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
    GiveWay(handle.share, deadline);
    const int folder = handle.folder.get();
    bool held = false;
    Status locked = WaitForLock(deadline, [folder, &held] {
        held = ::flock(folder, LOCK_EX | LOCK_NB) == 0;
        return held ? 0 : errno;
    });
    handle.folderLocked = static_cast<bool>(locked);
    handle.folderLockHeld = held;
    return locked;
}

// What a failed open of the file for writing comes to.
Failure NotOpenedForWriting(const ProfileHandle& handle, int error) {
    struct stat st = {};
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        ::fstatat(handle.folder.get(), handle.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        return MakeFailure(Failure::Kind::ReadOnly, error, handle.shownPath(), st.st_uid);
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
    struct flock lock = {};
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

void LetGo(ProfileHandle& handle) {
    const bool heldOnNfs = handle.fileLocked && handle.share == Share::Nfs;
    handle = ProfileHandle(); // closing the descriptors lets the locks go
    if (heldOnNfs) {
        LastNfsRelease.store(Now());
    }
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
