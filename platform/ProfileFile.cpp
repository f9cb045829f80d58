#include "platform/ProfileFile.h"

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
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The file's bytes; std::nullopt with errno set when it cannot be read or is not a regular file
// (a FIFO or a device would block or never end).
std::optional<std::string> ReadFile(const std::string& path, struct stat* status = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (status != nullptr) {
        *status = st;
    }
    return content;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.empty()) {
            return std::nullopt;
        }
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Creates a temporary file beside the settings file, named ".NAME.XXXXXX" so that one left by a
// process killed while writing is recognisable. The mode is subject to the umask, as any new
// file is.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& tempPath) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> calls{0};
    std::minstd_rand random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned>(::getpid()) << 16) ^ (calls++ * 7919u));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'X');
        for (char& c : suffix) {
            c = Letters[random() % (sizeof Letters - 1)];
        }
        tempPath = folder + "/." + name + "." + suffix;
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Replaces path with content so that, whenever the process or the machine stops, the file holds
// either all of its old bytes or all of the new ones: the new content goes to a temporary file
// that is flushed to disk, then renamed over the old one, then the folder itself is flushed.
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat* old) {
    const std::string folder = FolderOf(path);
    std::string tempPath;
    const int fd = CreateTemporary(folder, NameOf(path), tempPath);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    if (old != nullptr) {
        // The owner is kept where allowed (root editing a user's file); when it is not, the file
        // becomes the caller's, as when an editor saves it. The permission bits must hold.
        [[maybe_unused]] const int owned = ::fchown(fd, old->st_uid, old->st_gid);
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        // The rename is done; a failure to flush the folder cannot be undone here.
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace

std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size, const char* fileName) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::string value = defaultValue != nullptr ? defaultValue : "";
    if (section != nullptr && key != nullptr && fileName != nullptr) {
        const std::optional<std::string> content = ReadFile(MapWindowsPath(fileName));
        if (content) {
            if (std::optional<std::string> found = FindProfileValue(*content, section, key)) {
                value = std::move(*found);
            }
        }
    }
    const std::size_t copied = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr ||
        !IsStorableProfileKey(key)) {
        return false;
    }
    const std::optional<std::string> path = FollowLinks(MapWindowsPath(fileName));
    if (!path) {
        return false;
    }
    struct stat st;
    std::optional<std::string> content = ReadFile(*path, &st);
    const bool exists = content.has_value();
    if (!exists) {
        if (errno != ENOENT) {
            return false;
        }
        content.emplace();
    } else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
               ::access(path->c_str(), W_OK) != 0) {
        // Read-only, like the Windows attribute that binds administrators too: root included.
        return false;
    }
    const std::optional<std::string> edited = EditProfileValue(*content, section, key, value);
    if (!edited) {
        return true; // The entry already holds that value: the file is left untouched.
    }
    return ReplaceFile(*path, *edited, exists ? &st : nullptr);
}

} // namespace platform
