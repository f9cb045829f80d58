// SPDX-License-Identifier: MIT
#include "core/files/TemporaryFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;
using posix::ProcPath;
using posix::SameFile;

constexpr std::string_view TemporaryTag = "launcher-";
constexpr std::size_t UniqueSuffixLength = 6;

// A temporary file is removed as a leftover only when it has not been written for this long.
constexpr std::chrono::minutes LeftoverAge{5};

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + "." + std::string(TemporaryTag);
}

std::string UniqueSuffix() {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> calls{0};
    thread_local std::minstd_rand random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned>(::getpid()) << 16) ^ (calls++ * 7919u));
    std::string suffix(UniqueSuffixLength, 'X');
    for (char& c : suffix) {
        c = Letters[random() % (sizeof Letters - 1)];
    }
    return suffix;
}

// The errors with which a file system says it has no unnamed files: older kernels take the flag
// for O_DIRECTORY alone.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL;
}

} // namespace

bool IsUniquelyNamed(std::string_view entry, std::string_view prefix) {
    const auto letterOrDigit = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    return entry.size() == prefix.size() + UniqueSuffixLength &&
           entry.substr(0, prefix.size()) == prefix &&
           std::all_of(entry.begin() + prefix.size(), entry.end(), letterOrDigit);
}

bool FolderTakesNoNewFile(int error) {
    return error == EACCES || error == EROFS || error == EPERM;
}

Result<Descriptor> CreateUniquelyNamed(int folder, const std::string& prefix, mode_t mode,
                                       std::string& createdName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        createdName = prefix + UniqueSuffix();
        Descriptor fd(::openat(folder, createdName.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                               mode));
        if (fd) {
            return fd;
        }
        if (errno != EEXIST) {
            createdName.clear();
            return LastSystemFailure();
        }
    }
    createdName.clear();
    return SystemFailure(EEXIST);
}

Result<TemporaryFile> TemporaryFile::Create(int folder, const std::string& name) {
    std::string prefix = TemporaryPrefix(name);
    Descriptor unnamed(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed) {
        return TemporaryFile(folder, std::move(unnamed), std::move(prefix), std::string());
    }
    if (!NoUnnamedFiles(errno)) {
        return LastSystemFailure();
    }
    std::string ownName;
    Result<Descriptor> named = CreateUniquelyNamed(folder, prefix, 0600, ownName);
    if (!named) {
        return named.failure();
    }
    return TemporaryFile(folder, std::move(*named), std::move(prefix), std::move(ownName));
}

TemporaryFile::TemporaryFile(int folder, Descriptor fd, std::string prefix, std::string ownName)
    : folder_(folder), fd_(std::move(fd)), prefix_(std::move(prefix)),
      ownName_(std::move(ownName)) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : folder_(other.folder_), fd_(std::move(other.fd_)), prefix_(std::move(other.prefix_)),
      ownName_(std::exchange(other.ownName_, std::string())) {}

TemporaryFile::~TemporaryFile() {
    removeOwnName();
}

void TemporaryFile::removeOwnName() {
    if (!ownName_.empty()) {
        const int error = errno;
        ::unlinkat(folder_, ownName_.c_str(), 0);
        errno = error;
        ownName_.clear();
    }
}

Status TemporaryFile::checkOwnName() {
    struct stat named, held;
    if (::fstatat(folder_, ownName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(fd_.get(), &held) != 0) {
        return LastSystemFailure();
    }
    if (S_ISLNK(named.st_mode)) {
        return SystemFailure(ELOOP);
    }
    if (!SameFile(named, held)) {
        return SystemFailure(EBUSY);
    }
    return {};
}

Status TemporaryFile::closeWritten() {
    Descriptor second;
    // For reading only where its mode lets its owner only read it (a umask of 0222).
    for (const int access : {O_RDWR, O_RDONLY}) {
        if (ownName_.empty()) {
            second.reset(::open(ProcPath(fd_.get()).c_str(), access | O_CLOEXEC | O_NOCTTY));
        } else {
            second.reset(::openat(folder_, ownName_.c_str(),
                                  access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        }
        if (second || errno != EACCES) {
            break;
        }
    }
    if (!second) {
        return LastSystemFailure();
    }
    struct stat written, opened;
    if (::fstat(fd_.get(), &written) != 0 || ::fstat(second.get(), &opened) != 0) {
        return LastSystemFailure();
    }
    if (!SameFile(written, opened)) {
        return SystemFailure(EBUSY);
    }
    if (::close(fd_.release()) != 0) {
        return LastSystemFailure();
    }
    fd_ = std::move(second);
    return {};
}

Status TemporaryFile::nameIt() {
    const std::string from = ProcPath(fd_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix_ + UniqueSuffix();
        if (::linkat(AT_FDCWD, from.c_str(), folder_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ownName_ = candidate;
            return {};
        }
        if (errno != EEXIST) {
            return LastSystemFailure();
        }
    }
    return SystemFailure(EEXIST);
}

Status TemporaryFile::flushNamed() {
    if (::fsync(fd_.get()) != 0) {
        return LastSystemFailure();
    }
    return {};
}

Status TemporaryFile::install(const std::string& target, bool replacing) {
    const char* to = target.c_str();
    if (ownName_.empty() && !replacing) {
        // An unnamed file takes a free name at once: a link fails where the name is taken.
        if (::linkat(AT_FDCWD, ProcPath(fd_.get()).c_str(), folder_, to, AT_SYMLINK_FOLLOW) != 0) {
            return LastSystemFailure();
        }
        return flushNamed();
    }
    if (ownName_.empty()) {
        // No rename takes an unnamed file: it is given a name for the moment of the rename, and
        // that name must still lead to it.
        if (Status named = nameIt(); !named) {
            return named;
        }
        if (Status same = checkOwnName(); !same) {
            return same;
        }
        if (Status flushed = flushNamed(); !flushed) {
            return flushed;
        }
    }
    const char* from = ownName_.c_str();
    if (replacing ? ::renameat(folder_, from, folder_, to) == 0
                  : ::renameat2(folder_, from, folder_, to, RENAME_NOREPLACE) == 0) {
        ownName_.clear(); // the file has the other name now
        return {};
    }
    if (replacing || (errno != EINVAL && errno != ENOSYS)) {
        return LastSystemFailure();
    }
    // No rename that keeps a name free here: a hard link does the same, and the temporary name
    // goes with the object.
    if (::linkat(folder_, from, folder_, to, 0) != 0) {
        return LastSystemFailure();
    }
    return {};
}

bool IsTemporaryFileOf(std::string_view entry, const std::string& name) {
    return IsUniquelyNamed(entry, TemporaryPrefix(name));
}

std::vector<std::string> TemporaryFilesBeside(int folder, const std::string& name) {
    std::vector<std::string> names;
    posix::DirectoryListing listing(folder);
    while (const char* entry = listing.next()) {
        if (IsTemporaryFileOf(entry, name)) {
            names.emplace_back(entry);
        }
    }
    return names;
}

void RemoveLeftoverTemporaryFiles(int folder, const std::vector<std::string>& names,
                                  const struct timespec& now, bool anyAge, const std::string& own) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(LeftoverAge).count();
    for (const std::string& entry : names) {
        struct stat st;
        if (own != entry && ::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && (anyAge || st.st_mtim.tv_sec + age <= now.tv_sec)) {
            ::unlinkat(folder, entry.c_str(), 0);
        }
    }
}

} // namespace platform
