// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Failure.h"
#include "platform/ProfileHandle.h"

#include <sys/stat.h>

// The locks through which writers of one profile file take turns.
//
// Writers of one file take turns through two locks, taken in this order and held for the whole
// of a save (its reading, planning and writing):
// - an exclusive flock on the folder that holds the file, opened read-only. It covers a file that
//   does not exist yet, and works where the folder is read-only and the file is rewritten in
//   place; it holds between the processes of one machine only, since network file systems keep
//   a flock on a folder local.
// - an open-file-description write lock (F_OFD_SETLK) on the file itself, opened for writing.
//   Network file systems carry it to the server, so it also holds between machines, and it
//   respects the record locks other programs take on the file. The file is replaced by rename,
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

// Lets go of the file and its lock; the folder's stays.
void DropFile(ProfileHandle& handle);

} // namespace platform
