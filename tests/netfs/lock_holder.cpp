// SPDX-License-Identifier: MIT
// Test helper for the network file system tests: holds a write lock on a whole file, as another
// program on another machine could, until it is killed or SECONDS have passed. With "read", it
// opens the file for reading only and holds a read lock, as anyone who may read the file can.
//
//   netfs_lock_holder FILE SECONDS [read]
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
    const bool read = argc == 4 && std::strcmp(argv[3], "read") == 0;
    if (argc != 3 && !read) {
        std::fprintf(stderr, "usage: netfs_lock_holder FILE SECONDS [read]\n");
        return 2;
    }
    const int fd = ::open(argv[1], (read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW);
    struct flock lock = {};
    lock.l_type = read ? F_RDLCK : F_WRLCK;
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
