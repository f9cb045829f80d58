// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Failure.h"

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

// A copy found beside the file.
struct FoundBackup {
    std::string name;
    uid_t owner = 0;
    struct timespec modified = {};
    // The old content, when the copy is whole and belongs to the file as it is now (the inode
    // `file` has); nothing when it is empty, broken or belongs to a file since replaced.
    std::optional<std::string> content;
};

// The copies beside the file called `name` in `folder` (open for reading), open as fileFd with
// the status `file`, oldest first. A copy that someone who may not write the file could have
// written is not one (FileTrust.h): it is neither read nor listed. Failures: System, when the
// folder cannot be listed.
Result<std::vector<FoundBackup>> FindBackups(int folder, const std::string& name, int fileFd,
                                             const struct stat& file);

// How a copy was retired.
enum class Retired {
    Removed,
    Emptied, // another's in a sticky folder: its owner's next save removes it
};

// Retires a copy: removes it, or empties it where it may not be removed, and flushes what
// changed. Failure: BackupInTheWay (neither is allowed), System.
Result<Retired> RetireBackup(int folder, const FoundBackup& backup);

} // namespace platform
