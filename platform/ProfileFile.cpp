#include "platform/ProfileFile.h"

#include "platform/ProfileEncoding.h"
#include "platform/ProfileText.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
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

// Reads a file opened by OpenForReading, whose size was `expected`. std::nullopt with errno set
// when the file cannot be read or has grown beyond MaxProfileFileSize meanwhile.
std::optional<std::string> ReadAll(int fd, std::size_t expected) {
    std::string content(expected + 1, '\0'); // One byte more, where the end of the file shows.
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) { // It has grown since.
            if (have > MaxProfileFileSize) {
                errno = EFBIG;
                return std::nullopt;
            }
            content.resize(std::min<std::size_t>(have * 2, MaxProfileFileSize + 1));
        }
        const ssize_t got = ::read(fd, &content[have], content.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            content.resize(have);
            return content;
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
    WriteAll(file.get(), before.substr(edit.offset), static_cast<off_t>(edit.offset));
    ::ftruncate(file.get(), static_cast<off_t>(before.size()));
    ::fsync(file.get());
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

    struct stat st;
    std::string content;
    bool exists = false;
    {
        const Descriptor file(OpenForReading(folder.get(), name.c_str(), st));
        if (file) {
            std::optional<std::string> read =
                ReadAll(file.get(), static_cast<std::size_t>(st.st_size));
            if (!read) {
                return false;
            }
            content = std::move(*read);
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
    const std::optional<ProfileEdit> edit = PlanProfileFileEdit(content, section, key, value);
    if (!edit) {
        return true; // The entry already holds that value: the file is left untouched.
    }
    if (EditedSize(content, *edit) > MaxProfileFileSize) {
        return Fail(EFBIG);
    }
    return ReplaceFile(folder.get(), name, content, *edit, exists ? &st : nullptr);
}

std::size_t CopyOut(std::string_view text, char* buffer, std::size_t size) {
    const std::size_t copied = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

} // namespace

std::optional<std::string> ReadProfileFile(const char* fileName) noexcept {
    if (fileName == nullptr) {
        errno = EINVAL;
        return std::nullopt;
    }
    try {
        struct stat st;
        const Descriptor file(OpenForReading(AT_FDCWD, MapWindowsPath(fileName).c_str(), st));
        if (!file) {
            return std::nullopt;
        }
        return ReadAll(file.get(), static_cast<std::size_t>(st.st_size));
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        errno = ENOMEM;
        return std::nullopt;
    }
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
        return WriteEntry(section, key, value, fileName);
    } catch (...) { // std::bad_alloc: the file is too large for the memory left.
        return Fail(ENOMEM);
    }
}

} // namespace platform
