// SPDX-License-Identifier: MIT
// Test helper for the network file system tests: holds a write lock on a whole file, as another
// program on another machine could, until it is killed or SECONDS have passed.
//
//   netfs_lock_holder FILE SECONDS
//
// The lock is an open-file-description record lock (the kind network file systems carry to the
// server), taken with waiting. Prints "locked" once it is held, or the name of errno after a
// failure (and then exits with 1).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: netfs_lock_holder FILE SECONDS\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
        const char* name = ::strerrorname_np(errno);
        std::printf("%s\n", name != nullptr ? name : "unknown error");
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    ::sleep(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    return 0;
}
