// SPDX-License-Identifier: MIT
#include "core/profile/InPlaceRewrite.h"

#include "core/files/Posix.h"
#include "core/files/TemporaryFile.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// How many leading bytes a and b share.
std::size_t CommonPrefix(const std::string& a, const std::string& b) {
    return static_cast<std::size_t>(
        std::mismatch(a.begin(),
                      a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                      b.begin())
            .first -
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

} // namespace

Result<SaveOutcome> RewriteInPlace(ProfileHandle& handle, const std::string& before,
                                   const std::string& after, Backup backup) {
    const int file = handle.file.get();
    // A file replaced on its server lives on while it is open, but nobody will ever read it.
    if (const Result<bool> named = StillNamed(file); !named || !*named) {
        return named ? Result<SaveOutcome>(SaveOutcome::Replaced) : named.failure();
    }
    std::optional<RewriteBackup> copy;
    if (backup == Backup::Beside) {
        Result<RewriteBackup> written =
            RewriteBackup::Write(handle.folder.get(), handle.name, handle.status, before);
        if (written) {
            copy.emplace(std::move(*written));
        } else if (!FolderTakesNoNewFile(written.failure().error)) {
            return written.failure();
        }
    }
    const std::size_t from = CommonPrefix(before, after);
    const Status rewritten = Overwrite(file, after, from);
    if (!rewritten && rewritten.failure().error == ESTALE) {
        // Replaced on its server: nobody reads what was written here.
        if (copy) {
            copy->remove();
        }
        return SaveOutcome::Replaced;
    }
    if (!rewritten && !Overwrite(file, before, from)) {
        // The file may hold old and new bytes mixed: the copy stays, the one whole version.
        Failure mixed = rewritten.failure();
        mixed.kind = Failure::Kind::Mixed;
        mixed.path =
            copy ? posix::JoinPath(posix::PathOfDescriptor(handle.folder.get()), copy->name())
                 : std::string();
        return mixed;
    }
    // One whole version is in the file again: the copy goes, for good.
    if (copy) {
        if (Status removed = copy->remove(); !removed && rewritten) {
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
    return *named ? SaveOutcome::Saved : SaveOutcome::Replaced; // replaced meanwhile: again
}

Result<std::vector<Recovered>>
RecoverInterruptedRewrite(ProfileHandle& handle, std::string& content, const Deadline* deadline) {
    const int folder = handle.folder.get();
    Result<std::vector<FoundBackup>> found =
        FindBackups(folder, handle.name, handle.file.get(), handle.status, deadline);
    if (!found) {
        return found.failure();
    }
    std::vector<Recovered> done;
    const std::string shownFolder = posix::PathOfDescriptor(folder);
    // A cut-off rewrite's copy that cannot be told from one made up: the file may be a mix, and
    // nothing is built on it until the copy's owner or root puts it right.
    for (const FoundBackup& backup : *found) {
        if (backup.whole && !backup.trusted) {
            return MakeFailure(Failure::Kind::BackupUntrusted, EUCLEAN,
                               posix::JoinPath(shownFolder, backup.name), backup.owner);
        }
    }
    // The newest whole copy holds the version before the last rewrite that was cut off.
    const auto newest =
        std::find_if(found->rbegin(), found->rend(), [](const FoundBackup& b) { return b.whole; });
    if (newest != found->rend() && handle.exists()) {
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

} // namespace platform
