// SPDX-License-Identifier: MIT
#include "core/profile/RewriteBackup.h"

#include "core/files/FileTrust.h"
#include "core/files/Posix.h"
#include "core/files/TemporaryFile.h"
#include "core/profile/ProfileLimits.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;

constexpr std::string_view BackupTag = ".launcher-backup-";
constexpr std::string_view HeaderStart = "; Settings file backup: inode ";
constexpr std::size_t HeaderLimit = 200;

std::string Header(const struct stat& file, std::size_t size) {
    char header[HeaderLimit];
    std::snprintf(header, sizeof header,
                  "; Settings file backup: inode %" PRIuMAX ", %zu bytes. The file as it was "
                  "follows this line.\n",
                  static_cast<std::uintmax_t>(file.st_ino), size);
    return header;
}

// Where the old content starts and how long it is, when the copy's first line (read as `head`)
// names the file as it is now and the length of the `size` bytes of the copy that follow it.
bool ParseHeader(std::string_view head, std::uint64_t size, const struct stat& file,
                 std::size_t& from, std::size_t& length) {
    const std::size_t end = head.find('\n');
    if (end == std::string_view::npos || end >= HeaderLimit ||
        head.compare(0, HeaderStart.size(), HeaderStart) != 0) {
        return false;
    }
    const std::string line(head.substr(HeaderStart.size(), end - HeaderStart.size()));
    std::uintmax_t inode = 0;
    std::size_t declared = 0;
    if (std::sscanf(line.c_str(), "%" SCNuMAX ", %zu bytes.", &inode, &declared) != 2 ||
        inode != static_cast<std::uintmax_t>(file.st_ino) || size - end - 1 != declared) {
        return false;
    }
    from = end + 1;
    length = declared;
    return true;
}

// Whether every writer of the file may empty the copy, as a save makes it: the copy is writable
// by others where they may write the file, and by the file's group where it may, unless the copy
// is the file owner's (who may write the file without being in its group, and then cannot give
// the copy that group).
bool EmptiedByEveryWriter(const struct stat& copy, const struct stat& file) {
    if ((file.st_mode & S_IWOTH) != 0 && (copy.st_mode & S_IWOTH) == 0) {
        return false;
    }
    return (file.st_mode & S_IWGRP) == 0 || (copy.st_mode & S_IWOTH) != 0 ||
           (copy.st_gid == file.st_gid && (copy.st_mode & S_IWGRP) != 0) ||
           copy.st_uid == file.st_uid;
}

// Whether only someone who held the file's group could have given the copy its group, and that
// group may write the file: the folder gives its group to new files only where nobody outside
// it may make one.
bool MadeByHolderOfFileGroup(const struct stat& copy, const struct stat& file,
                             const struct stat& folder) {
    if (copy.st_gid != file.st_gid || (file.st_mode & S_IWGRP) == 0 ||
        (copy.st_mode & S_IWOTH) != 0) {
        return false;
    }
    const bool inherited = (folder.st_mode & S_ISGID) != 0 && folder.st_gid == copy.st_gid;
    return !inherited || (folder.st_mode & S_IWOTH) == 0;
}

// Whether everyone but its owner who may write the copy, open as fd, may write the file too: then
// only whether its owner may is in doubt.
bool OnlyOwnerInDoubt(int fd, const struct stat& copy, int fileFd, const struct stat& file) {
    struct stat asFileOwner = copy;
    asFileOwner.st_uid = file.st_uid; // who may write the file, whatever else holds
    return WrittenOnlyByWritersOf(fd, asFileOwner, fileFd, file);
}

// Whether the file has a hole before its end: the launcher writes every byte of a copy.
bool HasHole(int fd, off_t size) {
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    return hole >= 0 && hole < size;
}

} // namespace

Result<RewriteBackup> RewriteBackup::Write(int folder, const std::string& name,
                                           const struct stat& file, const std::string& content) {
    std::string backupName;
    Result<Descriptor> made =
        CreateUniquelyNamed(folder, name + std::string(BackupTag), 0600, backupName);
    if (!made) {
        return made.failure();
    }
    const int fd = made->get();
    // Readable by whoever may read the file, and writable by whoever may write it, so that they
    // can mark it done: the file's group, where it can be given, else no group write.
    const mode_t mode = ::fchown(fd, static_cast<uid_t>(-1), file.st_gid) == 0
                            ? file.st_mode & 0666
                            : file.st_mode & 0646;
    const std::string header = Header(file, content.size());
    if (::fchmod(fd, mode) == 0 && posix::WriteFullyAt(fd, header, 0) &&
        posix::WriteFullyAt(fd, content, static_cast<off_t>(header.size())) && ::fsync(fd) == 0 &&
        ::close(made->release()) == 0 && ::fsync(folder) == 0) {
        return RewriteBackup(folder, backupName);
    }
    const Failure failure = LastSystemFailure();
    ::unlinkat(folder, backupName.c_str(), 0);
    return failure;
}

RewriteBackup::RewriteBackup(RewriteBackup&& other) noexcept
    : folder_(other.folder_), name_(std::move(other.name_)) {}

Status RewriteBackup::remove() {
    if (::unlinkat(folder_, name_.c_str(), 0) != 0 || ::fsync(folder_) != 0) {
        return LastSystemFailure();
    }
    return {};
}

Result<std::vector<FoundBackup>> FindBackups(int folder, const std::string& name, int fileFd,
                                             const struct stat& file, const Deadline* deadline) {
    std::vector<FoundBackup> found;
    const std::string prefix = name + std::string(BackupTag);
    struct stat folderStatus = {};
    if (::fstat(folder, &folderStatus) != 0) {
        return LastSystemFailure();
    }
    posix::DirectoryListing listing(folder);
    std::size_t looked = 0;
    while (const char* entry = listing.next()) {
        if (++looked > MaxEntriesLooked) {
            break;
        }
        if (deadline != nullptr && deadline->passed()) {
            return SystemFailure(ETIMEDOUT);
        }
        if (!IsUniquelyNamed(entry, prefix)) {
            continue;
        }
        // Opened once, never through a link; looked at without reading where it may not be read.
        FoundBackup backup;
        constexpr int How = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        backup.fd.reset(::openat(folder, entry, O_RDWR | How));
        backup.writable = static_cast<bool>(backup.fd);
        if (!backup.fd) {
            backup.fd.reset(::openat(folder, entry, O_RDONLY | How));
        }
        const bool readable = static_cast<bool>(backup.fd);
        if (!readable) {
            backup.fd.reset(::openat(folder, entry, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        struct stat st = {};
        if (!backup.fd || ::fstat(backup.fd.get(), &st) != 0) {
            continue; // gone meanwhile
        }
        // The file itself under another name, or any file with another name besides, is never a
        // copy: emptying it would empty the file, or what the other name stands for.
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            (st.st_dev == file.st_dev && st.st_ino == file.st_ino) ||
            static_cast<std::uint64_t>(st.st_size) > MaxProfileFileSize + HeaderLimit) {
            continue;
        }
        // Read no further than its first line, and not at all with a hole: a save writes every
        // byte of a copy.
        const bool holed = readable && HasHole(backup.fd.get(), st.st_size);
        char head[HeaderLimit];
        const ssize_t got =
            readable && !holed ? ::pread(backup.fd.get(), head, sizeof head, 0) : -1;
        const bool headed =
            got > 0 && ParseHeader(std::string_view(head, static_cast<std::size_t>(got)),
                                   static_cast<std::uint64_t>(st.st_size), file, backup.oldFrom,
                                   backup.oldSize);
        backup.whole = headed && EmptiedByEveryWriter(st, file);
        backup.trusted = WrittenOnlyByWritersOf(backup.fd.get(), st, fileFd, file);
        if (holed || (headed && !backup.whole)) {
            continue; // not as a save makes a copy: made up, left alone
        }
        if (!backup.trusted && (!backup.whole || !MadeByHolderOfFileGroup(st, file, folderStatus) ||
                                !OnlyOwnerInDoubt(backup.fd.get(), st, fileFd, file))) {
            continue; // another's, who may not write the file: not a copy of it, left alone
        }
        backup.name = entry;
        backup.owner = st.st_uid;
        backup.modified = st.st_mtim;
        found.push_back(std::move(backup));
    }
    if (listing.error() != 0) {
        return SystemFailure(listing.error());
    }
    std::sort(found.begin(), found.end(), [](const FoundBackup& a, const FoundBackup& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                      : a.modified.tv_nsec < b.modified.tv_nsec;
    });
    return found;
}

Result<std::string> ReadBackup(const FoundBackup& backup) {
    const int fd = backup.fd.get();
    if (::lseek(fd, static_cast<off_t>(backup.oldFrom), SEEK_SET) < 0) {
        return LastSystemFailure();
    }
    std::optional<std::string> content = posix::ReadFully(fd, backup.oldSize, MaxProfileFileSize);
    if (!content) {
        return LastSystemFailure();
    }
    if (content->size() != backup.oldSize) {
        return SystemFailure(EIO); // changed since it was judged
    }
    return std::move(*content);
}

Result<Retired> RetireBackup(int folder, const FoundBackup& backup) {
    const char* name = backup.name.c_str();
    // The name is removed only while it stands for the copy judged; a name is all it removes.
    struct stat judged = {};
    struct stat named = {};
    const bool same = ::fstat(backup.fd.get(), &judged) == 0 &&
                      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      named.st_dev == judged.st_dev && named.st_ino == judged.st_ino;
    if (same && ::unlinkat(folder, name, 0) == 0) {
        if (!backup.whole) {
            return Retired::Removed; // a broken one coming back after a power cut is harmless
        }
        return ::fsync(folder) == 0 ? Result<Retired>(Retired::Removed)
                                    : Result<Retired>(LastSystemFailure());
    }
    const int error = same ? errno : EACCES;
    if (same && error != EPERM && error != EACCES) {
        return LastSystemFailure();
    }
    // Another's copy in a sticky folder: emptied, it is done. A broken one is left as it is.
    if (backup.whole && backup.writable && ::ftruncate(backup.fd.get(), 0) == 0 &&
        ::fsync(backup.fd.get()) == 0) {
        return Retired::Emptied;
    }
    return MakeFailure(Failure::Kind::BackupInTheWay, backup.writable ? errno : error,
                       posix::JoinPath(posix::PathOfDescriptor(folder), backup.name), backup.owner);
}

} // namespace platform
