// SPDX-License-Identifier: MIT
#include "core/profile/InPlaceRewrite.h"

#include "core/files/FileTrust.h"
#include "core/files/Posix.h"
#include "core/files/TemporaryFile.h"
#include "core/profile/ProfileLimits.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;
using posix::SameFile;

constexpr std::string_view BackupTag = ".launcher-backup-";
constexpr std::string_view HeaderStart = "; Settings file backup: inode ";
constexpr std::size_t HeaderLimit = 200;

// How many entries of the folder the look for copies considers: the launcher leaves one copy
// per save it was cut off in, and none when it ends.
constexpr std::size_t MaxEntriesLooked = 4096;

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

// How many leading bytes a and b share.
std::size_t CommonPrefix(const std::string& a, const std::string& b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// Makes the file hold `content`, which shares its first `from` bytes with what it holds now.
Status Overwrite(int fd, const std::string& content, std::size_t from) {
    if (!posix::WriteFullyAt(fd, std::string_view(content).substr(from),
                             static_cast<off_t>(from)) ||
        ::ftruncate(fd, static_cast<off_t>(content.size())) != 0 || ::fsync(fd) != 0) {
        return LastSystemFailure();
    }
    return {};
}

// Whether the file still has a name: one replaced on its server has none (or a stale handle).
Result<bool> StillNamed(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return errno == ESTALE ? Result<bool>(false) : Result<bool>(LastSystemFailure());
    }
    return st.st_nlink > 0;
}

// Writes and flushes the copy of `content`, the file's content, beside the file called `name` in
// `folder`, whose status is `file`: the copy's name. Failures: System, with the errno of the step
// that failed; nothing is left behind. A copy is never removed by accident: only RemoveBackup
// removes it.
Result<std::string> WriteBackup(int folder, const std::string& name, const struct stat& file,
                                const std::string& content) {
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
        return backupName;
    }
    const Failure failure = LastSystemFailure();
    ::unlinkat(folder, backupName.c_str(), 0);
    return failure;
}

// Removes the copy written and flushes the folder, so that it does not come back after a power
// cut.
Status RemoveBackup(int folder, const std::string& backupName) {
    if (::unlinkat(folder, backupName.c_str(), 0) != 0 || ::fsync(folder) != 0) {
        return LastSystemFailure();
    }
    return {};
}

// How a copy was retired.
enum class Retired {
    Removed,
    Emptied, // another's in a sticky folder: its owner's next save removes it
};

// Retires a copy: removes its name when that still stands for the copy that was judged, or
// empties it through its descriptor where its name may not be removed, and flushes what changed.
// Failure: BackupInTheWay (neither is allowed), System.
Result<Retired> RetireBackup(int folder, const FoundBackup& backup) {
    const char* name = backup.name.c_str();
    // The name is removed only while it stands for the copy judged; a name is all it removes.
    struct stat judged = {};
    struct stat named = {};
    const bool same = ::fstat(backup.fd.get(), &judged) == 0 &&
                      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      SameFile(named, judged);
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

} // namespace

Result<Round> RewriteInPlace(ProfileHandle& handle, const std::string& before,
                             const std::string& after) {
    const int file = handle.file.get();
    // A file replaced on its server lives on while it is open, but nobody will ever read it.
    if (const Result<bool> named = StillNamed(file); !named || !*named) {
        return named ? Result<Round>(Round::Stale) : named.failure();
    }
    // A folder that takes no new file has no copy beside the file.
    const int folder = handle.folder.get();
    std::optional<std::string> copy;
    if (Result<std::string> written = WriteBackup(folder, handle.name, handle.status, before)) {
        copy = std::move(*written);
    } else if (!FolderTakesNoNewFile(written.failure().error)) {
        return written.failure();
    }
    const std::size_t from = CommonPrefix(before, after);
    const Status rewritten = Overwrite(file, after, from);
    if (!rewritten && rewritten.failure().error == ESTALE) {
        // Replaced on its server: nobody reads what was written here.
        if (copy) {
            RemoveBackup(folder, *copy);
        }
        return Round::Stale;
    }
    if (!rewritten && !Overwrite(file, before, from)) {
        // The file may hold old and new bytes mixed: the copy stays, the one whole version.
        Failure mixed = rewritten.failure();
        mixed.kind = Failure::Kind::Mixed;
        mixed.path = copy ? posix::JoinPath(posix::PathOfDescriptor(folder), *copy) : std::string();
        return mixed;
    }
    // One whole version is in the file again: the copy goes, for good.
    if (copy) {
        if (Status removed = RemoveBackup(folder, *copy); !removed && rewritten) {
            return removed.failure();
        }
    }
    if (!rewritten) {
        return rewritten.failure();
    }
    ::fstat(file, &handle.status);
    const Result<bool> named = StillNamed(file);
    if (!named) {
        return named.failure();
    }
    return *named ? Round::Done : Round::Stale; // replaced meanwhile: again
}

Result<std::vector<Recovered>>
RecoverInterruptedRewrite(ProfileHandle& handle, std::string& content, const Deadline* deadline) {
    const int folder = handle.folder.get();
    std::vector<std::string> temporaries;
    Result<std::vector<FoundBackup>> found =
        FindBackups(folder, handle.name, handle.file.get(), handle.status, deadline, &temporaries);
    if (!found) {
        return found.failure();
    }
    handle.temporaries = std::move(temporaries);
    std::vector<Recovered> done;
    const std::string shownFolder = posix::PathOfDescriptor(folder);
    // A cut-off rewrite's copy that cannot be told from one made up: the file may be a mix, and
    // nothing is built on it until the copy's owner or root puts it right.
    if (std::optional<Failure> untrusted = UntrustedBackup(folder, *found)) {
        return *untrusted;
    }
    const FoundBackup* newest = NewestWhole(*found);
    if (newest != nullptr && handle.exists()) {
        const Result<std::string> old = ReadBackup(*newest);
        if (!old) {
            return old.failure();
        }
        if (*old != content) {
            if (Status restored = Overwrite(handle.file.get(), *old, CommonPrefix(content, *old));
                !restored) {
                return restored.failure();
            }
            ::fstat(handle.file.get(), &handle.status);
            content = *old;
            done.push_back({Recovered::Kind::Restored, posix::JoinPath(shownFolder, newest->name),
                            newest->owner});
        }
    }
    for (const FoundBackup& backup : *found) {
        const Result<Retired> retired = RetireBackup(folder, backup);
        if (!retired && backup.whole) {
            return retired.failure(); // it would be put back again and again
        }
        if (retired) {
            done.push_back(
                {*retired == Retired::Removed ? Recovered::Kind::Removed : Recovered::Kind::Emptied,
                 posix::JoinPath(shownFolder, backup.name), backup.owner});
        }
    }
    return done;
}

Result<std::vector<FoundBackup>> FindBackups(int folder, const std::string& name, int fileFd,
                                             const struct stat& file, const Deadline* deadline,
                                             std::vector<std::string>* temporaries) {
    std::vector<FoundBackup> found;
    const std::string prefix = name + std::string(BackupTag);
    struct stat folderStatus = {};
    if (::fstat(folder, &folderStatus) != 0) {
        return LastSystemFailure();
    }
    posix::DirectoryListing listing(folder);
    std::size_t looked = 0;
    while (const char* entry = listing.next()) {
        const bool considered = ++looked <= MaxEntriesLooked;
        if (temporaries != nullptr && IsTemporaryFileOf(entry, name)) {
            temporaries->push_back(entry);
            continue;
        }
        if (!considered) {
            if (temporaries == nullptr) {
                break;
            }
            continue; // the temporary files are looked for in the whole folder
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
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || SameFile(st, file) ||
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

std::optional<Failure> UntrustedBackup(int folder, const std::vector<FoundBackup>& found) {
    for (const FoundBackup& backup : found) {
        if (backup.whole && !backup.trusted) {
            return MakeFailure(Failure::Kind::BackupUntrusted, EUCLEAN,
                               posix::JoinPath(posix::PathOfDescriptor(folder), backup.name),
                               backup.owner);
        }
    }
    return std::nullopt;
}

const FoundBackup* NewestWhole(const std::vector<FoundBackup>& found) {
    const auto newest =
        std::find_if(found.rbegin(), found.rend(), [](const FoundBackup& b) { return b.whole; });
    return newest != found.rend() ? &*newest : nullptr;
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

} // namespace platform
