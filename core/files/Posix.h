// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

// The small POSIX helpers every platform file uses: descriptors that close themselves, reads and
// writes that finish what they start, and the one check of what a path is.
namespace platform::posix {

// Sets errno and returns false, for functions that report failure as false with errno set.
inline bool Fail(int error) {
    errno = error;
    return false;
}

// A file descriptor closed when it goes away; closing keeps errno, since a close error on a file
// that was only read or locked means nothing to the caller.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over, for a close whose result counts.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and takes fd instead.
    void reset(int fd = -1);

private:
    int fd_;
};

// The entries of a folder, read through a descriptor of their own (the folder's own descriptor
// keeps its position untouched).
class DirectoryListing {
public:
    // Lists the folder open as folder; a path for a folder not open yet ("" is the current one).
    explicit DirectoryListing(int folder);
    explicit DirectoryListing(const std::string& path);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // The next entry's name, "." and ".." included; null at the end, or when the folder could
    // not be opened or read: error() then tells why.
    const char* next();
    // 0 after the last entry; otherwise the errno with which opening or reading failed.
    int error() const { return error_; }

private:
    DIR* dir_ = nullptr;
    int error_ = 0;
};

// Reads a file to its end from where its offset stands, expecting about `expected` bytes (one
// read when it holds that many). std::nullopt with errno set when a read fails, or EFBIG when it
// holds more than `limit` bytes.
std::optional<std::string> ReadFully(int fd, std::size_t expected, std::uint64_t limit);

// Writes all of data at offset, however many calls it takes. False with errno set otherwise (EIO
// when the system writes nothing and gives no reason).
bool WriteFullyAt(int fd, std::string_view data, off_t offset);

// Writes all of data to a pipe or a stream. False with errno set otherwise (EIO when the system
// writes nothing and gives no reason). Async-signal-safe: a child between fork and exec may use
// it.
bool WriteFully(int fd, const void* data, std::size_t size);

// Reads up to size bytes, stopping early only at the end of the stream: the number read, or -1
// with errno set when a read failed. Async-signal-safe.
ssize_t ReadUpTo(int fd, void* data, std::size_t size);

// The path through which a descriptor's file, named or not, can be opened, linked or looked at
// again: /proc/self/fd/N.
std::string ProcPath(int fd);

// Whether a and b are the same file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks a descriptor's whole file for writing with an open-file-description lock, without
// waiting: 0, or the errno.
int LockWholeFile(int fd);

// Whether path names a regular file, symbolic links followed.
bool IsRegularFile(const std::string& path);

// The absolute path of an open file or folder, or of the current directory for AT_FDCWD, however
// long; empty when the system cannot tell.
std::string PathOfDescriptor(int fd);

// The absolute path of what path names, every link followed and every "." and ".." taken out
// (realpath); empty when it cannot be found.
std::string RealPath(const std::string& path);

// Whether path lies below folder, both real paths (see RealPath).
bool LiesBelow(const std::string& path, const std::string& folder);

// folder + "/" + name, without doubling a '/' at the end of folder.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace platform::posix
