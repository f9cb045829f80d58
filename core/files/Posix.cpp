// SPDX-License-Identifier: MIT
#include "core/files/Posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

// The new descriptor is in place before the old one is closed, and errno comes out unchanged, so a
// descriptor closed on a failure path does not hide the error that led there.
void Descriptor::reset(int fd) {
    const int closing = std::exchange(fd_, fd);
    if (closing >= 0) {
        const int error = errno;
        ::close(closing);
        errno = error;
    }
}

DirectoryListing::DirectoryListing(int folder) {
    // Opening "." anew gives the listing a descriptor and a read position of its own: closedir
    // leaves the caller's folder open, and an O_PATH descriptor, which cannot be read, will do as
    // `folder`.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0) {
        dir_ = ::fdopendir(listing);
        if (dir_ == nullptr) {
            error_ = errno;
            // fdopendir takes the descriptor over only when it succeeds; after a failure it has to
            // be closed here.
            Descriptor closing(listing);
        }
    } else {
        error_ = errno;
    }
}

DirectoryListing::DirectoryListing(const std::string& path)
    : dir_(::opendir(path.empty() ? "." : path.c_str())) {
    if (dir_ == nullptr) {
        error_ = errno;
    }
}

DirectoryListing::~DirectoryListing() {
    if (dir_ != nullptr) {
        const int error = errno;
        ::closedir(dir_);
        errno = error;
    }
}

// The name lies in the stream's own storage, so copy it before the next call or the listing's end.
// Null means the end or an error, and error_ tells which.
const char* DirectoryListing::next() {
    if (dir_ == nullptr) {
        return nullptr;
    }
    // readdir leaves errno as it was at the end of the folder, and sets it on an error.
    const int before = errno;
    // readdir returns null both at the end and on an error, so a stale errno would pass for a
    // failed read.
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr) {
        error_ = errno;
    }
    errno = entry == nullptr && error_ != 0 ? error_ : before;
    return entry != nullptr ? entry->d_name : nullptr;
}

// Reads from the descriptor's current position. With 10 expected and a limit of 100 the buffer
// holds 11: the first read may bring 10, the next returns 0 in the spare byte, and the result
// shrinks to 10.
std::optional<std::string> ReadFully(int fd, std::size_t expected, std::uint64_t limit) {
    // One byte more than expected, where the end of the file shows.
    std::string content(std::min<std::uint64_t>(expected, limit) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) { // It has grown since.
            // The buffer never exceeds limit + 1 bytes, so only content over the limit gets here.
            // With 60 expected and a limit of 100 it grows from 61 to 101, and filling that is
            // EFBIG.
            if (have > limit) {
                errno = EFBIG;
                return std::nullopt;
            }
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

namespace {

// Calls `write` with the number of bytes written so far until all `size` are: it writes what is
// left, once. Async-signal-safe where `write` is.
template <typename Write> bool WriteAll(std::size_t size, Write write) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = write(done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        // Nothing written and no error would repeat the same call forever, so it counts as a
        // failure.
        if (written == 0) {
            return Fail(EIO);
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

// Leaves the descriptor's own position alone. If 4 of 10 bytes for offset 100 are written, the
// next call writes 6 at 104. A failure may leave the first part written.
bool WriteFullyAt(int fd, std::string_view data, off_t offset) {
    return WriteAll(data.size(), [&](std::size_t done) {
        return ::pwrite(fd, data.data() + done, data.size() - done,
                        offset + static_cast<off_t>(done));
    });
}

bool WriteFully(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    return WriteAll(size, [&](std::size_t done) { return ::write(fd, bytes + done, size - done); });
}

// A count below `size` means the end came first; after an error the bytes already read are not
// reported.
ssize_t ReadUpTo(int fd, void* data, std::size_t size) {
    char* at = static_cast<char*>(data);
    std::size_t received = 0;
    while (received < size) {
        const ssize_t got = ::read(fd, at + received, size - received);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        received += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(received);
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Does not wait: a conflicting lock comes back at once as an error number. The lock belongs to the
// open file description, so closing another descriptor opened separately on the same file does not
// drop it. F_WRLCK needs fd open for writing.
int LockWholeFile(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET; // start and length 0: the whole file, however long it grows
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string PathOfDescriptor(int fd) {
    // Paths may be longer than PATH_MAX: the buffer grows until the whole of it fits.
    std::string path(256, '\0');
    for (;;) {
        if (fd == AT_FDCWD) {
            if (::getcwd(path.data(), path.size()) != nullptr) {
                path.resize(std::char_traits<char>::length(path.c_str()));
                return path;
            }
            if (errno != ERANGE) {
                return {};
            }
        } else {
            const ssize_t length = ::readlink(ProcPath(fd).c_str(), path.data(), path.size());
            if (length < 0) {
                return {};
            }
            // readlink cuts a long path without saying so, so a full buffer proves nothing: 256
            // bytes in 256 means another try with 512.
            if (static_cast<std::size_t>(length) < path.size()) {
                path.resize(static_cast<std::size_t>(length));
                return path;
            }
        }
        if (path.size() >= (std::size_t{1} << 24)) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

// Every part of the path must exist. A failure gives an empty string, which LiesBelow never
// accepts, on either side.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return {};
    }
    std::string result(real);
    std::free(real);
    return result;
}

// Compares text alone, so both paths should be resolved first. The slash check keeps
// "/opt/application" from counting as below "/opt/app"; a folder is not below itself.
bool LiesBelow(const std::string& path, const std::string& folder) {
    return !path.empty() && !folder.empty() && path.size() > folder.size() &&
           path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace platform::posix
