// SPDX-License-Identifier: MIT
#include "platform/ProfileLocks.h"

#include "platform/ProfileFile.h"
#include "platform/ProfilePath.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;
using posix::Fail;

// Tries `attempt` (which returns 0 on success, else an errno) until it succeeds, fails for a
// reason other than a held lock, or the deadline passes (EWOULDBLOCK). True when locked or when
// there is no lock to take.
template <typename Attempt>
bool WaitForLock(ProfileLocks::Clock::time_point deadline, Attempt attempt) {
    std::chrono::microseconds pause{500};
    for (;;) {
        const int error = attempt();
        if (error == 0 || NoLocksHere(error)) {
            return true;
        }
        if (error != EWOULDBLOCK && error != EACCES && error != EINTR) {
            return Fail(error);
        }
        if (ProfileLocks::Clock::now() >= deadline) {
            return Fail(EWOULDBLOCK);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds{50000});
    }
}

// The session open on this thread, if any; see ProfileWriteSession.
thread_local int SessionDepth = 0;
thread_local std::unique_ptr<ProfileLocks> CurrentSessionLocks;

// The file systems of network shares whose clients cache what a name stands for, or enforce locks.
constexpr long NfsMagic = 0x6969;
constexpr long CifsMagic = static_cast<long>(0xFF534D42);
constexpr long Smb2Magic = static_cast<long>(0xFE534D42);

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

ProfileLocks::ProfileLocks(std::string windowsPath)
    : windowsPath_(std::move(windowsPath)), deadline_(Clock::now() + LockPatience) {}

bool ProfileLocks::lockFolder() {
    std::optional<ProfileLocation> location = LocateProfileFile(windowsPath_);
    if (!location) {
        return false;
    }
    if (location->throughLink && !location->exists) {
        return Fail(ENOENT); // a link to nothing: no file is made through a link
    }
    Descriptor folder = std::move(location->folder);
    if ((::fcntl(folder.get(), F_GETFL) & O_PATH) != 0) {
        return Fail(EACCES); // a folder that may be searched but not read cannot be locked
    }
    if (!WaitForLock(deadline_,
                     [&] { return ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno; })) {
        timedOut_ = errno == EWOULDBLOCK;
        return false;
    }
    struct statfs fileSystem;
    if (::fstatfs(folder.get(), &fileSystem) == 0) {
        const long type = static_cast<long>(fileSystem.f_type);
        share_ = type == NfsMagic                         ? Share::Nfs
                 : type == CifsMagic || type == Smb2Magic ? Share::Smb
                                                          : Share::Local;
    }
    folder_ = std::move(folder);
    name_ = std::move(location->name);
    return true;
}

// An NFS client answers what a name stands for from its caches, and may still show a file that
// another client has replaced, or none. Before the name is opened, and once the lock is held, the
// folder's attributes are refreshed, as Dovecot does it on Linux, by changing its owner to the
// one it has: that makes the client ask the server, and look each name up afresh if the folder
// changed. Refused or not, the call does it. Nowhere else is it needed.
void ProfileLocks::refreshFolderEntries() const {
    struct stat st;
    if (share_ == Share::Nfs && ::fstat(folder_.get(), &st) == 0) {
        const int error = errno;
        if (::fchown(folder_.get(), st.st_uid, static_cast<gid_t>(-1)) != 0) {
            // Refused (EPERM for another's folder): the client has asked the server all the same.
        }
        errno = error;
    }
}

bool ProfileLocks::lock() {
    if (!folder_ && !lockFolder()) {
        return false;
    }
    for (;;) {
        struct stat named, held;
        if (file_) {
            refreshFolderEntries();
            if (::fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstat(file_.get(), &held) == 0 && SameFile(named, held)) {
                return true;
            }
            dropFile(); // replaced or removed meanwhile: look again
        }
        refreshFolderEntries(); // a name cached as missing, or as the file replaced, is looked up
        Descriptor file(::openat(folder_.get(), name_.c_str(),
                                 O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (!file) {
            return errno == ENOENT; // none yet: the folder's lock covers its creation
        }
        if (::fstat(file.get(), &held) != 0) {
            return false;
        }
        if (!S_ISREG(held.st_mode)) {
            return Fail(S_ISDIR(held.st_mode) ? EISDIR : EINVAL);
        }
        if (!WaitForLock(deadline_, [&] { return LockWholeFile(file.get()); })) {
            timedOut_ = errno == EWOULDBLOCK;
            return false;
        }
        dropFile();
        file_ = std::move(file);
        fileSeen_ = true;
    }
}

bool ProfileLocks::confirmNamedFile(const std::string& content) {
    // SMB enforces the lock against this writer's own other descriptors, and the file is never
    // replaced there: the name's identity, checked when locking, is enough.
    if (confirmed_ || share_ == Share::Smb) {
        return true;
    }
    struct stat st;
    Descriptor named(OpenProfileForReading(folder_.get(), name_.c_str(), st));
    if (!named) {
        return false;
    }
    const std::optional<std::string> now = ReadProfileContent(named.get(), st);
    if (!now || *now != content) {
        return false;
    }
    named_ = std::move(named);
    confirmed_ = true;
    return true;
}

void ProfileLocks::dropFile() {
    named_.reset();
    file_.reset();
    confirmed_ = false;
}

void ProfileLocks::adoptNewFile(Descriptor fd, bool locked) {
    dropFile();
    if (locked) {
        file_ = std::move(fd);
        confirmed_ = true;
    }
    fileSeen_ = true;
}

ProfileLocks* SessionLocks(const std::string& windowsPath) {
    if (SessionDepth == 0) {
        return nullptr;
    }
    if (!CurrentSessionLocks || CurrentSessionLocks->windowsPath() != windowsPath) {
        CurrentSessionLocks.reset(); // a session writes one file; another one starts afresh
        CurrentSessionLocks = std::make_unique<ProfileLocks>(windowsPath);
    }
    return CurrentSessionLocks.get();
}

ProfileWriteSession::ProfileWriteSession() noexcept {
    ++SessionDepth;
}

ProfileWriteSession::~ProfileWriteSession() {
    if (--SessionDepth == 0) {
        CurrentSessionLocks.reset(); // closing the descriptors lets the locks go
    }
}

} // namespace platform
