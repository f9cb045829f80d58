// SPDX-License-Identifier: MIT
#include "platform/ProfileFile.h"

#include "platform/ProfileEncoding.h"
#include "platform/ProfileText.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

bool Fail(int error) {
    errno = error;
    return false;
}

// A file descriptor closed when it goes away; closing keeps errno, since a close error on a file
// that was only read or locked means nothing to the caller.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            const int error = errno;
            ::close(fd_);
            errno = error;
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over, for a close whose result counts.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and takes fd instead.
    void reset(int fd = -1) {
        Descriptor closing(std::exchange(fd_, fd));
    }

private:
    int fd_;
};

// Opens a profile file for reading: a regular file (a FIFO or a device would block or never
// end) of at most MaxProfileFileSize bytes. -1 with errno set otherwise.
int OpenForReading(int folder, const char* path, struct stat& st) {
    Descriptor fd(::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        return -1;
    }
    if (::fstat(fd.get(), &st) != 0) {
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (static_cast<std::uint64_t>(st.st_size) > MaxProfileFileSize) {
        errno = EFBIG;
        return -1;
    }
    return fd.release();
}

// Reads a file opened by OpenForReading, whose size was `expected`. std::nullopt with errno set
// when the file cannot be read or has grown beyond MaxProfileFileSize meanwhile.
std::optional<std::string> ReadAll(int fd, std::size_t expected) {
    std::string content(expected + 1, '\0'); // One byte more, where the end of the file shows.
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) { // It has grown since.
            if (have > MaxProfileFileSize) {
                errno = EFBIG;
                return std::nullopt;
            }
            content.resize(std::min<std::size_t>(have * 2, MaxProfileFileSize + 1));
        }
        const ssize_t got = ::read(fd, &content[have], content.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            content.resize(have);
            return content;
        }
        have += static_cast<std::size_t>(got);
    }
}

bool WriteAll(int fd, std::string_view data, off_t offset) {
    while (!data.empty()) {
        const ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        if (written == 0) {
            return Fail(EIO);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

// Writes the file's new content (the old one with the edit applied) from byte `from` on, at the
// same place in the file, piece by piece: a large file is never copied whole in memory.
bool WriteEdited(int fd, std::string_view before, const ProfileEdit& edit, std::size_t from) {
    const std::string_view pieces[] = {before.substr(0, edit.offset), edit.inserted,
                                       before.substr(edit.offset + edit.removed)};
    std::size_t at = 0;
    for (const std::string_view piece : pieces) {
        if (at + piece.size() > from) {
            const std::size_t skip = from > at ? from - at : 0;
            if (!WriteAll(fd, piece.substr(skip), static_cast<off_t>(at + skip))) {
                return false;
            }
        }
        at += piece.size();
    }
    return true;
}

std::size_t EditedSize(std::string_view before, const ProfileEdit& edit) {
    return before.size() - edit.removed + edit.inserted.size();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally stands for once symbolic links are followed, so that a settings file
// that is a link stays one and its target is replaced instead. The target need not exist yet.
std::optional<std::string> FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
            errno = length == 0 ? ENOENT : ENAMETOOLONG; // changed since the lstat
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Writers of one settings file take turns through two locks, taken in this order and held for
// one read, edit and save (or, within a ProfileWriteSession, for all of its writes):
// - an exclusive flock on the folder that holds the file, opened read-only. It covers a file that
//   does not exist yet, and works where the folder is read-only and the file is rewritten in
//   place; it holds between the processes of one machine only, since network file systems keep
//   a flock on a folder local.
// - an open-file-description write lock (F_OFD_SETLK) on the settings file itself, opened for
//   writing. Network file systems carry it to the server, so it also holds between machines, and
//   it respects the record locks other programs take on the file. The file is replaced by rename,
//   so once the lock is held the path must still name the locked file; when it names another one
//   (replaced meanwhile) that one is locked in turn. A file that replaces the settings file is
//   locked before its rename, so the lock goes with it.
// The system drops both locks when their holder ends in any way, SIGKILL included. Where a file
// system offers no lock, the write goes on without it. Readers take no lock: they see the old
// file or the new one.
// A writer holds the locks for milliseconds. Whatever holds them longer (a stuck process,
// another program) makes the write fail with EWOULDBLOCK once LockPatience has passed since the
// first wait of the write or session, rather than freeze the caller.
constexpr std::chrono::milliseconds LockPatience{5000};

using Clock = std::chrono::steady_clock;

// The errors with which a file system says it has no locks.
bool NoLocksHere(int error) {
    return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// Tries `attempt` (which returns 0 on success, else an errno) until it succeeds, fails for a
// reason other than a held lock, or the deadline passes (EWOULDBLOCK). True when locked or when
// there is no lock to take.
template <typename Attempt> bool WaitForLock(Clock::time_point deadline, Attempt attempt) {
    std::chrono::microseconds pause{500};
    for (;;) {
        const int error = attempt();
        if (error == 0 || NoLocksHere(error)) {
            return true;
        }
        if (error != EWOULDBLOCK && error != EACCES && error != EINTR) {
            return Fail(error);
        }
        if (Clock::now() >= deadline) {
            return Fail(EWOULDBLOCK);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds{50000});
    }
}

int LockFileRange(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET; // start and length 0: the whole file, however long it grows
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a write, or a session of writes, holds of one settings file.
struct WriteLocks {
    explicit WriteLocks(std::string followedPath)
        : path(std::move(followedPath)), name(NameOf(path)),
          deadline(Clock::now() + LockPatience) {}

    std::string path; // the file, symbolic links followed
    std::string name;
    Clock::time_point deadline;
    Descriptor folder{-1};   // flocked
    Descriptor file{-1};     // the settings file, open for reading and writing, locked; -1 when
                             // the file does not exist
    // The file once more, opened by its name after file was locked, and found to hold the same
    // content. Kept open for as long as the lock is held: on file systems that forward locks as
    // one process's record locks (FUSE ones), closing any descriptor of the file would let the
    // lock go.
    Descriptor named{-1};
    bool verified = false;   // file was checked to be the named file, or made by this writer
    int failed = 0;          // why a lock could not be had: later writes of the session fail alike
    bool fileSeen = false;   // the file existed during this write or session

    // Lets go of the settings file and its lock.
    void dropFile() {
        named.reset();
        file.reset();
        verified = false;
    }
};

// Takes the locks, or checks that the ones held are still on the settings file. Afterwards
// locks.file is the settings file, or -1 when there is none. False with errno set otherwise: the
// folder or the file cannot be opened (EACCES for a file that may not be written), or another
// holder kept a lock until the deadline (EWOULDBLOCK).
bool LockForWriting(WriteLocks& locks) {
    if (!locks.folder) {
        Descriptor folder(
            ::open(FolderOf(locks.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder) {
            return false;
        }
        if (!WaitForLock(locks.deadline, [&] {
                return ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            })) {
            locks.failed = errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
            return false;
        }
        locks.folder.reset(folder.release());
    }
    for (;;) {
        struct stat named, held;
        if (locks.file) {
            if (::fstatat(locks.folder.get(), locks.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) ==
                    0 &&
                ::fstat(locks.file.get(), &held) == 0 && SameFile(named, held)) {
                return true;
            }
            locks.dropFile(); // replaced or removed meanwhile: look again
        }
        Descriptor file(::openat(locks.folder.get(), locks.name.c_str(),
                                 O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file) {
            return errno == ENOENT; // none yet: the folder's lock covers its creation
        }
        if (::fstat(file.get(), &held) != 0) {
            return false;
        }
        if (!S_ISREG(held.st_mode)) {
            return Fail(S_ISDIR(held.st_mode) ? EISDIR : EINVAL);
        }
        if (!WaitForLock(locks.deadline, [&] { return LockFileRange(file.get()); })) {
            locks.failed = errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
            return false;
        }
        locks.dropFile();
        locks.file.reset(file.release());
        locks.fileSeen = true;
    }
}

// Temporary files are named ".NAME.launcher-" and six letters or digits: recognisable as ours,
// so that the ones writers killed mid-write left behind can be removed, and unlike the names
// other programs give theirs (".NAME." and six characters is rsync's, for one).
constexpr std::string_view TemporaryTag = "launcher-";
constexpr std::size_t TemporarySuffixLength = 6;

// The copy of the old content kept while a file is rewritten in place: "NAME.launcher-backup-"
// and six letters or digits, beside the file. Never removed as a leftover: when a writer dies
// mid-rewrite, it is the one whole version left.
constexpr std::string_view BackupTag = ".launcher-backup-";

// A temporary file is removed as a leftover only when it has not been written for this long: on
// file systems where no lock crosses machines, a younger one may be another writer's, still at
// work.
constexpr std::chrono::minutes LeftoverAge{5};

bool IsLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether entry is the name CreateTemporary gives beside the file called name.
bool IsTemporaryName(std::string_view entry, std::string_view name) {
    const std::size_t prefix = 1 + name.size() + 1 + TemporaryTag.size();
    if (entry.size() != prefix + TemporarySuffixLength || entry[0] != '.' ||
        entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' ||
        entry.substr(2 + name.size(), TemporaryTag.size()) != TemporaryTag) {
        return false;
    }
    const std::string_view suffix = entry.substr(prefix);
    return std::all_of(suffix.begin(), suffix.end(), IsLetterOrDigit);
}

// Removes the temporary files of writers killed mid-write: regular files of exactly that name,
// last written LeftoverAge or longer before `now`. `now` is the modification time of a file just
// created in the folder, the file system's own clock, which on a network file system may differ
// from this machine's.
void RemoveLeftovers(int folder, std::string_view name, const struct timespec& now) {
    const int error = errno;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        errno = error;
        return;
    }
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        errno = error;
        return;
    }
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(LeftoverAge).count();
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (IsTemporaryName(entry->d_name, name) &&
            ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtim.tv_sec + age <= now.tv_sec) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
    errno = error;
}

// Creates a new file beside the settings file, named `prefix` and six random letters or digits,
// open for reading and writing. The mode is subject to the umask, as any new file's is.
int CreateUnique(int folder, const std::string& prefix, mode_t mode, std::string& createdName) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> calls{0};
    std::minstd_rand random(
        static_cast<unsigned>(Clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned>(::getpid()) << 16) ^ (calls++ * 7919u));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(TemporarySuffixLength, 'X');
        for (char& c : suffix) {
            c = Letters[random() % (sizeof Letters - 1)];
        }
        createdName = prefix + suffix;
        const int fd = ::openat(folder, createdName.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Creates a temporary file beside the settings file, named as IsTemporaryName recognises.
int CreateTemporary(int folder, const std::string& name, std::string& tempName) {
    return CreateUnique(folder, "." + name + "." + std::string(TemporaryTag), 0666, tempName);
}

// The errors with which a folder refuses a new file: no write permission, a read-only mount, or
// an immutable folder.
bool FolderTakesNoNewFile(int error) {
    return error == EACCES || error == EROFS || error == EPERM;
}

// Whether the file is a mount point of its own (a bind mount of a file, for one), which no rename
// can replace.
bool IsMountPoint(int folder, const std::string& name) {
    struct statx file {};
    struct stat parent;
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &file) != 0 ||
        ::fstat(folder, &parent) != 0) {
        return false;
    }
    if ((file.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    return makedev(file.stx_dev_major, file.stx_dev_minor) != parent.st_dev;
}

// Gives the new file everything the old one has besides its bytes, the way GNU coreutils copies
// them: the exact owner and group, the mode and ACL, and the extended attributes. False when any
// of it cannot be given (a group member saving another member's file may not give the file away);
// replacing would then change the file for someone.
bool CopyIdentity(const std::string& name, int from, const struct stat& old,
                  const std::string& tempName, int to) {
    return ::fchown(to, old.st_uid, old.st_gid) == 0 &&
           ::perm_copy_fd(name.c_str(), from, tempName.c_str(), to, nullptr) == 0 &&
           ::attr_copy_fd(name.c_str(), from, tempName.c_str(), to, nullptr, nullptr) == 0;
}

// Writes a full copy of the file's old content beside it and flushes it, file and name, before
// the file is rewritten in place. Its name in `backupName`; empty when the folder takes no new
// file, and the rewrite then goes on without a copy.
bool WriteBackup(int folder, const std::string& name, std::string_view before, mode_t mode,
                 std::string& backupName) {
    Descriptor backup(CreateUnique(folder, name + std::string(BackupTag), mode & 0666, backupName));
    if (!backup) {
        backupName.clear();
        return FolderTakesNoNewFile(errno);
    }
    if (WriteAll(backup.get(), before, 0) && ::fsync(backup.get()) == 0 &&
        ::close(backup.release()) == 0 && ::fsync(folder) == 0) {
        return true;
    }
    const int error = errno;
    ::unlinkat(folder, backupName.c_str(), 0);
    backupName.clear();
    return Fail(error);
}

// Rewrites the file in place, as a Windows build saves it: the file keeps its inode, and with it
// its owner, permissions, links and attributes. Only the bytes from the edit on are written, and
// when the rewrite fails, the old bytes are put back. While it runs, a reader may see old and new
// bytes mixed, so where the folder takes a new file, a flushed copy of the old content stays
// beside the file until the rewrite is flushed: whenever the writer stops, one whole version is
// left.
bool RewriteInPlace(int folder, int file, const std::string& name, std::string_view before,
                    const ProfileEdit& edit, const struct stat& old, bool withBackup) {
    std::string backupName;
    if (withBackup && !WriteBackup(folder, name, before, old.st_mode, backupName)) {
        return false;
    }
    const bool saved = WriteEdited(file, before, edit, edit.offset) &&
                       ::ftruncate(file, static_cast<off_t>(EditedSize(before, edit))) == 0 &&
                       ::fsync(file) == 0;
    const int error = errno;
    if (!saved &&
        !(WriteAll(file, before.substr(edit.offset), static_cast<off_t>(edit.offset)) &&
          ::ftruncate(file, static_cast<off_t>(before.size())) == 0 && ::fsync(file) == 0)) {
        return Fail(error); // the copy stays: the file may hold old and new bytes mixed
    }
    if (!backupName.empty()) {
        ::unlinkat(folder, backupName.c_str(), 0); // one whole version is in the file again
    }
    return saved || Fail(error);
}

// What a save came to when the file vanished under it (another machine replaced it, or removed
// the temporary file): the write starts over.
constexpr int Vanished = -1;

bool Vanishing(int error) {
    return error == ENOENT || error == ESTALE;
}

// Puts the edited content in place of the file named name (status `old`, open as `file`; null
// and -1 when there is none yet) so that, whenever the process or the machine stops, the file
// holds all of its old bytes or all of the new ones: the new content goes to a temporary file
// that is flushed to disk, then renamed over the old one, then the folder is flushed so that the
// rename itself is on disk before the write counts as done (the engine is started right after
// Launch and must find what was saved, power cut or not). A new file never replaces one that
// appeared meanwhile.
// The file is replaced only when the new one can be the same to everyone: the same owner, group,
// mode, ACL and extended attributes, and no other link to the old one. Otherwise, or when the
// folder refuses the new file or the rename (a read-only or sticky folder, a file that is a mount
// point), it is rewritten in place.
// 1 when saved, 0 with errno set on failure, Vanished when the write should start over.
int SaveEdited(WriteLocks& locks, std::string_view before, const ProfileEdit& edit,
               const struct stat* old) {
    const int folder = locks.folder.get();
    const std::string& name = locks.name;
    std::string tempName;
    Descriptor temp(CreateTemporary(folder, name, tempName));
    if (!temp) {
        if (old != nullptr && FolderTakesNoNewFile(errno)) {
            return RewriteInPlace(folder, locks.file.get(), name, before, edit, *old, false);
        }
        return 0;
    }
    struct stat created;
    if (::fstat(temp.get(), &created) == 0) {
        RemoveLeftovers(folder, name, created.st_mtim);
    }
    const auto inPlace = [&] {
        ::unlinkat(folder, tempName.c_str(), 0);
        return RewriteInPlace(folder, locks.file.get(), name, before, edit, *old, true);
    };
    if (old != nullptr && (old->st_nlink != 1 || !CopyIdentity(name, locks.file.get(), *old, tempName, temp.get()))) {
        return inPlace();
    }

    int error = 0;
    if (!WriteEdited(temp.get(), before, edit, 0) || ::fsync(temp.get()) != 0) {
        error = errno;
    }
    // Locked before the rename through a second descriptor, so that the lock goes with the file,
    // while the first one is closed and its result checked (some file systems report a failed
    // write only then). The lock is taken after that close, which on some file systems would let
    // it go.
    Descriptor held(error == 0 ? ::openat(folder, tempName.c_str(),
                                          O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                               : -1);
    if (::close(temp.release()) != 0 && error == 0) {
        error = errno;
    }
    const int lockError = held && error == 0 ? LockFileRange(held.get()) : EBADF;
    if (error == 0) {
        const int renamed =
            old != nullptr
                ? ::renameat(folder, tempName.c_str(), folder, name.c_str())
                : ::renameat2(folder, tempName.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
        if (renamed != 0) {
            error = errno;
            if (old == nullptr && error == EEXIST) {
                ::unlinkat(folder, tempName.c_str(), 0);
                return Vanished; // it appeared meanwhile: read it and edit that
            }
            if (old == nullptr && NoLocksHere(error)) {
                // No RENAME_NOREPLACE here: a link fails as well when the name is taken.
                if (::linkat(folder, tempName.c_str(), folder, name.c_str(), 0) == 0) {
                    error = 0;
                } else if (errno == EEXIST) {
                    ::unlinkat(folder, tempName.c_str(), 0);
                    return Vanished;
                }
                ::unlinkat(folder, tempName.c_str(), 0);
            }
        }
    }
    if (error != 0) {
        ::unlinkat(folder, tempName.c_str(), 0);
        if (Vanishing(error)) {
            return Vanished; // the temporary file was removed under it
        }
        if (old != nullptr &&
            (error == EPERM || ((error == EBUSY || error == EXDEV) && IsMountPoint(folder, name)))) {
            return inPlace();
        }
        errno = error;
        return 0;
    }
    // The rename is done; a failure to flush the folder cannot be undone here.
    ::fsync(folder);
    // Not locked: the session's next write locks it afresh, if it can.
    locks.dropFile();
    if (lockError == 0) {
        locks.file.reset(held.release());
        locks.verified = true;
    }
    locks.fileSeen = true;
    return 1;
}

// The locks of the session open on this thread, if any; see ProfileWriteSession.
thread_local int SessionDepth = 0;
thread_local std::unique_ptr<WriteLocks> SessionLocks;

// How often a write starts over when the file vanishes under it, and how long it waits each time
// for the file to be back.
constexpr int VanishedRetries = 10;
constexpr std::chrono::milliseconds VanishedPause{20};

// Whether the file its name stands for now holds `content`, read through the locked descriptor.
// Some file systems (FUSE ones answering by path, for one) give the status of whatever file the
// name stands for now, even for a descriptor of a file replaced meanwhile; only its content tells
// that the locked file is no longer the settings file. The descriptor that read it stays in
// locks.named.
bool NamedFileHolds(WriteLocks& locks, const std::string& content) {
    struct stat st;
    Descriptor named(OpenForReading(locks.folder.get(), locks.name.c_str(), st));
    if (!named) {
        return false;
    }
    const std::optional<std::string> now = ReadAll(named.get(), static_cast<std::size_t>(st.st_size));
    if (!now || *now != content) {
        return false;
    }
    locks.named.reset(named.release());
    return true;
}

bool WriteLocked(WriteLocks& locks, const char* section, const char* key, const char* value) {
    int missing = 0; // how often the file was not found
    bool pause = false;
    for (int attempt = 0; attempt <= VanishedRetries; ++attempt) {
        if (pause) {
            std::this_thread::sleep_for(VanishedPause);
        }
        pause = true;
        if (!LockForWriting(locks)) {
            if (Vanishing(errno) && locks.folder) {
                continue;
            }
            return false;
        }
        if (!locks.file) {
            // Not there: maybe for good, maybe only while another machine replaces it. A file
            // this write or session has seen is waited for; any other is looked for a few times
            // before a new one is made.
            if (locks.fileSeen || ++missing < 3) {
                continue;
            }
        }

        struct stat st;
        std::string content;
        if (locks.file) {
            if (::fstat(locks.file.get(), &st) != 0) {
                if (Vanishing(errno)) {
                    locks.dropFile();
                    continue;
                }
                return false;
            }
            if (static_cast<std::uint64_t>(st.st_size) > MaxProfileFileSize) {
                return Fail(EFBIG);
            }
            std::optional<std::string> read;
            if (::lseek(locks.file.get(), 0, SEEK_SET) == 0) {
                read = ReadAll(locks.file.get(), static_cast<std::size_t>(st.st_size));
            }
            if (!read) {
                if (Vanishing(errno)) {
                    locks.dropFile();
                    continue;
                }
                return false;
            }
            content = std::move(*read);
            if (!locks.verified && !NamedFileHolds(locks, content)) {
                // Replaced while it was being locked: lock the file that replaced it, waiting
                // for whoever holds it, within the same deadline.
                locks.dropFile();
                if (Clock::now() >= locks.deadline) {
                    return Fail(EWOULDBLOCK);
                }
                --attempt;
                pause = false;
                continue;
            }
            locks.verified = true;
            if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
                // Read-only, like the Windows attribute that binds administrators too: root
                // included.
                return Fail(EACCES);
            }
        }
        const std::optional<ProfileEdit> edit = PlanProfileFileEdit(content, section, key, value);
        if (!edit) {
            return true; // The entry already holds that value: the file is left untouched.
        }
        if (EditedSize(content, *edit) > MaxProfileFileSize) {
            return Fail(EFBIG);
        }
        const int saved = SaveEdited(locks, content, *edit, locks.file ? &st : nullptr);
        if (saved != Vanished) {
            return saved == 1;
        }
        locks.dropFile();
    }
    return Fail(ENOENT);
}

bool WriteEntry(const char* section, const char* key, const char* value, const char* fileName) {
    std::optional<std::string> path = FollowLinks(MapWindowsPath(fileName));
    if (!path) {
        return false;
    }
    if (SessionDepth == 0) {
        WriteLocks locks(std::move(*path));
        return WriteLocked(locks, section, key, value);
    }
    if (!SessionLocks || SessionLocks->path != *path) {
        SessionLocks.reset(); // a session writes one file; another one starts afresh
        SessionLocks = std::make_unique<WriteLocks>(std::move(*path));
    }
    if (SessionLocks->failed != 0) {
        return Fail(SessionLocks->failed); // the session has had its wait
    }
    return WriteLocked(*SessionLocks, section, key, value);
}

std::size_t CopyOut(std::string_view text, char* buffer, std::size_t size) {
    const std::size_t copied = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

} // namespace

std::optional<std::string> ReadProfileFile(const char* fileName) noexcept {
    if (fileName == nullptr) {
        errno = EINVAL;
        return std::nullopt;
    }
    try {
        struct stat st;
        const Descriptor file(OpenForReading(AT_FDCWD, MapWindowsPath(fileName).c_str(), st));
        if (!file) {
            return std::nullopt;
        }
        return ReadAll(file.get(), static_cast<std::size_t>(st.st_size));
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        errno = ENOMEM;
        return std::nullopt;
    }
}

std::size_t GetProfileStringFromContent(const std::string* content, const char* section,
                                        const char* key, const char* defaultValue, char* buffer,
                                        std::size_t size) noexcept {
    if (buffer == nullptr || size == 0) {
        errno = EINVAL;
        return 0;
    }
    if (content != nullptr && section != nullptr && key != nullptr) {
        try {
            if (const std::optional<std::string> value =
                    FindProfileFileValue(*content, section, key)) {
                return CopyOut(*value, buffer, size);
            }
        } catch (...) { // std::bad_alloc
            errno = ENOMEM;
        }
    }
    return CopyOut(defaultValue != nullptr ? defaultValue : "", buffer, size);
}

std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size,
                                     const char* fileName) noexcept {
    std::optional<std::string> content;
    if (buffer != nullptr && size != 0 && section != nullptr && key != nullptr &&
        fileName != nullptr) {
        content = ReadProfileFile(fileName);
    }
    return GetProfileStringFromContent(content ? &*content : nullptr, section, key, defaultValue,
                                       buffer, size);
}

ProfileWriteSession::ProfileWriteSession() noexcept {
    ++SessionDepth;
}

ProfileWriteSession::~ProfileWriteSession() {
    if (--SessionDepth == 0) {
        SessionLocks.reset(); // closing the descriptors lets the locks go
    }
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept {
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr ||
        !IsStorableProfileKey(key)) {
        return Fail(EINVAL);
    }
    try {
        return WriteEntry(section, key, value, fileName);
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        return Fail(ENOMEM);
    }
}

} // namespace platform
