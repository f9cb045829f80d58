// SPDX-License-Identifier: MIT
#include "core/profile/ProfileFile.h"

#include "core/profile/InPlaceRewrite.h"
#include "core/profile/ProfileOpen.h"
#include "core/profile/ProfileWrite.h"
#include "core/text/ProfileEncoding.h"
#include "core/text/ProfileText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// The failure's errno, for the Windows-style functions' callers.
bool Fail(const Failure& failure) {
    return posix::Fail(failure.error != 0 ? failure.error : EIO);
}

std::size_t CopyOut(std::string_view text, char* buffer, std::size_t size) {
    const std::size_t copied = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

// Whether the status of the file changed between two looks at it: a writer was at work.
bool Changed(const struct stat& a, const struct stat& b) {
    return a.st_ino != b.st_ino || a.st_size != b.st_size || a.st_mtim.tv_sec != b.st_mtim.tv_sec ||
           a.st_mtim.tv_nsec != b.st_mtim.tv_nsec || a.st_ctim.tv_sec != b.st_ctim.tv_sec ||
           a.st_ctim.tv_nsec != b.st_ctim.tv_nsec;
}

// GetPrivateProfileStringA's reading of an entry from content read before; a null content
// stands for a file that could not be read and gives the default.
std::size_t ValueFromContent(const std::string* content, const char* section, const char* key,
                             const char* defaultValue, char* buffer, std::size_t size) noexcept {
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

// How often a snapshot reads again a file that a writer changed while it was read.
constexpr int SnapshotLooks = 10;

} // namespace

ProfileSnapshot ReadProfileSnapshot(const char* fileName) noexcept {
    ProfileSnapshot snapshot;
    if (fileName == nullptr) {
        snapshot.failure = SystemFailure(EINVAL);
        return snapshot;
    }
    try {
        for (int look = 0;; ++look) {
            Result<ProfileReading> reading = ReadProfile(fileName, &snapshot.path);
            if (!reading) {
                snapshot.failure = reading.failure();
                return snapshot;
            }
            ProfileHandle& handle = reading->handle;
            // A copy of the old content beside the file: a rewrite in place is under way, or was
            // cut off and left old and new bytes mixed. A writer puts the old content back under
            // the writers' locks; where this user may not, the copy is what the file held.
            const Deadline looking(LockPatience);
            const Result<std::vector<FoundBackup>> backups = FindBackups(
                handle.folder.get(), handle.name, handle.file.get(), handle.status, &looking);
            if (std::optional<Failure> untrusted =
                    backups ? UntrustedBackup(handle.folder.get(), *backups) : std::nullopt) {
                // The file may be a mix that only the copy's owner or root may put right: it is
                // not shown as if it were whole.
                snapshot.recovered.push_back(
                    {Recovered::Kind::Untrusted, untrusted->path, untrusted->owner});
                snapshot.failure = std::move(untrusted);
                return snapshot;
            }
            const FoundBackup* newest = backups ? NewestWhole(*backups) : nullptr;
            if (newest != nullptr && look < SnapshotLooks) {
                PendingSave recovery(fileName);
                const Status recovered = recovery.start();
                snapshot.recovered = recovery.recovered();
                recovery.commit();
                if (recovered) {
                    continue; // read what the writer left, or the file as it was put back
                }
                Result<std::string> old = ReadBackup(*newest);
                if (!old) {
                    snapshot.failure = old.failure();
                    return snapshot;
                }
                snapshot.recovered.push_back(
                    {Recovered::Kind::Shown,
                     posix::JoinPath(posix::PathOfDescriptor(handle.folder.get()), newest->name),
                     newest->owner});
                reading->content = std::move(*old);
            } else {
                struct stat now;
                if (::fstat(handle.file.get(), &now) == 0 && Changed(now, handle.status) &&
                    look < SnapshotLooks) {
                    continue; // written meanwhile: read it again
                }
            }
            snapshot.exposure = FileExposure(handle);
            snapshot.content = std::move(reading->content);
            return snapshot;
        }
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        snapshot.content.reset();
        snapshot.failure = SystemFailure(ENOMEM);
        return snapshot;
    }
}

std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size,
                                     const char* fileName) noexcept {
    Result<ProfileReading> reading = SystemFailure(EINVAL);
    if (buffer != nullptr && size != 0 && section != nullptr && key != nullptr &&
        fileName != nullptr) {
        try {
            reading = ReadProfile(fileName);
        } catch (...) { // std::bad_alloc: the file is too large for the memory left.
            reading = SystemFailure(ENOMEM);
        }
        if (!reading) {
            Fail(reading.failure());
        }
    }
    return ValueFromContent(reading ? &reading->content : nullptr, section, key, defaultValue,
                            buffer, size);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept {
    ProfileWriteSession save(fileName);
    Status saved = save.set(section, key, value);
    if (saved) {
        saved = save.commit();
    }
    return saved || Fail(saved.failure());
}

ProfileWriteSession::ProfileWriteSession(const char* fileName,
                                         std::function<void()> whileWaiting) noexcept {
    if (fileName == nullptr) {
        failed_ = SystemFailure(EINVAL);
        return;
    }
    try {
        fileName_ = fileName;
        save_ = std::make_unique<PendingSave>(fileName, std::move(whileWaiting));
    } catch (...) { // std::bad_alloc
        failed_ = SystemFailure(ENOMEM);
    }
}

Status ProfileWriteSession::set(const char* section, const char* key, const char* value) noexcept {
    if (failed_) {
        return *failed_;
    }
    if (section == nullptr || key == nullptr || value == nullptr || !IsStorableProfileKey(key)) {
        if (!entryFailed_) {
            entryFailed_ = SystemFailure(EINVAL); // the session saves nothing
        }
        return SystemFailure(EINVAL);
    }
    try {
        return save_->set(section, key, value);
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        failed_ = SystemFailure(ENOMEM);
        save_->abandon(*failed_); // the session saves nothing
        return *failed_;
    }
}

Status ProfileWriteSession::commit() noexcept {
    if (failed_) {
        return *failed_;
    }
    try {
        if (entryFailed_) {
            save_->abandon(*entryFailed_); // nothing is written
        }
        const Status saved = save_->commit();
        found_ = save_->found();
        if (found_.path.empty()) { // the save did not find the file's folder
            found_.path =
                !saved && saved.failure().kind == Failure::Kind::FolderMissing
                    ? saved.failure().path
                    : posix::JoinPath(posix::PathOfDescriptor(AT_FDCWD), MapWindowsPath(fileName_));
        }
        if (!found_.read) { // not judged: the save did not get as far as the file
            found_.exposure = NoFileExposure(found_.path);
        }
        return saved;
    } catch (...) { // std::bad_alloc
        failed_ = SystemFailure(ENOMEM);
        return *failed_;
    }
}

const std::vector<Recovered>& ProfileWriteSession::recovered() const {
    static const std::vector<Recovered> none;
    return save_ ? save_->recovered() : none;
}

} // namespace platform
