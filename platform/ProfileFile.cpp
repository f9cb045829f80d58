// SPDX-License-Identifier: MIT
#include "platform/ProfileFile.h"

#include "platform/Posix.h"
#include "platform/ProfileEncoding.h"
#include "platform/ProfileLocks.h"
#include "platform/ProfilePath.h"
#include "platform/ProfileSave.h"
#include "platform/ProfileText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

// A write is a run of rounds, each of four steps: take the locks, read the locked file, plan the
// edit, save it. A round ends the write, or starts it over when the file was replaced, vanished
// or is not there yet.
namespace platform {

namespace {

using posix::Descriptor;
using posix::Fail;

struct Entry {
    const char* section;
    const char* key;
    const char* value;
};

enum class Round {
    Done,     // the entry holds the value
    Failed,   // errno tells why
    Replaced, // the locked file is no longer the one the name stands for: lock that one at once
    Stale,    // a handle went stale: the file was replaced on its server; the same, but told as
              // ESTALE once the deadline has passed
    Missing,  // the file is not there, or vanished under the write: look again in a moment
};

// What a failed look at the file comes to.
Round AfterFailedLook(int error) {
    return error == ESTALE ? Round::Stale : error == ENOENT ? Round::Missing : Round::Failed;
}

// Reads the locked file through the descriptor that holds its lock.
Round ReadLocked(ProfileLocks& locks, ProfileVersion& version) {
    if (::fstat(locks.file(), &version.status) != 0) {
        return AfterFailedLook(errno);
    }
    if (static_cast<std::uint64_t>(version.status.st_size) > MaxProfileFileSize) {
        Fail(EFBIG);
        return Round::Failed;
    }
    std::optional<std::string> content = ReadProfileContent(locks.file(), version.status);
    if (!content) {
        return AfterFailedLook(errno);
    }
    version.content = std::move(*content);
    if (!locks.confirmNamedFile(version.content)) {
        return Round::Replaced; // replaced while it was being locked
    }
    if ((version.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Read-only, like the Windows attribute that binds administrators too: root included.
        Fail(EACCES);
        return Round::Failed;
    }
    return Round::Done;
}

// One round: locks, reads, plans and saves. createWhenMissing: a file that is not there is made
// anew, rather than looked for again.
Round WriteRound(ProfileLocks& locks, const Entry& entry, bool createWhenMissing) {
    if (!locks.lock()) {
        // Without the folder, a missing entry is a missing folder; a stale handle on the way is
        // still a replace under way.
        return locks.folder() >= 0 || errno == ESTALE ? AfterFailedLook(errno) : Round::Failed;
    }
    ProfileVersion version;
    const bool exists = locks.file() >= 0;
    if (!exists && !createWhenMissing) {
        return Round::Missing;
    }
    if (exists) {
        if (const Round read = ReadLocked(locks, version); read != Round::Done) {
            return read;
        }
    }
    const std::optional<ProfileEdit> edit =
        PlanProfileFileEdit(version.content, entry.section, entry.key, entry.value);
    if (!edit) {
        return Round::Done; // the entry already holds that value: the file is left untouched
    }
    if (EditedSize(version.content, *edit) > MaxProfileFileSize) {
        Fail(EFBIG);
        return Round::Failed;
    }
    switch (SaveEdited(locks, exists ? &version : nullptr, *edit)) {
    case SaveResult::Saved:
        return Round::Done;
    case SaveResult::Failed:
        return Round::Failed;
    case SaveResult::Replaced:
        return Round::Stale;
    case SaveResult::StartOver:
        break;
    }
    return Round::Missing;
}

// A file that is not there may be for good, or only while another machine replaces it. A file
// this write or session has seen is waited for; any other is looked for a few times before a new
// one is made.
class FileWait {
public:
    // Whether the next round may create the file.
    bool mayCreate(const ProfileLocks& locks) const {
        return !locks.fileSeen() && rounds_ >= LooksBeforeCreating;
    }
    // Waits a moment before the next look; false once the file was looked for often enough.
    bool again() {
        if (++rounds_ > Retries) {
            return false;
        }
        std::this_thread::sleep_for(Pause);
        return true;
    }

private:
    static constexpr int Retries = 10;
    static constexpr int LooksBeforeCreating = 2;
    static constexpr std::chrono::milliseconds Pause{20};
    int rounds_ = 0;
};

constexpr std::chrono::milliseconds StalePause{20};
// How often a read looks a name up again whose handle went stale.
constexpr int StaleLooks = 10;

bool WriteLocked(ProfileLocks& locks, const Entry& entry) {
    if (locks.timedOut()) {
        return Fail(EWOULDBLOCK); // the session has had its wait
    }
    FileWait wait;
    for (;;) {
        const Round round = WriteRound(locks, entry, wait.mayCreate(locks));
        if (round == Round::Done || round == Round::Failed) {
            return round == Round::Done;
        }
        locks.dropFile();
        if ((round == Round::Replaced || round == Round::Stale) && locks.pastDeadline()) {
            return Fail(round == Round::Stale ? ESTALE : EWOULDBLOCK);
        }
        if (round == Round::Stale) {
            std::this_thread::sleep_for(StalePause); // let the server's replace settle
        }
        if (round == Round::Missing && !wait.again()) {
            return Fail(ENOENT);
        }
    }
}

// Whether the entry already holds the value, as the file reads now. Such a write has nothing to
// do, and so needs no write access: where the file may not be written, it is read and the edit
// planned without opening it for writing or locking it.
bool AlreadyHolds(const char* fileName, const Entry& entry) {
    const int error = errno;
    const std::optional<std::string> content = ReadProfileFile(fileName);
    errno = error;
    return content && !PlanProfileFileEdit(*content, entry.section, entry.key, entry.value);
}

std::size_t CopyOut(std::string_view text, char* buffer, std::size_t size) {
    const std::size_t copied = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

// How far ReadNamed goes: to the whole content, or only as far as opening the file for reading.
enum class Reading { Content, OpenOnly };

// The profile file a Windows path names, read (an empty text for Reading::OpenOnly), or
// std::nullopt with errno set.
std::optional<std::string> ReadNamed(const char* fileName, Reading reading) noexcept {
    if (fileName == nullptr) {
        errno = EINVAL;
        return std::nullopt;
    }
    try {
        // A name that became a link after it was found is looked at again, by the link rule; a
        // name whose handle went stale (the file replaced on its server) is looked up again.
        for (int attempt = 0;; ++attempt) {
            const std::optional<ProfileLocation> location = LocateProfileFile(fileName);
            if (!location && errno == ESTALE && attempt < StaleLooks) {
                continue;
            }
            if (!location) {
                return std::nullopt;
            }
            struct stat st;
            const Descriptor file(
                OpenProfileForReading(location->folder.get(), location->name.c_str(), st));
            if (file && reading == Reading::OpenOnly) {
                return std::string();
            }
            if (file) {
                std::optional<std::string> content = ReadProfileContent(file.get(), st);
                if (content || errno != ESTALE || attempt >= StaleLooks) {
                    return content;
                }
                continue;
            }
            if ((errno != ELOOP || attempt >= 2) && (errno != ESTALE || attempt >= StaleLooks)) {
                return std::nullopt;
            }
        }
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        errno = ENOMEM;
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> ReadProfileFile(const char* fileName) noexcept {
    return ReadNamed(fileName, Reading::Content);
}

int ProfileFileReadError(const char* fileName) noexcept {
    return ReadNamed(fileName, Reading::OpenOnly) ? 0 : errno;
}

std::size_t GetProfileStringFromContent(const std::string* content, const char* section,
                                        const char* key, const char* defaultValue, char* buffer,
                                        std::size_t size) noexcept {
    if (buffer == nullptr || size == 0) {
        errno = EINVAL;
        return 0;
    }
    if (content != nullptr && section != nullptr && key != nullptr) {
        try {
            if (const std::optional<std::string> value =
                    FindProfileFileValue(*content, section, key)) {
                return CopyOut(*value, buffer, size);
            }
        } catch (...) { // std::bad_alloc
            errno = ENOMEM;
        }
    }
    return CopyOut(defaultValue != nullptr ? defaultValue : "", buffer, size);
}

std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size,
                                     const char* fileName) noexcept {
    std::optional<std::string> content;
    if (buffer != nullptr && size != 0 && section != nullptr && key != nullptr &&
        fileName != nullptr) {
        content = ReadProfileFile(fileName);
    }
    return GetProfileStringFromContent(content ? &*content : nullptr, section, key, defaultValue,
                                       buffer, size);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept {
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr ||
        !IsStorableProfileKey(key)) {
        return Fail(EINVAL);
    }
    try {
        const Entry entry{section, key, value};
        bool written = false;
        if (ProfileLocks* session = SessionLocks(fileName)) {
            written = WriteLocked(*session, entry);
        } else {
            ProfileLocks locks(fileName);
            written = WriteLocked(locks, entry);
        }
        const bool mayNotWrite = errno == EACCES || errno == EPERM || errno == EROFS;
        return written || (mayNotWrite && AlreadyHolds(fileName, entry));
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        return Fail(ENOMEM);
    }
}

} // namespace platform
