// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/profile/ProfileHandle.h"

#include <sys/stat.h>

// The locks through which writers of one profile file take turns.
//
// Writers of one file take turns through two locks, taken in this order and held for the whole
// of a save (its reading, planning and writing). Only those who may write the file can hold a
// lock a writer waits for: a reader, or a user who may only look at the folder, delays no save.
// - a write lock (F_OFD_SETLK) on the writers' lock file beside the settings file
//   (engine.ini.launcher-lock), which the first writer makes, readable and writable by exactly
//   the classes (owner, group, others) that may write the settings file. A write lock needs the
//   file open for writing, and only writers can open it at all, so no reader can hold a lock in
//   its way. It covers a file that does not exist yet, and, never replaced, holds between
//   machines on network file systems, which carry it to the server. A lock file that others could
//   open (an ACL, a class that may not write the settings file, another link) is not used, nor is
//   one a folder that takes no new file cannot have: the file's own lock is then all there is,
//   and waits for whatever lock is in its way, as every writer does.
// - an open-file-description write lock on the file itself, opened for writing. It respects the
//   write locks other programs take on the file; a read lock, which anyone who may read the file
//   can take, is not waited for once the writers' lock is held. The file is replaced by rename,
//   so once the lock is held the name must still stand for the locked file; when it stands for
//   another one (replaced meanwhile) that one is locked in turn. A file that replaces the profile
//   file is locked before its rename, so the lock goes with it.
// The system drops both locks when their holder ends in any way, SIGKILL included. Where a file
// system offers no lock, the save goes on without it.
// A writer holds the locks for milliseconds. Whatever holds them longer (a stuck process, another
// program) makes the save fail with LockHeld once its deadline has passed, rather than freeze the
// caller.
namespace platform {

// The errors with which a file system says it has no locks.
bool NoLocksHere(int error);

// Locks a descriptor's whole file for writing with an open-file-description lock, without
// waiting: 0, or the errno.
int LockWholeFile(int fd);

// Whether a and b are the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// Takes the writers' locks of the file handle.windowsPath names, or checks that the ones held are
// still on the file the name stands for. Afterwards handle.file is that file, open for reading
// and writing and locked, or -1 when there is none: the folder's lock covers its creation. Every
// wait and every look again ends at the deadline. Failures: those of OpenFolder; LockHeld (a
// holder kept a lock until the deadline); KeptReplaced (the name stood for another file each time
// it was locked, until the deadline); ReadOnly (the file may not be opened for writing);
// DanglingLink; NotAFile; System.
Status LockForWriting(ProfileHandle& handle, const Deadline& deadline);

// Lets go of the file and its lock; the writers' lock stays.
void DropFile(ProfileHandle& handle);

// Lets go of both locks at the end of a save, and closes every descriptor of the handle. Where it
// held the file's lock on NFS, this process's next save on NFS leaves the lock to others for a
// moment before taking it (see GiveWayTime in ProfileLock.cpp).
void LetGo(ProfileHandle& handle);

} // namespace platform
