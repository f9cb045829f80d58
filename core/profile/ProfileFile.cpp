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
    errno = failure.error != 0 ? failure.error : EIO;
    return false;
}

std::size_t CopyOut(std::string_view text, char* buffer, std::size_t size) {
    const std::size_t copied = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

// The session open on this thread, if any; see ProfileWriteSession.
struct Session {
    int depth = 0;
    std::string fileName; // the file its writes are for, once it has one
    std::unique_ptr<PendingSave> save;
    std::function<void()> whileWaiting;
};
thread_local Session CurrentSession;

// Whether the status of the file changed between two looks at it: a writer was at work.
bool Changed(const struct stat& a, const struct stat& b) {
    return a.st_ino != b.st_ino || a.st_size != b.st_size || a.st_mtim.tv_sec != b.st_mtim.tv_sec ||
           a.st_mtim.tv_nsec != b.st_mtim.tv_nsec || a.st_ctim.tv_sec != b.st_ctim.tv_sec ||
           a.st_ctim.tv_nsec != b.st_ctim.tv_nsec;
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
            Result<ProfileReading> reading = ReadProfile(fileName);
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
            const auto untrusted =
                backups ? std::find_if(backups->begin(), backups->end(),
                                       [](const FoundBackup& b) { return b.whole && !b.trusted; })
                        : std::vector<FoundBackup>::const_iterator();
            if (backups && untrusted != backups->end()) {
                // The file may be a mix that only the copy's owner or root may put right: it is
                // not shown as if it were whole.
                const std::string copy =
                    posix::JoinPath(posix::PathOfDescriptor(handle.folder.get()), untrusted->name);
                snapshot.recovered.push_back({Recovered::Kind::Untrusted, copy, untrusted->owner});
                snapshot.failure =
                    MakeFailure(Failure::Kind::BackupUntrusted, EUCLEAN, copy, untrusted->owner);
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

std::optional<std::string> ReadProfileFile(const char* fileName) noexcept {
    if (fileName == nullptr) {
        errno = EINVAL;
        return std::nullopt;
    }
    try {
        Result<ProfileReading> reading = ReadProfile(fileName);
        if (!reading) {
            Fail(reading.failure());
            return std::nullopt;
        }
        return std::move(reading->content);
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        errno = ENOMEM;
        return std::nullopt;
    }
}

ProfileFileState CheckProfileFile(const char* fileName) noexcept {
    ProfileFileState state;
    try {
        ProfileHandle handle;
        handle.windowsPath = fileName != nullptr ? fileName : "";
        Status opened = OpenFolder(handle);
        if (opened) {
            state.path = handle.shownPath();
            opened = OpenFileForReading(handle);
        } else {
            const Failure& failure = opened.failure();
            state.path = failure.kind == Failure::Kind::FolderMissing
                             ? failure.path
                             : posix::JoinPath(posix::PathOfDescriptor(AT_FDCWD),
                                               MapWindowsPath(handle.windowsPath));
        }
        if (!opened) {
            state.unreadable = opened.failure();
        }
    } catch (...) { // std::bad_alloc
        state.unreadable = SystemFailure(ENOMEM);
    }
    return state;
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

ProfileContentReader::ProfileContentReader(const std::string* content) noexcept
    : content_(content) {
    if (content_ != nullptr) {
        try {
            index_ = std::make_unique<ProfileFileIndex>(*content_);
        } catch (...) { // std::bad_alloc: each read searches the content instead
        }
    }
}

ProfileContentReader::~ProfileContentReader() = default;

std::size_t ProfileContentReader::get(const char* section, const char* key,
                                      const char* defaultValue, char* buffer,
                                      std::size_t size) noexcept {
    if (!index_ || buffer == nullptr || size == 0) {
        return GetProfileStringFromContent(content_, section, key, defaultValue, buffer, size);
    }
    if (section != nullptr && key != nullptr) {
        try {
            if (const std::optional<std::string> value = index_->find(section, key)) {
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
        return Fail(SystemFailure(EINVAL));
    }
    try {
        Session& session = CurrentSession;
        if (session.depth > 0 && (!session.save || session.fileName == fileName)) {
            if (!session.save) {
                session.fileName = fileName;
                session.save = std::make_unique<PendingSave>(fileName, session.whileWaiting);
            }
            const Status planned = session.save->set(section, key, value);
            return planned || Fail(planned.failure());
        }
        PendingSave save(fileName);
        Status saved = save.set(section, key, value);
        if (saved) {
            saved = save.commit();
        }
        return saved || Fail(saved.failure());
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        if (CurrentSession.save && CurrentSession.fileName == fileName) {
            CurrentSession.save->abandon(SystemFailure(ENOMEM)); // the session saves nothing
        }
        return Fail(SystemFailure(ENOMEM));
    }
}

ProfileWriteSession::ProfileWriteSession(std::function<void()> whileWaiting) noexcept
    : outermost_(CurrentSession.depth == 0) {
    if (++CurrentSession.depth == 1) {
        CurrentSession.whileWaiting = std::move(whileWaiting);
    }
}

ProfileWriteSession::~ProfileWriteSession() {
    if (--CurrentSession.depth == 0) {
        CurrentSession = Session(); // closing the descriptors lets the locks go
    }
}

bool ProfileWriteSession::commit() noexcept {
    Session& session = CurrentSession;
    if (!outermost_ || !session.save) {
        return true;
    }
    const Status saved = session.save->commit();
    try {
        recovered_ = session.save->recovered();
    } catch (...) { // std::bad_alloc: the notes are let go, the save stands
    }
    if (saved) {
        failure_.reset();
        return true;
    }
    failure_ = saved.failure();
    return Fail(saved.failure());
}

} // namespace platform
