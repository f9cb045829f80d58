// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/files/FileTrust.h"
#include "core/profile/ProfileLimits.h"
#include "core/profile/ProfileWrite.h"
#include "core/profile/Recovered.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Profile (INI) files on disk, one entry at a time, as the Windows profile functions handle
// them; the text itself is read and edited by ProfileText.h, in the file's encoding while texts
// given and returned here stay code page 1252 (see ProfileEncoding.h).
//
// The one-shot Windows-style functions set errno, here and only here, from the failure the steps
// underneath hand up (Failure.h); the snapshot and the session hand failures up as values.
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
// file throughout, however another program changes it meanwhile. One walk finds, judges and reads
// the file; what it learned comes with the content.
struct ProfileSnapshot {
    std::optional<std::string> content; // nothing when the file could not be read
    std::optional<Failure> failure;     // why it could not
    std::string path; // the file's absolute path as the walk found it, or where it would be
    // Who besides the user and root could have changed the very file that was read, judged on the
    // folders and the descriptor that read it (see FileExposure); nothing when nobody could, or
    // when nothing was read.
    std::optional<Exposure> exposure;
    // Where an interrupted rewrite had left the file with old and new bytes mixed, what was done
    // about it before it was read.
    std::vector<Recovered> recovered;
};
ProfileSnapshot ReadProfileSnapshot(const char* fileName) noexcept;

// Sets one entry, creating the file (not its folder) when needed; when it is a symbolic link the
// link stays and its target is written. It is one save of one entry (see ProfileWrite.cpp).
// Returns true when the entry holds Value afterwards (an unchanged value leaves the file
// untouched). Returns false, with errno set to the cause, when nothing could be written: a
// missing folder (ENOENT), a read-only file (EACCES: no write permission bit, or not writable by
// the caller, root included), a lock held by another program (EWOULDBLOCK), a file that keeps
// being replaced on its server (ESTALE), a file or result larger than MaxProfileFileSize (EFBIG),
// a key that is not storable or a null argument (EINVAL), or any failure of the system
// underneath.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept;

// A run of writes to one file that belong together (the window's Launch makes 14) saved as one,
// as WritePrivateProfileStringA one after the other would have left the file: one PendingSave
// (ProfileWrite.h), whose failures are handed up as values. A session that ends without commit()
// writes nothing.
class ProfileWriteSession {
public:
    explicit ProfileWriteSession(const char* fileName,
                                 std::function<void()> whileWaiting = {}) noexcept;
    ~ProfileWriteSession() = default; // closing the descriptors lets the locks go
    ProfileWriteSession(const ProfileWriteSession&) = delete;
    ProfileWriteSession& operator=(const ProfileWriteSession&) = delete;

    // PendingSave::set, which also fails as WritePrivateProfileStringA would (a key that is not
    // storable or a null text: EINVAL).
    Status set(const char* section, const char* key, const char* value) noexcept;
    Status commit() noexcept;
    const std::vector<Recovered>& recovered() const;
    // PendingSave::found(), once committed: where the save did not find the file, its path as
    // named, and the verdict of a file not found.
    const PendingSave::Found& found() const { return found_; }

private:
    std::string fileName_;
    std::unique_ptr<PendingSave> save_; // none when memory ran out
    PendingSave::Found found_;
    std::optional<Failure> failed_;      // sticky: the session cannot go on
    std::optional<Failure> entryFailed_; // an entry was refused: nothing is saved
};

} // namespace platform
