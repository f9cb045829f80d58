// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Profile (INI) files on disk, one entry at a time, as the Windows profile functions handle
// them; the text itself is read and edited by ProfileText.h.
namespace platform {

// A profile file larger than this is treated as unreadable: reads give the default and writes
// fail with EFBIG, so that a runaway or hostile file can neither exhaust memory nor freeze the
// caller. Settings files are a few kilobytes; this leaves room for files thousands of times
// larger, and for the 25 MB files the benchmarks use.
inline constexpr std::uint64_t MaxProfileFileSize = std::uint64_t{64} << 20; // 64 MiB

// Counterparts of GetPrivateProfileStringA and WritePrivateProfileStringA for one entry.
// fileName is a Windows path (see MapWindowsPath). Texts end at their terminating zero.
// Neither function throws: when memory runs out they fail with ENOMEM.

// Copies the value (or defaultValue, "" when null, if there is none) into buffer, cut to
// size - 1 characters and followed by a zero; returns the number of characters copied. A null
// section or key also gives the default: listing names is not supported. A file that cannot be
// read (missing, not a regular file, larger than MaxProfileFileSize) gives the default, with
// errno telling why.
// The file read last stays parsed in memory and is used again for as long as its device, inode,
// size and time stamps stay the same, so that many reads of one file cost about one read and one
// parse. A write through WritePrivateProfileStringA drops it.
std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size, const char* fileName) noexcept;

// Sets one entry, creating the file (not its folder) when needed; its permission bits are kept,
// and when it is a symbolic link the link stays and its target is written.
// Writers of the same file in any number of processes take turns: each write reads, edits and
// replaces the file while holding an exclusive lock on its folder, which the system releases
// when the writer ends in any way; a write that cannot have the lock within 5 seconds fails
// with EWOULDBLOCK. While holding it, a writer removes the temporary files
// (".NAME.launcher-XXXXXX" beside the file) that writers killed mid-write left behind.
// The file is replaced atomically, so it is never left half written. Only when the folder does
// not allow that (no new file may be created in it, or the file is a mount point) but the file
// itself is writable, it is rewritten in place instead.
// Returns true when the entry holds Value afterwards (an unchanged value leaves the file
// untouched). Returns false, with errno set to the cause, when nothing could be written: a
// missing folder (ENOENT), a read-only file (EACCES: no write permission bit, or not writable by
// the caller, root included), a file or result larger than MaxProfileFileSize (EFBIG), a key
// that is not storable or a null argument (EINVAL), or any failure of the system underneath.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept;

} // namespace platform
