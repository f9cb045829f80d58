// SPDX-License-Identifier: MIT
#include "platform/RewriteBackup.h"

#include "platform/FileTrust.h"
#include "platform/Posix.h"
#include "platform/ProfileLimits.h"
#include "platform/TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;

// FindBackups builds its search prefix from the same tag that Write puts into the name, so
// changing it would leave copies under the old tag unfound.
constexpr std::string_view BackupTag = ".launcher-backup-";
constexpr std::string_view HeaderStart = "; Settings file backup: inode ";
// With two 20-digit numbers the header line is 118 characters, so snprintf never cuts it short
// here. A longer wording must stay below this limit, newline and terminator included.
constexpr std::size_t HeaderLimit = 200;

std::string Header(const struct stat& file, std::size_t size) {
    char header[HeaderLimit];
    std::snprintf(header, sizeof header,
                  "; Settings file backup: inode %" PRIuMAX ", %zu bytes. The file as it was "
                  "follows this line.\n",
                  static_cast<std::uintmax_t>(file.st_ino), size);
    return header;
}

// The old content a copy holds, when it is whole and belongs to the file as it is now.
std::optional<std::string> ContentFor(const std::string& copy, const struct stat& file) {
    // An empty copy has no newline and ends here as std::nullopt, which is why emptying a copy is
    // enough to mark it done.
    const std::size_t end = copy.find('\n');
    if (end == std::string::npos || end > HeaderLimit ||
        copy.compare(0, HeaderStart.size(), HeaderStart) != 0) {
        return std::nullopt;
    }
    std::uintmax_t inode = 0;
    std::size_t size = 0;
    // The size check catches a copy cut off while being written. With the newline at offset 88, a
    // copy of 1111 bytes leaves 1111 - 88 - 1 = 1022 bytes of content, which must equal the number
    // in the header.
    if (std::sscanf(copy.c_str() + HeaderStart.size(), "%" SCNuMAX ", %zu bytes.", &inode, &size) !=
            2 ||
        inode != static_cast<std::uintmax_t>(file.st_ino) || copy.size() - end - 1 != size) {
        return std::nullopt;
    }
    return copy.substr(end + 1);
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
    // The chain stops at the first step that fails, so errno still belongs to that step. The copy
    // is flushed before its folder, and only when both are on disk does the caller get a backup to
    // rely on. release() gives up the descriptor so that it is not closed twice.
    if (::fchmod(fd, mode) == 0 && posix::WriteFullyAt(fd, header, 0) &&
        posix::WriteFullyAt(fd, content, static_cast<off_t>(header.size())) && ::fsync(fd) == 0 &&
        ::close(made->release()) == 0 && ::fsync(folder) == 0) {
        return RewriteBackup(folder, backupName);
    }
    // Taken before unlinkat, which may overwrite errno.
    const Failure failure = LastSystemFailure();
    ::unlinkat(folder, backupName.c_str(), 0);
    return failure;
}

// The folder descriptor is borrowed and never closed here, so the caller keeps it open until
// remove() has run.
RewriteBackup::RewriteBackup(RewriteBackup&& other) noexcept
    : folder_(other.folder_), name_(std::move(other.name_)) {}

Status RewriteBackup::remove() {
    // A failed flush is reported although the name is already gone. A copy that someone else
    // removed first is a failure here, while RetireBackup accepts it.
    if (::unlinkat(folder_, name_.c_str(), 0) != 0 || ::fsync(folder_) != 0) {
        return LastSystemFailure();
    }
    return {};
}

Result<std::vector<FoundBackup>> FindBackups(int folder, const std::string& name, int fileFd,
                                             const struct stat& file) {
    std::vector<FoundBackup> found;
    const std::string prefix = name + std::string(BackupTag);
    posix::DirectoryListing listing(folder);
    while (const char* entry = listing.next()) {
        if (!IsUniquelyNamed(entry, prefix)) {
            continue;
        }
        // Looked at without reading where it may not be read.
        Descriptor fd(
            ::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        const bool readable = static_cast<bool>(fd);
        if (!readable) {
            // O_PATH needs no read permission on the entry, so its owner and time can still be had
            // from fstat. Such a copy is listed without content.
            fd = Descriptor(::openat(folder, entry, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        struct stat st = {};
        if (!fd || ::fstat(fd.get(), &st) != 0) {
            continue; // gone meanwhile
        }
        // The check, the status and the read below all use one descriptor, so they concern the
        // same file even if the name is given to another meanwhile.
        if (!WrittenOnlyByWritersOf(fd.get(), st, fileFd, file)) {
            continue; // another's, who may not write the file: not a copy of it, left alone
        }
        FoundBackup backup;
        backup.name = entry;
        backup.owner = st.st_uid;
        backup.modified = st.st_mtim;
        if (readable && S_ISREG(st.st_mode)) {
            const std::optional<std::string> copy = posix::ReadFully(
                fd.get(), static_cast<std::size_t>(st.st_size), MaxProfileFileSize + HeaderLimit);
            if (copy) {
                backup.content = ContentFor(*copy, file);
            }
        }
        found.push_back(std::move(backup));
    }
    // A listing that fails also ends the loop, so a partial list is turned into a failure here.
    if (listing.error() != 0) {
        return SystemFailure(listing.error());
    }
    // Nanoseconds decide only between equal seconds: 10 s 900 ns sorts before 11 s 100 ns.
    std::sort(found.begin(), found.end(), [](const FoundBackup& a, const FoundBackup& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                      : a.modified.tv_nsec < b.modified.tv_nsec;
    });
    return found;
}

Result<Retired> RetireBackup(int folder, const FoundBackup& backup) {
    const char* name = backup.name.c_str();
    // A copy already gone counts as removed, and the folder is flushed in that case too.
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT) {
        return ::fsync(folder) == 0 ? Result<Retired>(Retired::Removed)
                                    : Result<Retired>(LastSystemFailure());
    }
    if (errno != EPERM && errno != EACCES) {
        return LastSystemFailure();
    }
    // Another's copy in a sticky folder: emptied, it is done.
    Descriptor fd(
        ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    // Opening does not truncate, so the type is checked before anything is changed.
    if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) == 0 &&
        ::fsync(fd.get()) == 0) {
        return Retired::Emptied;
    }
    // Kept before the path is built, since those calls may change errno.
    const int error = errno;
    return MakeFailure(Failure::Kind::BackupInTheWay, error == 0 ? EACCES : error,
                       posix::JoinPath(posix::PathOfDescriptor(folder), backup.name), backup.owner);
}

} // namespace platform
