// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/profile/ProfileHandle.h"
#include "core/profile/Recovered.h"
#include "core/profile/RewriteBackup.h"
#include "core/profile/SaveOutcome.h"

#include <string>
#include <vector>

// Rewriting a profile file in place, as a Windows build saves it: the file keeps its inode, and
// with it its owner, permissions, links and attributes. Only the bytes from the first one that
// changes on are written, and when the rewrite fails, the old bytes are put back. While it runs,
// a reader may see old and new bytes mixed, so where the folder takes a new file, a flushed copy
// of the old content stays beside the file until the rewrite is flushed (RewriteBackup.h).
namespace platform {

enum class Backup { None, Beside };

// Rewrites the file the handle holds locked from `before` to `after`. Failures: Mixed (the
// rewrite failed and the old bytes could not be put back: the copy stays and is named), System.
Result<SaveOutcome> RewriteInPlace(ProfileHandle& handle, const std::string& before,
                                   const std::string& after, Backup backup);

// Under the writers' locks, with the file the handle holds read as `content`: puts the old
// content back from a copy that an interrupted rewrite left (the newest whole one), and retires
// every copy. `content` is then what the file holds. The look for copies ends at the deadline.
// Failures: BackupUntrusted (a whole copy that only its owner or root may put back: nothing is
// done), BackupInTheWay (a whole copy that may be neither removed nor emptied: what it holds
// would be put back again and again), System.
Result<std::vector<Recovered>> RecoverInterruptedRewrite(ProfileHandle& handle,
                                                         std::string& content,
                                                         const Deadline* deadline = nullptr);

} // namespace platform
