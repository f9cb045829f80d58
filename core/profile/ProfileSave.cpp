// SPDX-License-Identifier: MIT
#include "core/profile/ProfileSave.h"

#include "core/files/FileIdentity.h"
#include "core/files/TemporaryFile.h"
#include "core/profile/InPlaceRewrite.h"
#include "core/profile/ProfileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// How a save goes, step by step:
//
//   situation                                        what happens
//   no file yet                                      new file: written unnamed beside it,
//                                                    flushed, then given the name only if it is
//                                                    still free, and flushed again
//   the file lies on an SMB share                    rewritten in place behind a flushed copy,
//                                                    through the locked descriptor only: SMB
//                                                    enforces the lock against the writer's own
//                                                    other descriptors, and a rename over an open
//                                                    file fails there, after which the client
//                                                    removes the file
//   the folder takes no new file (EACCES, EROFS,     rewritten in place, without a copy beside it
//   EPERM when creating)
//   a new file could not be the same as the old one  rewritten in place behind a flushed copy of
//   (owner, group, mode, ACL, attributes, links)     its old content
//   the folder refuses the rename (EPERM: a sticky   the same
//   folder), or the file is a mount point (EBUSY,
//   EXDEV)
//   the file or the new one vanished (ENOENT), or    start over: read the file again and edit
//   the name was taken by a new file                 that
//   a handle went stale (ESTALE): the file was       start over, within the save's deadline;
//   replaced on its server                           never an in-place rewrite of it
//   anything else                                    replace: the new file is given the old one's
//                                                    owner, then its mode, then the content,
//                                                    flushed, locked, (when unnamed) given a name
//                                                    of its own and flushed again, renamed over
//                                                    the old one, and the folder flushed
//
// Whenever the process or the machine stops, the file then holds all of its old bytes or all of
// the new ones, or, during an in-place rewrite, the copy beside it holds the old ones (an unnamed
// new file's flushes: see TemporaryFile::install). The folder is flushed before a save counts as
// done: the engine is started right after Launch and must find what was saved, power cut or not.
namespace platform {

namespace {

using posix::Descriptor;
using posix::LockWholeFile;

// Whether the file is a mount point of its own (a bind mount of a file, for one), which no rename
// can replace.
bool IsMountPoint(int folder, const std::string& name) {
    struct statx file = {};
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

// The mode of a file the launcher makes: the umask's, and group-writable in a folder its group
// shares (group-writable and set-group-id, so that new files belong to the group), so that the
// group's other members can save after the first.
mode_t NewFileMode(int folder) {
    mode_t mode = CreationMode(0666);
    struct stat st;
    if (::fstat(folder, &st) == 0 && (st.st_mode & S_ISGID) != 0 && (st.st_mode & S_IWGRP) != 0) {
        mode |= S_IRGRP | S_IWGRP;
    }
    return mode;
}

// What a failed step of a replace comes to.
Result<Round> AfterFailedReplace(const Failure& failure, ProfileHandle& handle,
                                 const std::string& before, const SplicedText& after) {
    const int error = failure.error;
    const bool exists = handle.exists();
    if (error == ESTALE) {
        return Round::Stale;
    }
    if (error == ENOENT || (!exists && error == EEXIST)) {
        return Round::Missing; // a file came or went: read it, edit that
    }
    if (exists && FolderRefusesReplace(error, handle.folder.get(), handle.name)) {
        return RewriteInPlace(handle, before, after.whole());
    }
    return failure;
}

// Writes the new content piece by piece, from the old content and the edits' texts: it is never
// made whole in memory.
Status Write(int fd, const SplicedText& content, bool flush) {
    off_t at = 0;
    for (const std::string_view piece : content.pieces()) {
        if (!posix::WriteFullyAt(fd, piece, at)) {
            return LastSystemFailure();
        }
        at += static_cast<off_t>(piece.size());
    }
    if (flush && ::fsync(fd) != 0) {
        return LastSystemFailure();
    }
    return {};
}

} // namespace

Result<Round> SaveContent(ProfileHandle& handle, const std::string& before,
                          const SplicedText& after) {
    const bool exists = handle.exists();
    if (exists && handle.share == Share::Smb) {
        return RewriteInPlace(handle, before, after.whole());
    }
    const int folder = handle.folder.get();
    Result<TemporaryFile> temp = TemporaryFile::Create(folder, handle.name);
    if (!temp) {
        if (exists && FolderTakesNoNewFile(temp.failure().error)) {
            // Without a copy: none can be made.
            return RewriteInPlace(handle, before, after.whole());
        }
        return temp.failure();
    }
    struct stat created;
    if (::fstat(temp->fd(), &created) == 0) {
        if (!handle.temporaries) { // not listed yet, while the file was read
            handle.temporaries = TemporaryFilesBeside(folder, handle.name);
        }
        RemoveLeftoverTemporaryFiles(
            folder, *handle.temporaries, created.st_mtim,
            handle.locks.writers() == LockState::Held && OnLocalDisk(folder), temp->ownName());
    }

    // Owner and group, then mode, ACL and attributes, then the content.
    if (exists) {
        const Result<Sameness> sameness = GiveIdentity(handle.name, handle.file.get(),
                                                       handle.status, temp->ownName(), temp->fd());
        if (!sameness) {
            return AfterFailedReplace(sameness.failure(), handle, before, after);
        }
        if (*sameness == Sameness::Different) {
            return RewriteInPlace(handle, before, after.whole());
        }
    } else if (::fchmod(temp->fd(), NewFileMode(folder)) != 0) {
        return LastSystemFailure();
    }
    // An unnamed file that replaces the settings file is flushed once it has its temporary name
    // (install): btrfs logs no inode without a link, so a flush before would be work lost, and
    // the settings file's name is only given after that flush. Any other file is flushed now,
    // before it takes a name.
    const bool flushedWhenNamed = exists && temp->ownName().empty();
    if (Status written = Write(temp->fd(), after, !flushedWhenNamed); !written) {
        return AfterFailedReplace(written.failure(), handle, before, after);
    }
    // Held through a second descriptor once the first is closed and its result checked; locked
    // before the rename, so that the lock goes with the file. A file that is not the one written
    // never gets the profile file's name.
    if (Status closed = temp->closeWritten(); !closed) {
        return AfterFailedReplace(closed.failure(), handle, before, after);
    }
    const bool locked = LockWholeFile(temp->fd()) == 0;
    if (Status installed = temp->install(handle.name, exists); !installed) {
        return AfterFailedReplace(installed.failure(), handle, before, after);
    }
    DropFile(handle);
    handle.file = temp->release();
    handle.locks.madeFile(locked);
    ::fstat(handle.file.get(), &handle.status);
    if (::fsync(folder) != 0) {
        // The file has its name; what the folder holds may not have reached the disk.
        return MakeFailure(Failure::Kind::NotFlushed, errno, handle.shownPath());
    }
    return Round::Done;
}

} // namespace platform
