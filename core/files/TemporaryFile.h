// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/Posix.h"

#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

// The new file that takes a profile file's place: made in the file's folder, readable and
// writable by its owner only until it is ready, and given the file's name only once it is
// written.
//
// Where the file system allows, it has no name at all until then (O_TMPFILE), so a writer killed
// at any moment leaves nothing behind; it gets a name of its own only for the moment between
// linking it and renaming it over the file. Elsewhere it is named ".NAME.launcher-" and six
// letters or digits from the start: recognisable as the launcher's, so that the ones writers
// killed mid-write left behind can be removed (see RemoveLeftoverTemporaryFiles), and unlike the
// names other programs give theirs (".NAME." and six characters is rsync's, for one).
//
//   created (0600, maybe unnamed) --given owner, mode, content--> ready --install--> the file
//          \____________________________ destroyed: its own name, if any, removed ____/
namespace platform {

class TemporaryFile {
public:
    // Makes it in `folder` (open for reading) beside the file called `name`.
    static Result<TemporaryFile> Create(int folder, const std::string& name);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    int fd() const { return fd_.get(); }
    // Its own name, or "" while it has none.
    const std::string& ownName() const { return ownName_; }

    // Closes the descriptor it was written through, with its result (some file systems report a
    // failed write only then), and holds the file through a second one of its own, which fd()
    // gives afterwards. That one is for reading and writing (for reading only where the file's
    // mode lets its owner only read it), never reached through a link, and checked to be the file
    // written: in a folder others may write, they could have put another file in the place of one
    // with a name. Failures: System (EBUSY when the name leads to another file, ELOOP when it is a
    // link).
    Status closeWritten();

    // Gives it the name `target`: over the file there when `replacing`, else only while the name
    // is free (EEXIST when it is taken). An unnamed file is flushed once linked, before any
    // rename, so that the name never comes back after a power cut without the content written:
    // one that replaces a file needs no flush before (its temporary name is all a cut can leave),
    // one that takes a free name is flushed before too, as its first name is the file's.
    // Failures: System, with the errno of the step that failed.
    Status install(const std::string& target, bool replacing);

    // The descriptor, handed over once the file is installed.
    posix::Descriptor release() { return std::move(fd_); }

private:
    TemporaryFile(int folder, posix::Descriptor fd, std::string prefix, std::string ownName);
    Status nameIt();       // an unnamed file gets a name of its own
    Status checkOwnName(); // its own name still leads to it
    // An unnamed file is flushed once it has a name: btrfs logs no inode without a link, so a
    // flush before it had one would not keep the name from coming back with no content.
    Status flushNamed();
    void removeOwnName();

    int folder_;
    posix::Descriptor fd_;
    std::string prefix_;  // ".NAME.launcher-"
    std::string ownName_; // "" while unnamed, or once renamed
};

// Whether a folder's entry is named as a temporary file beside the file called `name`.
bool IsTemporaryFileOf(std::string_view entry, const std::string& name);

// The folder's entries named as temporary files beside the file called `name`, for
// RemoveLeftoverTemporaryFiles (the look for an interrupted rewrite's copies gives them too).
std::vector<std::string> TemporaryFilesBeside(int folder, const std::string& name);

// Removes the temporary files of writers killed mid-write: those of `names` that are regular
// files, last written LeftoverAge or longer before `now`, or of any age when `anyAge`: the caller
// holds the folder's lock on a file system where every writer takes it (OnLocalDisk), so none is
// at work. `now` is the modification time of a file just made in the folder, the file system's
// own clock, which on a network file system may differ from this machine's. A younger one may be
// another writer's, still at work, on file systems where no lock crosses machines. `own` is the
// caller's own temporary file, which stays.
void RemoveLeftoverTemporaryFiles(int folder, const std::vector<std::string>& names,
                                  const struct timespec& now, bool anyAge, const std::string& own);

// Makes a new file in folder, named `prefix` and six random letters or digits, open for reading
// and writing, with `mode` (subject to the umask, as any new file's is). Its name in `createdName`.
Result<posix::Descriptor> CreateUniquelyNamed(int folder, const std::string& prefix, mode_t mode,
                                              std::string& createdName);

// Whether entry is a name CreateUniquelyNamed gives with `prefix`.
bool IsUniquelyNamed(std::string_view entry, std::string_view prefix);

// The errors with which a folder refuses a new file: no write permission, a read-only mount, or
// an immutable folder.
bool FolderTakesNoNewFile(int error);

} // namespace platform
