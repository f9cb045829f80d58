#pragma once

#include <cstddef>

// Profile (INI) files on disk, one entry at a time, as the Windows profile functions handle
// them; the text itself is read and edited by ProfileText.h.
namespace platform {

// Counterparts of GetPrivateProfileStringA and WritePrivateProfileStringA for one entry.
// fileName is a Windows path (see MapWindowsPath). Texts end at their terminating zero.

// Copies the value (or defaultValue, "" when null, if there is none) into buffer, cut to
// size - 1 characters and followed by a zero; returns the number of characters copied. A null
// section or key also gives the default: listing names is not supported.
std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size, const char* fileName);

// Sets one entry, creating the file (not its folder) when needed. The file is replaced
// atomically, so it is never left half written; its permission bits are kept, and when it is a
// symbolic link the link stays and its target is replaced. A process killed while writing may
// leave a temporary file ".NAME.XXXXXX" beside the file; a failed write removes its own.
// Returns true when the entry holds Value afterwards (an unchanged value leaves the file
// untouched). Returns false when nothing could be written: a missing folder, a read-only file
// (no write permission bit, or not writable by the caller, root included), a key that is not
// storable, a null argument.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

} // namespace platform
