// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Profile (INI) files on disk, one entry at a time, as the Windows profile functions handle
// them; the text itself is read and edited by ProfileText.h. A file that starts with a UTF-16
// byte-order mark is read and written as UTF-16, in its own byte order, while texts given and
// returned here stay code page 1252 (see ProfileEncoding.h).
namespace platform {

// A profile file larger than this is treated as unreadable: reads give the default and writes
// fail with EFBIG, so that a runaway or hostile file can neither exhaust memory nor freeze the
// caller. Settings files are a few kilobytes; this leaves room for files thousands of times
// larger.
inline constexpr std::uint64_t MaxProfileFileSize = std::uint64_t{64} << 20; // 64 MiB

// Counterparts of GetPrivateProfileStringA and WritePrivateProfileStringA for one entry.
// fileName is a Windows path (see MapWindowsPath). Texts end at their terminating zero.
// Neither function throws: when memory runs out they fail with ENOMEM.

// Copies the value (or defaultValue, "" when null, if there is none) into buffer, cut to
// size - 1 characters and followed by a zero; returns the number of characters copied. A null
// section or key also gives the default: listing names is not supported. A file that cannot be
// read (missing, not a regular file, larger than MaxProfileFileSize) gives the default, with
// errno telling why.
// Every call reads the file afresh.
std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size, const char* fileName) noexcept;

// The two halves of GetPrivateProfileStringA, for callers that make several reads and must see
// one version of the file throughout, however another program changes it meanwhile.
// ReadProfileFile gives the whole file as it is now; std::nullopt, with errno set, when it cannot
// be read (see above; ENOMEM when memory runs out). GetProfileStringFromContent then reads entries
// from that content exactly as GetPrivateProfileStringA reads them from the file; a null content
// stands for a file that could not be read and gives the default.
std::optional<std::string> ReadProfileFile(const char* fileName) noexcept;
// Whether the file could be read, without reading it: 0, or the errno ReadProfileFile would give
// while opening it.
int ProfileFileReadError(const char* fileName) noexcept;
std::size_t GetProfileStringFromContent(const std::string* content, const char* section,
                                        const char* key, const char* defaultValue, char* buffer,
                                        std::size_t size) noexcept;

// Sets one entry, creating the file (not its folder) when needed; when it is a symbolic link the
// link stays and its target is written.
// Writers of the same file in any number of processes, on this machine or (where the file system
// carries locks) on others, take turns: each write reads, edits and saves the file while holding
// an exclusive lock on its folder and one on the file, which the system releases when the writer
// ends in any way; a write that cannot have them within 5 seconds fails with EWOULDBLOCK. Where
// the file system has no locks, writes go on without them. While holding them, a writer removes
// the temporary files (".NAME.launcher-XXXXXX" beside the file) that writers killed mid-write left
// behind, once they are a few minutes old.
// The file is replaced atomically, so it is never left half written, when the new file can be
// the same as the old one in every way: owner, group, mode, ACL, extended attributes, and no
// second link. Otherwise, and where the folder does not allow the replace (no new file may be
// created in it or renamed over the file, or the file is a mount point) but the file itself is
// writable, it is rewritten in place, keeping all of that. Where the folder takes a new file, a
// whole copy of the old content ("NAME.launcher-backup-XXXXXX") is flushed beside it first and
// removed once the rewrite is flushed; a writer that dies in between leaves it there.
// On an SMB share the file is always rewritten in place so, as Windows saves it, through the one
// descriptor that holds the lock: the server enforces that lock against any other, and refuses a
// rename over an open file. On NFS the writer looks the name up afresh once it holds the lock, so
// it edits the version the server has, not one its client cached.
// A file that vanishes while it is saved (another machine replacing it) is waited for briefly; a
// file replaced on its server under the write (a stale handle, ESTALE) is locked and read afresh
// until the lock's deadline, and then the write fails with ESTALE. A new file never replaces one
// that is there.
// Returns true when the entry holds Value afterwards (an unchanged value leaves the file
// untouched). Returns false, with errno set to the cause, when nothing could be written: a
// missing folder (ENOENT), a read-only file (EACCES: no write permission bit, or not writable by
// the caller, root included), a file that keeps being replaced on its server (ESTALE), a file or
// result larger than MaxProfileFileSize (EFBIG), a key
// that is not storable or a null argument (EINVAL), or any failure of the system underneath.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept;

// Keeps the writers' locks of a settings file from the first write on this thread until the
// scope ends, for a run of writes that belong together (the window's save makes 14): another
// program holding a lock then costs one wait of at most 5 seconds in all, not one per entry, and
// no other writer's save comes between them. After a wait that ran out, the session's later
// writes fail at once with EWOULDBLOCK. Sessions on one thread nest; the outermost one counts.
class ProfileWriteSession {
public:
    ProfileWriteSession() noexcept;
    ~ProfileWriteSession();
    ProfileWriteSession(const ProfileWriteSession&) = delete;
    ProfileWriteSession& operator=(const ProfileWriteSession&) = delete;
};

} // namespace platform
