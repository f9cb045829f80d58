// SPDX-License-Identifier: MIT
#include "core/profile/ProfileLock.h"

#include "core/profile/ProfileHandle.h"
#include "core/profile/ProfileOpen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;
using posix::LockWholeFile;
using posix::SameFile;

// The writers' lock file's name: the settings file's, with this after it.
constexpr const char* WritersLockSuffix = ".launcher-lock";

// The errors with which a file system says it has no locks.
bool NoLocksHere(int error) {
    return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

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

// What the writers' lock file is judged against: who may write the settings file (its mode and
// group), or, while there is none, the file the launcher would make.
struct WritersOfFile {
    mode_t writeClasses = S_IWUSR; // the write bits of the classes that may write it
    gid_t group = 0;
    uid_t owner = 0;
};

WritersOfFile WritersOf(int folder, const struct stat* file) {
    WritersOfFile writers;
    if (file != nullptr) {
        writers.writeClasses = file->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
        writers.group = file->st_gid;
        writers.owner = file->st_uid;
        return writers;
    }
    struct stat st;
    writers.owner = ::geteuid();
    if (::fstat(folder, &st) == 0 && (st.st_mode & S_ISGID) != 0 && (st.st_mode & S_IWGRP) != 0) {
        writers.writeClasses |= S_IWGRP; // the file made here would be the group's to write
        writers.group = st.st_gid;
    }
    return writers;
}

// Whether nobody but those who may write the settings file can open the writers' lock file, and
// so lock it: a regular file of its own (one link, not the settings file), no ACL, and each class
// that may read or write it one that may write the settings file, its group the file's. Its
// owner could open it to anyone, so it must be one who may write the file.
bool OpenOnlyToWriters(int fd, const struct stat& lock, const WritersOfFile& writers,
                       const struct stat* file) {
    if (!S_ISREG(lock.st_mode) || lock.st_nlink != 1 ||
        (file != nullptr && SameFile(lock, *file)) || ::acl_extended_fd(fd) == 1) {
        return false;
    }
    const bool groupOpens = (lock.st_mode & (S_IRGRP | S_IWGRP)) != 0;
    const bool othersOpen = (lock.st_mode & (S_IROTH | S_IWOTH)) != 0;
    if (groupOpens && !((writers.writeClasses & S_IWGRP) != 0 && lock.st_gid == writers.group)) {
        return false;
    }
    if (othersOpen && (writers.writeClasses & S_IWOTH) == 0) {
        return false;
    }
    const uid_t owner = lock.st_uid;
    return owner == 0 || owner == ::geteuid() || owner == writers.owner ||
           (writers.writeClasses & (S_IWGRP | S_IWOTH)) != 0;
}

// The mode the writers' lock file is made with: read and write for each class that may write the
// settings file, nothing for the others.
mode_t LockFileMode(const WritersOfFile& writers) {
    const mode_t write = writers.writeClasses | S_IWUSR;
    return write | (write << 1);
}

// Opens the writers' lock file beside the settings file, making it when it is missing and the
// folder takes new files. -1 when there is none to be had.
Descriptor OpenLockFile(int folder, const std::string& name, const WritersOfFile& writers,
                        const Deadline& deadline) {
    constexpr int Flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    for (;;) {
        Descriptor fd(::openat(folder, name.c_str(), Flags));
        if (fd || errno != ENOENT) {
            return fd;
        }
        fd = Descriptor(::openat(folder, name.c_str(), Flags | O_CREAT | O_EXCL, 0600));
        if (!fd) {
            if (errno == EEXIST && !deadline.passed()) {
                continue; // another writer made it meanwhile
            }
            return fd;
        }
        const mode_t mode = LockFileMode(writers);
        if (::geteuid() == 0 && writers.owner != 0) {
            // Made by root, it is given to the file's owner, who could not open it otherwise.
            // Where that fails it stays root's: the owner then falls back on the file's own lock.
            if (::fchown(fd.get(), writers.owner, -1) != 0) {
                errno = 0;
            }
        }
        struct stat made;
        if ((mode & S_IRWXG) != 0 && ::fstat(fd.get(), &made) == 0 &&
            made.st_gid != writers.group && ::fchown(fd.get(), -1, writers.group) != 0) {
            ::fchmod(fd.get(), mode & ~S_IRWXG);
        } else {
            ::fchmod(fd.get(), mode);
        }
        return fd;
    }
}

// Takes the writers' lock: a write lock on the writers' lock file, which only those who may write
// the settings file can open. Where there is none to be had (a folder that takes no new file, a
// lock file others could open), the file's own lock is all there is (see LockForWriting).
Status LockWriters(ProfileHandle& handle, const Deadline& deadline) {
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
    GiveWay(handle.share, deadline);
    const int folder = handle.folder.get();
    struct stat file;
    const bool exists = ::fstatat(folder, handle.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(file.st_mode);
    // One who may not write the file neither makes a lock file nor waits for one: the save
    // fails as it opens the file.
    if (exists && ::faccessat(folder, handle.name.c_str(), W_OK, AT_EACCESS) != 0) {
        handle.locks.noWritersLock();
        return {};
    }
    const WritersOfFile writers = WritersOf(folder, exists ? &file : nullptr);
    Descriptor lockFile = OpenLockFile(folder, handle.name + WritersLockSuffix, writers, deadline);
    struct stat lockStatus;
    if (!lockFile || ::fstat(lockFile.get(), &lockStatus) != 0 ||
        !OpenOnlyToWriters(lockFile.get(), lockStatus, writers, exists ? &file : nullptr)) {
        handle.locks.noWritersLock();
        return {};
    }
    const int fd = lockFile.get();
    bool held = false;
    Status locked = WaitForLock(deadline, [fd, &held] {
        const int error = LockWholeFile(fd);
        held = error == 0;
        return error;
    });
    if (!locked) {
        return locked; // not taken: the next round looks for it again
    }
    if (held) {
        handle.locks.holdWriters(std::move(lockFile));
    } else {
        handle.locks.noWritersLock();
    }
    return {};
}

// Whether the only locks in the way of a write lock on the file are read locks: nobody holds a
// write lock on any part of it.
bool OnlyReadLocksOn(int fd) {
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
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

void DropFile(ProfileHandle& handle) {
    handle.locks.dropFile();
    handle.file.reset();
}

void LetGo(ProfileHandle& handle) {
    const bool heldOnNfs =
        (handle.locks.file() == LockState::Held || handle.locks.writers() == LockState::Held) &&
        handle.share == Share::Nfs;
    handle = ProfileHandle(); // closing the descriptors lets the locks go
    if (heldOnNfs) {
        LastNfsRelease.store(Now());
    }
}

Status LockForWriting(ProfileHandle& handle, const Deadline& deadline) {
    if (handle.locks.writers() == LockState::NotTaken) {
        if (Status locked = LockWriters(handle, deadline); !locked) {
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
        // Holding the writers' lock, a read lock on the file can only be a reader's, whom no
        // writer waits for; a write lock is a writer's, another program's included.
        const int fd = file.get();
        struct stat lockStatus = {};
        const bool writersLocked = handle.locks.writers() == LockState::Held &&
                                   ::fstat(handle.locks.writersFile(), &lockStatus) == 0 &&
                                   OpenOnlyToWriters(handle.locks.writersFile(), lockStatus,
                                                     WritersOf(folder, &held), &held);
        bool fileLocked = false;
        if (Status locked = WaitForLock(deadline,
                                        [fd, writersLocked, &fileLocked] {
                                            const int error = LockWholeFile(fd);
                                            fileLocked = error == 0;
                                            if ((error == EWOULDBLOCK || error == EACCES) &&
                                                writersLocked && OnlyReadLocksOn(fd)) {
                                                return 0;
                                            }
                                            return error;
                                        });
            !locked) {
            return locked;
        }
        handle.file = std::move(file);
        handle.status = held;
        handle.locks.lockedFile(fileLocked || writersLocked);
    }
}

} // namespace platform
