// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Posix.h"

#include <chrono>
#include <string>

#include <sys/stat.h>

// The locks through which writers of one profile file take turns, and the write session that
// keeps them for a run of writes (see ProfileWriteSession in ProfileFile.h).
namespace platform {

// The errors with which a file system says it has no locks.
bool NoLocksHere(int error);

// Locks a descriptor's whole file for writing with an open-file-description lock, without
// waiting: 0, or the errno.
int LockWholeFile(int fd);

// Whether a and b are the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// What a write, or a session of writes, holds of one profile file.
//
// Writers of one file take turns through two locks, taken in this order and held for one read,
// edit and save (or, within a ProfileWriteSession, for all of its writes):
// - an exclusive flock on the folder that holds the file, opened read-only. It covers a file that
//   does not exist yet, and works where the folder is read-only and the file is rewritten in
//   place; it holds between the processes of one machine only, since network file systems keep
//   a flock on a folder local.
// - an open-file-description write lock (F_OFD_SETLK) on the file itself, opened for writing.
//   Network file systems carry it to the server, so it also holds between machines, and it
//   respects the record locks other programs take on the file. The file is replaced by rename,
//   so once the lock is held the path must still name the locked file; when it names another one
//   (replaced meanwhile) that one is locked in turn. A file that replaces the profile file is
//   locked before its rename, so the lock goes with it.
// The system drops both locks when their holder ends in any way, SIGKILL included. Where a file
// system offers no lock, the write goes on without it. Readers take no lock: they see the old
// file or the new one.
// A writer holds the locks for milliseconds. Whatever holds them longer (a stuck process, another
// program) makes the write fail with EWOULDBLOCK once LockPatience has passed since the first
// wait of the write or session, rather than freeze the caller.
class ProfileLocks {
public:
    static constexpr std::chrono::milliseconds LockPatience{5000};
    using Clock = std::chrono::steady_clock;

    // For the file a Windows path names (see LocateProfileFile).
    explicit ProfileLocks(std::string windowsPath);

    const std::string& windowsPath() const { return windowsPath_; }
    const std::string& name() const { return name_; }
    int folder() const { return folder_.get(); }
    // The profile file, open for reading and writing and locked; -1 when it does not exist.
    int file() const { return file_.get(); }
    // Whether the file existed at some time during this write or session.
    bool fileSeen() const { return fileSeen_; }
    // Whether a wait of this write or session ran out: its later writes fail at once.
    bool timedOut() const { return timedOut_; }
    bool pastDeadline() const { return Clock::now() >= deadline_; }
    // Whether the folder lies on an SMB share, where files are saved as Windows saves them: in
    // place, through the one descriptor that holds the lock.
    bool onSmbShare() const { return share_ == Share::Smb; }

    // Takes the locks, or checks that the ones held are still on the profile file. Afterwards
    // file() is the profile file, or -1 when there is none. False with errno set otherwise: the
    // folder or the file cannot be opened (EACCES for a file that may not be written, or a link
    // on the way that is not followed), the file's name is a link to nothing (ENOENT: no file is
    // made through a link), or another holder kept a lock until the deadline (EWOULDBLOCK).
    bool lock();

    // Whether the file the name stands for now is the locked one, judged by its content, which
    // the locked descriptor read as `content`. Some file systems (FUSE ones answering by path,
    // for one) give the status of whatever file the name stands for now even for a descriptor of
    // a file replaced meanwhile; only the content tells them apart. Checked once per lock.
    bool confirmNamedFile(const std::string& content);

    // Lets go of the profile file and its lock (the folder's stays).
    void dropFile();

    // Takes fd, a new profile file this writer made, in place of the one held: with its lock when
    // `locked`, else only as the file seen.
    void adoptNewFile(posix::Descriptor fd, bool locked);

private:
    enum class Share { Local, Nfs, Smb };

    bool lockFolder();
    void refreshFolderEntries() const;

    std::string windowsPath_;
    std::string name_;
    Clock::time_point deadline_;
    posix::Descriptor folder_; // flocked
    posix::Descriptor file_;
    // The file once more, opened by its name after file_ was locked, and found to hold the same
    // content. Kept open for as long as the lock is held: on file systems that forward locks as
    // one process's record locks (FUSE ones), closing any descriptor of the file would let the
    // lock go.
    posix::Descriptor named_;
    bool confirmed_ = false; // file_ was found to be the named file, or made by this writer
    bool timedOut_ = false;
    Share share_ = Share::Local;
    bool fileSeen_ = false;
};

// The locks of the write session open on this thread for the file a Windows path names, made
// when needed; null when no session is open, and the write takes locks of its own.
ProfileLocks* SessionLocks(const std::string& windowsPath);

} // namespace platform
