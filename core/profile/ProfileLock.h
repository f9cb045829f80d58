// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/Posix.h"

// The locks through which writers of one profile file take turns.
//
// Writers of one file take turns through two locks, taken in this order and held for the whole
// of a save (see ProfileWrite.cpp). Only those who may write the file can hold a lock a writer
// waits for: a reader, or a user who may only look at the folder, delays no save.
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
namespace platform {

struct ProfileHandle;
class Deadline;

// Where a lock stands.
enum class LockState {
    NotTaken,   // not taken (yet), or let go
    NoneToHave, // looked for, and none to be had: the file system has no locks, or (the writers'
                // lock) its lock file is missing, open to others, or not needed (see LockWriters)
    Held,
};

// A writer's locks on the file a handle holds, and what was found of the file it locked:
// changed only through these methods, by the lock (ProfileLock.cpp), the read (ConfirmNamed) and
// the save (SaveContent).
class WriterLocks {
public:
    // The writers' lock, on the lock file beside the file.
    LockState writers() const { return writers_; }
    int writersFile() const { return writersFile_.get(); } // -1 unless it is Held
    // The file's own lock, on the descriptor the handle holds.
    LockState file() const { return file_; }
    // Whether the locked file was found to be the one its name stands for, or made by this writer.
    bool confirmed() const { return confirmed_; }

    void holdWriters(posix::Descriptor lockFile) {
        writers_ = LockState::Held;
        writersFile_ = std::move(lockFile);
    }
    void noWritersLock() { writers_ = LockState::NoneToHave; }
    // The file was opened and its lock taken (`held`), or found to be none to be had.
    void lockedFile(bool held) { file_ = held ? LockState::Held : LockState::NoneToHave; }
    // The locked file is the one named: `named` is it, opened by its name, kept open while the
    // lock is held. On file systems that forward locks as one process's record locks (FUSE
    // ones), closing any descriptor of the file would let the lock go.
    void confirm(posix::Descriptor named) {
        named_ = std::move(named);
        confirmed_ = true;
    }
    // The file this writer made took the name, its lock taken before (`held`) or none to be had.
    void madeFile(bool held) {
        dropFile();
        lockedFile(held);
        confirmed_ = true;
    }
    // The file's lock goes (its descriptor is closed with it); the writers' lock stays.
    void dropFile() {
        named_.reset();
        file_ = LockState::NotTaken;
        confirmed_ = false;
    }

private:
    LockState writers_ = LockState::NotTaken;
    posix::Descriptor writersFile_;
    LockState file_ = LockState::NotTaken;
    posix::Descriptor named_;
    bool confirmed_ = false;
};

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
