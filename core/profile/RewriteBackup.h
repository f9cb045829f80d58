// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/Posix.h"
#include "core/profile/ProfileHandle.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// The copy of a profile file's old content kept beside it while the file is rewritten in place,
// "NAME.launcher-backup-" and six letters or digits, so that whenever a writer stops one whole
// version is left. Its first line says which file it belongs to (the file's inode) and how long
// the copy is; the old content follows, byte for byte:
//
//   ; Settings file backup: inode 1234567, 1022 bytes. The file as it was follows this line.
//
//   made (0600) -> given the file's mode -> written and flushed, file and folder
//     -> [the file is rewritten in place and flushed] -> removed, and the folder flushed
//
// A copy that is still there, whole, and names the file as it is now, is the trace of a rewrite
// that was cut off: the next save, or the next start that may write the file, puts the old
// content back, and then retires the copy. A copy is retired by removing it, or, where that is
// not allowed (another player's in a sticky folder), by emptying it, which marks it done; an
// empty or broken copy is a leftover that whoever may remove it removes.
namespace platform {

class RewriteBackup {
public:
    // Writes and flushes the copy of `content`, the file's content, beside the file called
    // `name` in `folder`, whose status is `file`. Failures: System, with the errno of the step
    // that failed; nothing is left behind.
    static Result<RewriteBackup> Write(int folder, const std::string& name, const struct stat& file,
                                       const std::string& content);

    RewriteBackup(RewriteBackup&& other) noexcept;
    RewriteBackup& operator=(RewriteBackup&&) = delete;
    RewriteBackup(const RewriteBackup&) = delete;
    RewriteBackup& operator=(const RewriteBackup&) = delete;
    ~RewriteBackup() = default; // a copy is never removed by accident: only remove() does

    const std::string& name() const { return name_; }

    // Removes the copy and flushes the folder, so that it does not come back after a power cut.
    Status remove();

private:
    RewriteBackup(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}

    int folder_;
    std::string name_;
};

// A copy found beside the file, opened once: it was judged on its descriptor, and is read and
// emptied through it, never by its name again.
struct FoundBackup {
    std::string name;
    uid_t owner = 0;
    struct timespec modified = {};
    posix::Descriptor fd; // open for reading, and for writing where `writable`
    bool writable = false;
    std::size_t oldFrom = 0; // where the old content starts, after the first line
    std::size_t oldSize = 0;
    // Its first line names the file as it is now (its inode) and the length of what follows,
    // and it is made as a save makes a copy (see FindBackups): the trace of a rewrite cut off.
    bool whole = false;
    // Whoever could have written it may write the file too (FileTrust.h). A whole copy that is
    // not trusted is the trace of a cut-off rewrite all the same (see FindBackups), which only
    // its owner or root may put right.
    bool trusted = true;
};

// How many entries of the folder the look for copies considers: the launcher leaves one copy
// per save it was cut off in, and none when it ends.
inline constexpr std::size_t MaxEntriesLooked = 4096;

// The copies beside the file called `name` in `folder` (open for reading), open as fileFd with
// the status `file`, oldest first. No copy is read beyond its first line. A copy is a regular
// file of one link, not the file itself, no larger than the file may be (with the first line),
// and without holes. A whole one must let every writer of the file empty it (its group and
// others may write it wherever they may write the file, unless it is the file owner's), as a
// save makes it. Anything else by the name is not one: it is neither read, nor put back, nor
// retired. A copy that someone who may not write the file could have written (FileTrust.h) is
// not one either, unless it is whole, only its owner is in doubt (whoever else may write it may
// write the file), and whoever gave it its group held the file's group: its group is the file's,
// which may write the file, and the folder does not give that group to the files that anyone may
// make in it. Such a copy is listed, not trusted. The look considers the
// first MaxEntriesLooked entries of the folder, and ends at the deadline, when given. Failures:
// System, when the folder cannot be listed; ETIMEDOUT at the deadline.
Result<std::vector<FoundBackup>> FindBackups(int folder, const std::string& name, int fileFd,
                                             const struct stat& file,
                                             const Deadline* deadline = nullptr);

// The old content a whole copy holds, read through its descriptor. Failure: System (EIO when it
// is no longer as long as its first line says).
Result<std::string> ReadBackup(const FoundBackup& backup);

// How a copy was retired.
enum class Retired {
    Removed,
    Emptied, // another's in a sticky folder: its owner's next save removes it
};

// Retires a copy: removes its name when that still stands for the copy that was judged, or
// empties it through its descriptor where its name may not be removed, and flushes what changed.
// Failure: BackupInTheWay (neither is allowed), System.
Result<Retired> RetireBackup(int folder, const FoundBackup& backup);

} // namespace platform
