// SPDX-License-Identifier: MIT
#include "platform/Posix.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

// Wraps the POSIX calls on descriptors, folders and files. The transfer loops retry after EINTR
// and carry on after a short read or write, and closing puts errno back so that the caller can
// still report the earlier failure. ReadFully, WriteFully and ReadUpTo move the descriptor's own
// offset; WriteFullyAt leaves it alone.
void Descriptor::reset(int fd) {
    const int closing = std::exchange(fd_, fd);
    if (closing >= 0) {
        const int error = errno;
        ::close(closing);
        errno = error;
    }
}

DirectoryListing::DirectoryListing(int folder) {
    // Opening "." anew gives the listing its own descriptor and read position, so closedir leaves
    // the caller's folder open.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0) {
        dir_ = ::fdopendir(listing);
        if (dir_ == nullptr) {
            // fdopendir takes the descriptor over only when it succeeds, so here it must still be
            // closed.
            Descriptor closing(listing);
        }
    }
}

DirectoryListing::DirectoryListing(const std::string& path)
    : dir_(::opendir(path.empty() ? "." : path.c_str())) {}

DirectoryListing::~DirectoryListing() {
    if (dir_ != nullptr) {
        const int error = errno;
        ::closedir(dir_);
        errno = error;
    }
}

// The name belongs to the stream and holds only until the next call or the listing's end. Null
// means the end, a read error or a folder that did not open.
const char* DirectoryListing::next() {
    const dirent* entry = dir_ != nullptr ? ::readdir(dir_) : nullptr;
    return entry != nullptr ? entry->d_name : nullptr;
}

std::optional<std::string> ReadFully(int fd, std::size_t expected, std::uint64_t limit) {
    // One byte more than expected, where the end of the file shows.
    std::string content(std::min<std::uint64_t>(expected, limit) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) { // It has grown since.
            if (have > limit) {
                errno = EFBIG;
                return std::nullopt;
            }
            // Growth stops at limit + 1, the byte that proves a file too large: with expected 10
            // and limit 15, the sizes run 11, then 16, and a full 16 is EFBIG.
            content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(have * 2, limit + 1)));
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

bool WriteFullyAt(int fd, std::string_view data, off_t offset) {
    while (!data.empty()) {
        const ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        // Trying again after no progress could loop forever.
        if (written == 0) {
            return Fail(EIO);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

// ProcessStart.cpp calls this between fork and exec, so it must stay async-signal-safe: no
// allocation and no locks.
bool WriteFully(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A short count means the end or an error; StartProcess takes a full int as a reported failure.
std::size_t ReadUpTo(int fd, void* data, std::size_t size) {
    char* at = static_cast<char*>(data);
    std::size_t received = 0;
    while (received < size) {
        const ssize_t got = ::read(fd, at + received, size - received);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        received += static_cast<std::size_t>(got);
    }
    return received;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace platform::posix
