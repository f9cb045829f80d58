// SPDX-License-Identifier: MIT
#include "platform/ProfileSave.h"

#include "platform/Posix.h"
#include "platform/ProfileLocks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

// How a save goes, step by step:
//
//   situation                                        what happens
//   no file yet                                      new file: written beside it, flushed, then
//                                                    given the name only if it is still free
//   the folder takes no new file (EACCES, EROFS,     the file is rewritten in place, without a
//   EPERM when creating)                             copy beside it
//   a new file could not be the same as the old one  the file is rewritten in place behind a
//   (owner, group, mode, ACL, attributes, links)     flushed copy of its old content
//   the folder refuses the rename (EPERM: a sticky   the same
//   folder), or the file is a mount point (EBUSY,
//   EXDEV)
//   the file lies on an SMB share                    the file is rewritten in place behind a
//                                                    flushed copy, through the locked descriptor
//                                                    only: SMB enforces the lock against the
//                                                    writer's own other descriptors, and a rename
//                                                    over an open file fails there, after which
//                                                    the client removes the file
//   the file or the new one vanished (ENOENT), or    start over: read the file again and edit
//   the name was taken by a new file                 that
//   a handle went stale (ESTALE): the file was       start over at once, within the write's
//   replaced on its server                           deadline; never an in-place rewrite of it
//   anything else                                    replace: the new file is written beside the
//                                                    old one, flushed, locked, renamed over it,
//                                                    and the folder flushed
//
// Whenever the process or the machine stops, the file then holds all of its old bytes or all of
// the new ones, or, during an in-place rewrite, the copy beside it holds the old ones. The folder
// is flushed before a save counts as done: the engine is started right after Launch and must find
// what was saved, power cut or not.
namespace platform {

namespace {

using posix::Descriptor;
using posix::Fail;

// Temporary files are named ".NAME.launcher-" and six letters or digits: recognisable as ours,
// so that the ones writers killed mid-write left behind can be removed, and unlike the names
// other programs give theirs (".NAME." and six characters is rsync's, for one).
constexpr std::string_view TemporaryTag = "launcher-";
constexpr std::size_t UniqueSuffixLength = 6;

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

// Whether entry is the name a temporary file beside the file called name is given.
bool IsTemporaryName(std::string_view entry, std::string_view name) {
    const std::size_t prefix = 1 + name.size() + 1 + TemporaryTag.size();
    if (entry.size() != prefix + UniqueSuffixLength || entry[0] != '.' ||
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
    posix::DirectoryListing listing(folder);
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(LeftoverAge).count();
    while (const char* entry = listing.next()) {
        struct stat st;
        if (IsTemporaryName(entry, name) &&
            ::fstatat(folder, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_mtim.tv_sec + age <= now.tv_sec) {
            ::unlinkat(folder, entry, 0);
        }
    }
    errno = error;
}

// Creates a new file in folder, named `prefix` and six random letters or digits, open for
// reading and writing. The mode is subject to the umask, as any new file's is.
int CreateUnique(int folder, const std::string& prefix, mode_t mode, std::string& createdName) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> calls{0};
    std::minstd_rand random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned>(::getpid()) << 16) ^ (calls++ * 7919u));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(UniqueSuffixLength, 'X');
        for (char& c : suffix) {
            c = Letters[random() % (sizeof Letters - 1)];
        }
        createdName = prefix + suffix;
        const int fd =
            ::openat(folder, createdName.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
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

// Whether a rename over the file failed because of where it lies, not of what it holds: a sticky
// folder (EPERM), or a file that is a mount point.
bool FolderRefusesReplace(int error, int folder, const std::string& name) {
    return error == EPERM || ((error == EBUSY || error == EXDEV) && IsMountPoint(folder, name));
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
            if (!posix::WriteFullyAt(fd, piece.substr(skip), static_cast<off_t>(at + skip))) {
                return false;
            }
        }
        at += piece.size();
    }
    return true;
}

// A new file beside the profile file, ".NAME.launcher-XXXXXX", removed when it goes away unless
// it was given the profile file's name.
class TemporaryFile {
public:
    TemporaryFile(int folder, const std::string& name)
        : folder_(folder),
          fd_(CreateUnique(folder, "." + name + "." + std::string(TemporaryTag), 0666, name_)) {
        if (!fd_) {
            name_.clear();
        }
    }
    ~TemporaryFile() { remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }

    // A second descriptor of the file, for reading and writing, opened by its name, never through
    // a link, and checked to be the file written (device and inode): in a folder others may
    // write, they could have put another file in its place. EBUSY when the name leads elsewhere.
    Descriptor reopen() const {
        Descriptor second(::openat(folder_, name_.c_str(),
                                   O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat written, opened;
        if (second && (::fstat(fd_.get(), &written) != 0 || ::fstat(second.get(), &opened) != 0 ||
                       !SameFile(written, opened))) {
            Fail(EBUSY);
            return Descriptor();
        }
        return second;
    }

    // Closes the first descriptor, with its result: some file systems report a failed write only
    // then.
    bool close() { return ::close(fd_.release()) == 0; }

    // Gives the file the name `target`: over the file there when replacing, else only while the
    // name is free (EEXIST when it is taken). Where the file system has no rename that keeps a
    // name free, a hard link does the same, and the temporary name is removed with the object.
    // False with the errno of the step that failed.
    bool install(const std::string& target, bool replacing) {
        const char* from = name_.c_str();
        const char* to = target.c_str();
        if (replacing ? ::renameat(folder_, from, folder_, to) == 0
                      : ::renameat2(folder_, from, folder_, to, RENAME_NOREPLACE) == 0) {
            name_.clear(); // the file has the other name now
            return true;
        }
        if (replacing || (errno != EINVAL && errno != ENOSYS)) {
            return false;
        }
        return ::linkat(folder_, from, folder_, to, 0) == 0;
    }

    void remove() {
        if (!name_.empty()) {
            const int error = errno;
            ::unlinkat(folder_, name_.c_str(), 0);
            errno = error;
            name_.clear();
        }
    }

private:
    int folder_;
    std::string name_;
    Descriptor fd_;
};

// Whether the new file can be the same as the old one in every way but its bytes, made so the way
// GNU coreutils copies a file: the old one has no second link, and the new one is given its exact
// owner and group, its mode and ACL (an NFSv4 one too, which is an extended attribute there), and
// its extended attributes.
enum class Sameness {
    Same,
    Different, // some of it cannot be given (a group member saving another member's file may not
               // give the file away): replacing would change the file for someone
    Unknown,   // the file system failed (errno tells why): nothing can be judged
};

// The errors with which giving the new file an owner, a mode, an ACL or an attribute says that it
// cannot be given, rather than that the file system failed.
bool CannotBeGiven(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EINVAL || error == ENOSPC || error == EDQUOT || error == E2BIG ||
           error == ERANGE;
}

// Gives the new file the old one's NFSv4 ACL, which an NFSv4 client shows as an extended attribute
// of its own that neither perm_copy_fd nor attr_copy_fd copies. True where there is none.
bool CopyNfs4Acl(int oldFd, int newFd) {
    static constexpr const char* Name = "system.nfs4_acl";
    const ssize_t size = ::fgetxattr(oldFd, Name, nullptr, 0);
    if (size < 0) {
        return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::fgetxattr(oldFd, Name, value.data(), value.size());
    return read >= 0 &&
           ::fsetxattr(newFd, Name, value.data(), static_cast<std::size_t>(read), 0) == 0;
}

Sameness CanBeSameFile(const std::string& name, int oldFd, const struct stat& old,
                       const std::string& newName, int newFd) {
    if (old.st_nlink != 1) {
        return Sameness::Different;
    }
    errno = 0;
    if (::fchown(newFd, old.st_uid, old.st_gid) == 0 &&
        ::perm_copy_fd(name.c_str(), oldFd, newName.c_str(), newFd, nullptr) == 0 &&
        ::attr_copy_fd(name.c_str(), oldFd, newName.c_str(), newFd, nullptr, nullptr) == 0 &&
        CopyNfs4Acl(oldFd, newFd)) {
        return Sameness::Same;
    }
    return errno == 0 || CannotBeGiven(errno) ? Sameness::Different : Sameness::Unknown;
}

// Whether fd's file still has a name: one replaced on its server has none (or a stale handle).
// SaveResult::Saved when it has; otherwise what the save comes to.
SaveResult StillNamed(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return errno == ESTALE ? SaveResult::Replaced : SaveResult::Failed;
    }
    return st.st_nlink > 0 ? SaveResult::Saved : SaveResult::Replaced;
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
    if (posix::WriteFullyAt(backup.get(), before, 0) && ::fsync(backup.get()) == 0 &&
        ::close(backup.release()) == 0 && ::fsync(folder) == 0) {
        return true;
    }
    const int error = errno;
    ::unlinkat(folder, backupName.c_str(), 0);
    backupName.clear();
    return Fail(error);
}

enum class Backup { None, Beside };

// Rewrites the file in place, as a Windows build saves it: the file keeps its inode, and with it
// its owner, permissions, links and attributes. Only the bytes from the edit on are written, and
// when the rewrite fails, the old bytes are put back. While it runs, a reader may see old and new
// bytes mixed, so where the folder takes a new file, a flushed copy of the old content stays
// beside the file until the rewrite is flushed: whenever the writer stops, one whole version is
// left.
SaveResult RewriteInPlace(ProfileLocks& locks, const ProfileVersion& old, const ProfileEdit& edit,
                          Backup backup) {
    const int folder = locks.folder();
    const int file = locks.file();
    const std::string_view before = old.content;
    // A file replaced on its server lives on while it is open, but nobody will ever read it.
    if (const SaveResult named = StillNamed(file); named != SaveResult::Saved) {
        return named;
    }
    std::string backupName;
    if (backup == Backup::Beside &&
        !WriteBackup(folder, locks.name(), before, old.status.st_mode, backupName)) {
        return SaveResult::Failed;
    }
    const bool saved = WriteEdited(file, before, edit, edit.offset) &&
                       ::ftruncate(file, static_cast<off_t>(EditedSize(before, edit))) == 0 &&
                       ::fsync(file) == 0;
    const int error = errno;
    if (!saved && error == ESTALE) {
        return SaveResult::Replaced; // nothing was written to a file that is still there
    }
    if (!saved &&
        !(posix::WriteFullyAt(file, before.substr(edit.offset), static_cast<off_t>(edit.offset)) &&
          ::ftruncate(file, static_cast<off_t>(before.size())) == 0 && ::fsync(file) == 0)) {
        Fail(error); // the copy stays: the file may hold old and new bytes mixed
        return SaveResult::Failed;
    }
    if (!backupName.empty()) {
        ::unlinkat(folder, backupName.c_str(), 0); // one whole version is in the file again
    }
    if (!saved) {
        Fail(error);
        return SaveResult::Failed;
    }
    return StillNamed(file); // replaced while it was rewritten: the edit is made again
}

// What a failed step of a replace comes to.
SaveResult AfterFailedReplace(int error, ProfileLocks& locks, const ProfileVersion* old,
                              const ProfileEdit& edit) {
    if (error == ESTALE) {
        return SaveResult::Replaced;
    }
    if (error == ENOENT || (old == nullptr && error == EEXIST)) {
        return SaveResult::StartOver; // a file came or went meanwhile: read it and edit that
    }
    if (old != nullptr && FolderRefusesReplace(error, locks.folder(), locks.name())) {
        return RewriteInPlace(locks, *old, edit, Backup::Beside);
    }
    Fail(error);
    return SaveResult::Failed;
}

} // namespace

std::size_t EditedSize(std::string_view before, const ProfileEdit& edit) {
    return before.size() - edit.removed + edit.inserted.size();
}

SaveResult SaveEdited(ProfileLocks& locks, const ProfileVersion* old, const ProfileEdit& edit) {
    if (old != nullptr && locks.onSmbShare()) {
        return RewriteInPlace(locks, *old, edit, Backup::Beside);
    }
    TemporaryFile temp(locks.folder(), locks.name());
    if (!temp) {
        if (old != nullptr && FolderTakesNoNewFile(errno)) {
            return RewriteInPlace(locks, *old, edit, Backup::None);
        }
        return SaveResult::Failed;
    }
    struct stat created;
    if (::fstat(temp.fd(), &created) == 0) {
        RemoveLeftovers(locks.folder(), locks.name(), created.st_mtim);
    }
    if (old != nullptr) {
        switch (CanBeSameFile(locks.name(), locks.file(), old->status, temp.name(), temp.fd())) {
        case Sameness::Same:
            break;
        case Sameness::Different:
            temp.remove();
            return RewriteInPlace(locks, *old, edit, Backup::Beside);
        case Sameness::Unknown: {
            const int error = errno;
            temp.remove();
            return AfterFailedReplace(error, locks, old, edit);
        }
        }
    }

    const std::string_view before = old != nullptr ? std::string_view(old->content) : "";
    if (!WriteEdited(temp.fd(), before, edit, 0) || ::fsync(temp.fd()) != 0) {
        const int error = errno;
        temp.remove();
        return AfterFailedReplace(error, locks, old, edit);
    }
    // Locked before the rename through a second descriptor, so that the lock goes with the file,
    // while the first one is closed and its result checked. The lock is taken after that close,
    // which on some file systems would let it go. A file that is not the one written never gets
    // the profile file's name.
    Descriptor held = temp.reopen();
    const bool closed = held && temp.close();
    const bool locked = closed && LockWholeFile(held.get()) == 0;
    if (!closed || !temp.install(locks.name(), old != nullptr)) {
        const int error = errno;
        temp.remove();
        return AfterFailedReplace(error, locks, old, edit);
    }
    // The file has its name; a failure to flush the folder cannot be undone here.
    ::fsync(locks.folder());
    locks.adoptNewFile(std::move(held), locked);
    return SaveResult::Saved;
}

} // namespace platform
