// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/FileTrust.h"
#include "core/profile/ProfileLimits.h"
#include "core/profile/Recovered.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Profile (INI) files on disk, one entry at a time, as the Windows profile functions handle
// them; the text itself is read and edited by ProfileText.h. A file that starts with a UTF-16
// byte-order mark is read and written as UTF-16, in its own byte order, while texts given and
// returned here stay code page 1252 (see ProfileEncoding.h).
//
// These are the functions the rest of the launcher calls; errno is set here, and only here, from
// the failure the steps underneath hand up (Failure.h).
namespace platform {

// Counterparts of GetPrivateProfileStringA and WritePrivateProfileStringA for one entry.
// fileName is a Windows path (see WalkPath). Texts end at their terminating zero. Neither
// function throws: when memory runs out they fail with ENOMEM.

// Copies the value (or defaultValue, "" when null, if there is none) into buffer, cut to
// size - 1 characters and followed by a zero; returns the number of characters copied. A null
// section or key also gives the default: listing names is not supported. A file that cannot be
// read (missing, not a regular file, larger than MaxProfileFileSize) gives the default, with
// errno telling why.
// Every call reads the file afresh.
std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size, const char* fileName) noexcept;

// A profile file read whole, for callers that make several reads and must see one version of the
// file throughout, however another program changes it meanwhile.
struct ProfileSnapshot {
    std::optional<std::string> content; // nothing when the file could not be read
    std::optional<Failure> failure;     // why it could not
    // Who besides the user and root could have changed the very file that was read (see
    // FileExposure); judged on the folders and the descriptor that read it.
    std::optional<Exposure> exposure;
    // Where an interrupted rewrite had left the file with old and new bytes mixed, what was done
    // about it before it was read.
    std::vector<Recovered> recovered;
};
ProfileSnapshot ReadProfileSnapshot(const char* fileName) noexcept;

// The whole file as it is now; std::nullopt, with errno set, when it cannot be read (see above;
// ENOMEM when memory runs out).
std::optional<std::string> ReadProfileFile(const char* fileName) noexcept;

// GetPrivateProfileStringA's reading of an entry, from content read before; a null content
// stands for a file that could not be read and gives the default.
std::size_t GetProfileStringFromContent(const std::string* content, const char* section,
                                        const char* key, const char* defaultValue, char* buffer,
                                        std::size_t size) noexcept;

class ProfileFileIndex;

// GetProfileStringFromContent for a run of reads of one content (the fifteen of a load), which
// is indexed once, when this is made, rather than searched whole by each read. The content must
// outlive the reader and stay as it is; nothing is kept once the reader is gone.
class ProfileContentReader {
public:
    explicit ProfileContentReader(const std::string* content) noexcept;
    ~ProfileContentReader();
    ProfileContentReader(const ProfileContentReader&) = delete;
    ProfileContentReader& operator=(const ProfileContentReader&) = delete;

    // What GetProfileStringFromContent(content, ...) gives.
    std::size_t get(const char* section, const char* key, const char* defaultValue, char* buffer,
                    std::size_t size) noexcept;

private:
    const std::string* content_;
    std::unique_ptr<ProfileFileIndex> index_; // none when memory ran out: each read searches
};

// How the file a Windows path names stands, for what a person is told before anything is read
// from it: its absolute path (or where it would be made), and why it cannot be read, without
// reading it (nothing when it can).
struct ProfileFileState {
    std::string path;
    std::optional<Failure> unreadable;
};
ProfileFileState CheckProfileFile(const char* fileName) noexcept;

// Sets one entry, creating the file (not its folder) when needed; when it is a symbolic link the
// link stays and its target is written.
// Writers of the same file in any number of processes, on this machine or (where the file system
// carries locks) on others, take turns: each save reads, edits and saves the file while holding
// an exclusive lock on its folder and one on the file (see ProfileLock.h), which the system
// releases when the writer ends in any way; a save that cannot have them within 5 seconds fails
// with EWOULDBLOCK. Where the file system has no locks, saves go on without them.
// The file is replaced atomically, so it is never left half written, when the new file can be
// the same as the old one in every way: owner, group, mode, ACL, extended attributes, and no
// second link. Otherwise, and where the folder does not allow the replace but the file itself is
// writable, and on SMB shares, it is rewritten in place, keeping all of that, behind a flushed
// copy of its old content that the next save puts back if the rewrite was cut off (ProfileSave.h,
// InPlaceRewrite.h). A new file is made readable and writable by its owner only until it has its
// owner, its mode and its content.
// Returns true when the entry holds Value afterwards (an unchanged value leaves the file
// untouched). Returns false, with errno set to the cause, when nothing could be written: a
// missing folder (ENOENT), a read-only file (EACCES: no write permission bit, or not writable by
// the caller, root included), a lock held by another program (EWOULDBLOCK), a file that keeps
// being replaced on its server (ESTALE), a file or result larger than MaxProfileFileSize (EFBIG),
// a key that is not storable or a null argument (EINVAL), or any failure of the system
// underneath.
// Within a ProfileWriteSession of this thread, the write is only planned, and true means that
// it was: the session saves it.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept;

// A run of writes that belong together (the window's Launch makes 14) saved as one: from the
// first write on this thread until commit(), the writers' locks of the file are held, each write
// plans its edit on the text the writes before it left, and commit() writes the result once, as
// the writes one after the other would have left the file. Another program holding a lock costs
// one wait of at most 5 seconds in all, and no other writer's save comes between the writes. A
// session that ends without commit() writes nothing. Writes to another file go through at once.
// Sessions on one thread nest; the outermost one saves.
class ProfileWriteSession {
public:
    // whileWaiting, when given, is called whenever the session's save waits (for a lock another
    // program holds, for instance): a window keeps answering with it.
    explicit ProfileWriteSession(std::function<void()> whileWaiting = {}) noexcept;
    ~ProfileWriteSession();
    ProfileWriteSession(const ProfileWriteSession&) = delete;
    ProfileWriteSession& operator=(const ProfileWriteSession&) = delete;

    // Saves what the session's writes set: true when every entry holds its value afterwards;
    // false, with errno set, when nothing was written (the first failure of a write or of the
    // save, which failure() then gives). Once; an inner session's commit() saves nothing and
    // returns true.
    bool commit() noexcept;
    const std::optional<Failure>& failure() const { return failure_; }
    // What putting back an interrupted rewrite did on the way.
    const std::vector<Recovered>& recovered() const { return recovered_; }

private:
    bool outermost_;
    std::optional<Failure> failure_;
    std::vector<Recovered> recovered_;
};

} // namespace platform
