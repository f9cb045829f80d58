// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/Posix.h"
#include "core/profile/ProfileHandle.h"
#include "core/profile/Recovered.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// Rewriting a profile file in place, as a Windows build saves it, and the copy of its old content
// kept beside it meanwhile. The file keeps its inode, and with it its owner, permissions, links
// and attributes. Only the bytes from the first one that changes on are written, and when the
// rewrite fails, the old bytes are put back. While it runs, a reader may see old and new bytes
// mixed, so where the folder takes a new file, a flushed copy of the old content stays beside the
// file until the rewrite is flushed, so that whenever a writer stops one whole version is left.
//
// The copy is named "NAME.launcher-backup-" and six letters or digits. Its first line says which
// file it belongs to (the file's inode) and how long the copy is; the old content follows, byte
// for byte:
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

// Rewrites the file the handle holds locked from `before` to `after`, behind a copy of `before`
// where the folder takes one. Failures: Mixed (the rewrite failed and the old bytes could not be
// put back: the copy stays and is named), System.
Result<Round> RewriteInPlace(ProfileHandle& handle, const std::string& before,
                             const std::string& after);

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

// The copies beside the file called `name` in `folder` (open for reading), open as fileFd with
// the status `file`, oldest first. No copy is read beyond its first line. A copy is a regular
// file of one link, not the file itself, no larger than the file may be (with the first line),
// and without holes; a whole one lets every writer of the file empty it, as a save makes it.
// Anything else by the name is not one: it is neither read, nor put back, nor retired. Nor is a
// copy that someone who may not write the file could have written (FileTrust.h), unless it is
// whole, only its owner is in doubt, and whoever gave it its group held the file's (see
// InPlaceRewrite.cpp): such a copy is listed, not trusted. The look considers the first
// MaxEntriesLooked entries of the folder, and ends at the deadline, when given. The same listing
// gives, in `temporaries` when given, the names of every temporary file beside the file
// (IsTemporaryFileOf). Failures: System, when the folder cannot be listed; ETIMEDOUT at the
// deadline.
Result<std::vector<FoundBackup>> FindBackups(int folder, const std::string& name, int fileFd,
                                             const struct stat& file,
                                             const Deadline* deadline = nullptr,
                                             std::vector<std::string>* temporaries = nullptr);

// Where a whole copy among those found in `folder` is not trusted, the failure it makes:
// BackupUntrusted, naming it.
std::optional<Failure> UntrustedBackup(int folder, const std::vector<FoundBackup>& found);

// The newest whole copy among those found, which holds the version before the last rewrite that
// was cut off; null when there is none.
const FoundBackup* NewestWhole(const std::vector<FoundBackup>& found);

// The old content a whole copy holds, read through its descriptor. Failure: System (EIO when it
// is no longer as long as its first line says).
Result<std::string> ReadBackup(const FoundBackup& backup);

// Under the writers' locks, with the file the handle holds read as `content`: puts the old
// content back from a copy that an interrupted rewrite left (the newest whole one), and retires
// every copy. `content` is then what the file holds. The look for copies ends at the deadline,
// and leaves the temporary files it found in handle.temporaries. Failures: BackupUntrusted (a
// whole copy that only its owner or root may put back: nothing is done), BackupInTheWay (a whole
// copy that may be neither removed nor emptied: what it holds would be put back again and again),
// System.
Result<std::vector<Recovered>> RecoverInterruptedRewrite(ProfileHandle& handle,
                                                         std::string& content,
                                                         const Deadline* deadline = nullptr);

} // namespace platform
