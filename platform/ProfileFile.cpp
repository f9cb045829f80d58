// SPDX-License-Identifier: MIT
#include "platform/ProfileFile.h"

#include "platform/ProfileText.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool Fail(int error) {
    errno = error;
    return false;
}

// A file descriptor closed when it goes away; closing keeps errno, since a close error on a file
// that was only read or locked means nothing to the caller.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            const int error = errno;
            ::close(fd_);
            errno = error;
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over, for a close whose result counts.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens a profile file for reading: a regular file (a FIFO or a device would block or never
// end) of at most MaxProfileFileSize bytes. -1 with errno set otherwise.
int OpenForReading(int folder, const char* path, struct stat& st) {
    Descriptor fd(::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        return -1;
    }
    if (::fstat(fd.get(), &st) != 0) {
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (static_cast<std::uint64_t>(st.st_size) > MaxProfileFileSize) {
        errno = EFBIG;
        return -1;
    }
    return fd.release();
}

// Reads a file opened by OpenForReading, whose size was `expected`, into the start of buffer,
// which grows as needed and never shrinks; the number of bytes read. std::nullopt with errno set
// when the file cannot be read or has grown beyond MaxProfileFileSize meanwhile.
std::optional<std::size_t> ReadAll(int fd, std::size_t expected, std::string& buffer) {
    if (buffer.size() < expected + 1) {
        buffer.resize(expected + 1); // One byte more, where the end of the file shows.
    }
    std::size_t have = 0;
    for (;;) {
        if (have == buffer.size()) { // It has grown since.
            if (have > MaxProfileFileSize) {
                errno = EFBIG;
                return std::nullopt;
            }
            buffer.resize(std::min<std::size_t>(have * 2, MaxProfileFileSize + 1));
        }
        const ssize_t got = ::read(fd, &buffer[have], buffer.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return have;
        }
        have += static_cast<std::size_t>(got);
    }
}

bool WriteAll(int fd, std::string_view data, off_t offset) {
    while (!data.empty()) {
        const ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        if (written == 0) {
            return Fail(EIO);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

// Writes the file's new content (the old one with the edit applied) from byte `from` on, at the
// same place in the file, piece by piece: a large file is never copied whole in memory.
bool WriteEdited(int fd, std::string_view before, const ProfileEdit& edit, std::size_t from) {
    const std::string_view pieces[] = {before.substr(0, edit.offset), edit.inserted,
                                       before.substr(edit.offset + edit.removed)};
    std::size_t at = 0;
    for (const std::string_view piece : pieces) {
        if (at + piece.size() > from) {
            const std::size_t skip = from > at ? from - at : 0;
            if (!WriteAll(fd, piece.substr(skip), static_cast<off_t>(at + skip))) {
                return false;
            }
        }
        at += piece.size();
    }
    return true;
}

std::size_t EditedSize(std::string_view before, const ProfileEdit& edit) {
    return before.size() - edit.removed + edit.inserted.size();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally stands for once symbolic links are followed, so that a settings file
// that is a link stays one and its target is replaced instead. The target need not exist yet.
std::optional<std::string> FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
            errno = length == 0 ? ENOENT : ENAMETOOLONG; // changed since the lstat
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Writers of one settings file take turns through an exclusive flock on the folder that holds
// it, opened read-only. The folder rather than the file, since the file is replaced by rename:
// a lock on it would stay with an inode that is no longer the settings file. The folder rather
// than a lock file beside it, since that would add a file to the engine's folder and need a
// writable folder, while the lock must also work where the folder is read-only and the file is
// rewritten in place. The system drops the lock when its holder ends in any way, SIGKILL
// included, so a killed writer never blocks the next one. Readers take no lock: they see the
// old file or the new one.
// A writer holds the lock for one read, edit and replace, milliseconds. Whatever holds it for
// longer (a stuck process, another program locking the folder) makes the write fail with
// EWOULDBLOCK after LockPatience rather than freeze the caller.
constexpr std::chrono::milliseconds LockPatience{5000};

bool LockFolder(int folder) {
    const auto deadline = std::chrono::steady_clock::now() + LockPatience;
    std::chrono::microseconds pause{500};
    while (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Fail(EWOULDBLOCK);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds{50000});
    }
    return true;
}

// Temporary files are named ".NAME.launcher-" and six letters or digits: recognisable as ours,
// so that the ones writers killed mid-write left behind can be removed, and unlike the names
// other programs give theirs (".NAME." and six characters is rsync's, for one).
constexpr std::string_view TemporaryTag = "launcher-";
constexpr std::size_t TemporarySuffixLength = 6;

bool IsLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether entry is the name CreateTemporary gives beside the file called name.
bool IsTemporaryName(std::string_view entry, std::string_view name) {
    const std::size_t prefix = 1 + name.size() + 1 + TemporaryTag.size();
    if (entry.size() != prefix + TemporarySuffixLength || entry[0] != '.' ||
        entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' ||
        entry.substr(2 + name.size(), TemporaryTag.size()) != TemporaryTag) {
        return false;
    }
    const std::string_view suffix = entry.substr(prefix);
    return std::all_of(suffix.begin(), suffix.end(), IsLetterOrDigit);
}

// Removes the temporary files of writers killed mid-write (regular files of exactly that name).
// Only called with the folder locked: no other writer is busy with one of its own.
void RemoveLeftovers(int folder, std::string_view name) {
    const int error = errno;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        errno = error;
        return;
    }
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        errno = error;
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (IsTemporaryName(entry->d_name, name) &&
            ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
    errno = error;
}

// Creates a temporary file beside the settings file, named as IsTemporaryName recognises. The
// mode is subject to the umask, as any new file is.
int CreateTemporary(int folder, const std::string& name, std::string& tempName) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> calls{0};
    std::minstd_rand random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned>(::getpid()) << 16) ^ (calls++ * 7919u));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(TemporarySuffixLength, 'X');
        for (char& c : suffix) {
            c = Letters[random() % (sizeof Letters - 1)];
        }
        tempName = "." + name + "." + std::string(TemporaryTag) + suffix;
        const int fd = ::openat(folder, tempName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The fallback when the folder forbids the atomic replace but the file may be written: the file
// is rewritten in place, as a Windows build saves it. The trade-off: while the rewrite runs, a
// reader may see old and new bytes mixed, and a crash or power loss during it can leave them so.
// To keep that small, only the bytes from the edit on are written; when the rewrite fails, the
// old bytes are put back.
bool RewriteInPlace(int folder, const std::string& name, std::string_view before,
                    const ProfileEdit& edit) {
    Descriptor file(::openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) {
        return false;
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0) {
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(EINVAL);
    }
    if (WriteEdited(file.get(), before, edit, edit.offset) &&
        ::ftruncate(file.get(), static_cast<off_t>(EditedSize(before, edit))) == 0 &&
        ::fsync(file.get()) == 0) {
        return true;
    }
    const int error = errno;
    // Each step of putting the old bytes back needs the one before it; the caller hears of the
    // first failure whether or not they could be put back.
    if (WriteAll(file.get(), before.substr(edit.offset), static_cast<off_t>(edit.offset)) &&
        ::ftruncate(file.get(), static_cast<off_t>(before.size())) == 0) {
        ::fsync(file.get());
    }
    return Fail(error);
}

// Replaces the file with its edited content so that, whenever the process or the machine stops,
// it holds either all of its old bytes or all of the new ones: the new content goes to a
// temporary file that is flushed to disk, then renamed over the old one, then the folder is
// flushed so that the rename itself is on disk before the write counts as done (the engine is
// started right after Launch and must find what was saved, power cut or not).
// `old` is the file's status, null when it does not exist yet.
bool ReplaceFile(int folder, const std::string& name, std::string_view before,
                 const ProfileEdit& edit, const struct stat* old) {
    std::string tempName;
    Descriptor temp(CreateTemporary(folder, name, tempName));
    if (!temp) {
        if (old != nullptr && (errno == EACCES || errno == EROFS)) {
            return RewriteInPlace(folder, name, before, edit);
        }
        return false;
    }
    int error = 0;
    if (old != nullptr) {
        // The owner is kept where allowed (root editing a user's file); when it is not, the file
        // becomes the caller's, as when an editor saves it. The permission bits must hold.
        [[maybe_unused]] const int owned = ::fchown(temp.get(), old->st_uid, old->st_gid);
        if (::fchmod(temp.get(), old->st_mode & 07777) != 0) {
            error = errno;
        }
    }
    if (error == 0 && (!WriteEdited(temp.get(), before, edit, 0) || ::fsync(temp.get()) != 0)) {
        error = errno;
    }
    if (::close(temp.release()) != 0 && error == 0) {
        error = errno;
    }
    bool renameFailed = false;
    if (error == 0 && ::renameat(folder, tempName.c_str(), folder, name.c_str()) != 0) {
        error = errno;
        renameFailed = true;
    }
    if (error != 0) {
        ::unlinkat(folder, tempName.c_str(), 0);
        if (renameFailed && old != nullptr && (error == EBUSY || error == EXDEV)) {
            return RewriteInPlace(folder, name, before, edit); // the file is a mount point
        }
        return Fail(error);
    }
    // The rename is done; a failure to flush the folder cannot be undone here.
    ::fsync(folder);
    return true;
}

// Writes run one at a time in a process (the folder lock makes them take turns anyway) and read
// the file into one buffer, kept from one write to the next: a run of writes to a large file
// (Launch makes 14) then neither clears nor maps fresh memory each time. It holds at most
// MaxProfileFileSize bytes.
std::mutex WriteMutex;
std::string WriteBuffer;

bool WriteEntry(const char* section, const char* key, const char* value, const char* fileName) {
    const std::optional<std::string> path = FollowLinks(MapWindowsPath(fileName));
    if (!path) {
        return false;
    }
    const std::string name = NameOf(*path);
    const Descriptor folder(::open(FolderOf(*path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || !LockFolder(folder.get())) {
        return false;
    }
    RemoveLeftovers(folder.get(), name);

    const std::lock_guard<std::mutex> lock(WriteMutex);
    struct stat st;
    std::string_view content;
    bool exists = false;
    {
        const Descriptor file(OpenForReading(folder.get(), name.c_str(), st));
        if (file) {
            const std::optional<std::size_t> size =
                ReadAll(file.get(), static_cast<std::size_t>(st.st_size), WriteBuffer);
            if (!size) {
                return false;
            }
            content = std::string_view(WriteBuffer).substr(0, *size);
            exists = true;
        } else if (errno != ENOENT) {
            return false;
        }
    }
    if (exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Read-only, like the Windows attribute that binds administrators too: root included.
        return Fail(EACCES);
    }
    if (exists && ::faccessat(folder.get(), name.c_str(), W_OK, 0) != 0) {
        return false;
    }
    const std::optional<ProfileEdit> edit = PlanProfileEdit(content, section, key, value);
    if (!edit) {
        return true; // The entry already holds that value: the file is left untouched.
    }
    if (EditedSize(content, *edit) > MaxProfileFileSize) {
        return Fail(EFBIG);
    }
    return ReplaceFile(folder.get(), name, content, *edit, exists ? &st : nullptr);
}

// The file read last, parsed as far as reads needed it. Its status tells whether the file is
// still the same: device and inode (a replaced file is a new inode), size, and the modification
// and change times to the nanosecond. A file rewritten in place within one tick of the clock
// keeps its times, so a write by this process drops the cache; another process's write in place
// within that tick can go unseen, as with the Windows functions' own cache.
struct CachedProfile {
    std::string path;
    struct stat status {};
    std::unique_ptr<ProfileIndex> index;
};

std::mutex CacheMutex;
CachedProfile Cache;

bool SameVersion(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void DropCache() {
    const std::lock_guard<std::mutex> lock(CacheMutex);
    Cache.path.clear();
    Cache.index.reset();
}

// The index of the file at path, from the cache when the file is unchanged; null with errno set
// when the file cannot be read. Called with CacheMutex held.
ProfileIndex* CachedIndex(const std::string& path) {
    struct stat st;
    const Descriptor file(OpenForReading(AT_FDCWD, path.c_str(), st));
    if (!file) {
        return nullptr;
    }
    if (Cache.index && Cache.path == path && SameVersion(Cache.status, st)) {
        return Cache.index.get();
    }
    Cache.path.clear();
    Cache.index.reset(); // Its memory is free before the new file is read.
    std::string content;
    const std::optional<std::size_t> size =
        ReadAll(file.get(), static_cast<std::size_t>(st.st_size), content);
    if (!size) {
        return nullptr;
    }
    content.resize(*size);
    Cache.index = std::make_unique<ProfileIndex>(std::move(content));
    // A file that changed while it was read serves this read only.
    struct stat after;
    if (::fstat(file.get(), &after) == 0 && SameVersion(st, after)) {
        Cache.path = path;
        Cache.status = st;
    }
    return Cache.index.get();
}

std::size_t CopyOut(std::string_view text, char* buffer, std::size_t size) {
    const std::size_t copied = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

} // namespace

std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size,
                                     const char* fileName) noexcept {
    if (buffer == nullptr || size == 0) {
        errno = EINVAL;
        return 0;
    }
    if (section != nullptr && key != nullptr && fileName != nullptr) {
        try {
            const std::string path = MapWindowsPath(fileName);
            const std::lock_guard<std::mutex> lock(CacheMutex);
            if (ProfileIndex* index = CachedIndex(path)) {
                if (const std::optional<std::string> value = index->Find(section, key)) {
                    return CopyOut(*value, buffer, size);
                }
            }
        } catch (...) {  // std::bad_alloc: the file is too large for the memory left.
            DropCache(); // An index that ran out of memory halfway is not kept.
            errno = ENOMEM;
        }
    }
    return CopyOut(defaultValue != nullptr ? defaultValue : "", buffer, size);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) noexcept {
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr ||
        !IsStorableProfileKey(key)) {
        return Fail(EINVAL);
    }
    bool written = false;
    try {
        written = WriteEntry(section, key, value, fileName);
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        errno = ENOMEM;
    }
    DropCache();
    return written;
}

} // namespace platform
