// SPDX-License-Identifier: MIT
#include "core/profile/ProfileOpen.h"

#include "core/files/FileSystemKind.h"
#include "core/profile/ProfileLimits.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;

// How often a read looks a name up again whose handle went stale, or that became a link. A
// reader has no deadline: nothing it waits for ends, and a folder whose handle stays stale (a
// mount gone stale) or a loop of links fails every look the same way; this bound ends those at
// once.
constexpr int ReadLooks = 10;

// Opens the file in the open folder for reading: a regular file (a FIFO or a device would block
// or never end) of at most MaxProfileFileSize bytes, never through a link; sets file and status.
// Failures: System ENOENT (not there), DanglingLink (the name is the user's own link to nothing),
// NotAFile (EISDIR for a folder, ELOOP for a link, EINVAL for any other kind of file), TooLarge,
// System.
Status OpenFileForReading(ProfileHandle& handle) {
    if (handle.where.ownLink && !handle.where.exists) {
        return MakeFailure(Failure::Kind::DanglingLink, ENOENT, handle.where.ownLink->path,
                           handle.where.ownLink->owner);
    }
    Descriptor fd(::openat(handle.folder.get(), handle.name.c_str(),
                           O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        const int error = errno;
        return error == ELOOP ? MakeFailure(Failure::Kind::NotAFile, ELOOP, handle.shownPath())
                              : SystemFailure(error);
    }
    if (!S_ISREG(st.st_mode)) {
        return MakeFailure(Failure::Kind::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                           handle.shownPath());
    }
    if (static_cast<std::uint64_t>(st.st_size) > MaxProfileFileSize) {
        return SystemFailure(EFBIG);
    }
    handle.file = std::move(fd);
    handle.status = st;
    return {};
}

} // namespace

Status OpenFolder(ProfileHandle& handle) {
    Result<WalkedPath> walked =
        WalkPath(AT_FDCWD, handle.windowsPath, PathStyle::Windows, LinkRule::Trusted);
    if (!walked) {
        return walked.failure();
    }
    const int holder = walked->holder();
    Descriptor folder(::openat(holder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) { // searchable, not listable: enough to read the file
        folder.reset(::openat(holder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder) {
        return LastSystemFailure();
    }
    handle.name = walked->name;
    handle.where = std::move(*walked);
    handle.folder = std::move(folder);
    handle.share = ShareOf(handle.folder.get());
    return {};
}

Result<std::string> ReadContent(const ProfileHandle& handle) {
    const int fd = handle.file.get();
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return LastSystemFailure();
    }
    std::optional<std::string> content =
        posix::ReadFully(fd, static_cast<std::size_t>(handle.status.st_size), MaxProfileFileSize);
    if (!content) {
        return LastSystemFailure();
    }
    return std::move(*content);
}

bool ConfirmNamed(ProfileHandle& handle, const std::string& content) {
    if (handle.locks.confirmed()) {
        return true;
    }
    ProfileHandle again;
    again.folder.reset(::dup(handle.folder.get()));
    again.name = handle.name;
    if (!again.folder || !OpenFileForReading(again)) {
        return false;
    }
    struct stat held = {};
    if (OnLocalDisk(handle.file.get()) && ::fstat(handle.file.get(), &held) == 0) {
        if (!posix::SameFile(held, again.status)) {
            return false;
        }
    } else if (const Result<std::string> now = ReadContent(again); !now || *now != content) {
        return false;
    }
    handle.locks.confirm(std::move(again.file));
    return true;
}

Result<std::string> ReadInFolder(ProfileHandle& handle) {
    if (Status opened = OpenFileForReading(handle); !opened) {
        return opened.failure();
    }
    return ReadContent(handle);
}

Result<ProfileReading> ReadProfile(const std::string& windowsPath, std::string* shownPath) {
    for (int attempt = 0;; ++attempt) {
        ProfileReading reading;
        reading.handle.windowsPath = windowsPath;
        Status step = OpenFolder(reading.handle);
        if (shownPath != nullptr) {
            *shownPath = step ? reading.handle.shownPath()
                         : step.failure().kind == Failure::Kind::FolderMissing
                             ? step.failure().path
                             : posix::JoinPath(posix::PathOfDescriptor(AT_FDCWD),
                                               MapWindowsPath(windowsPath));
        }
        if (step) {
            Result<std::string> content = ReadInFolder(reading.handle);
            if (content) {
                reading.content = std::move(*content);
                return reading;
            }
            step = content.failure();
        }
        const int error = step.failure().error;
        if ((error == ESTALE || error == ELOOP) && attempt < ReadLooks) {
            continue; // replaced on its server, or a link put in its place: look again
        }
        return step.failure();
    }
}

} // namespace platform
