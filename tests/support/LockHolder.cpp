// SPDX-License-Identifier: MIT
#include "LockHolder.h"

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Forks a child that runs take and reports one byte through a pipe. The parent's read waits for
// that byte, so the locks are already held, or known not to be, when the constructor returns.
LockHolder::LockHolder(const std::function<bool()>& take) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    child_ = ::fork();
    if (child_ == 0) {
        const char said = take() ? 'y' : 'n';
        if (::write(ready[1], &said, 1) != 1 || said != 'y')
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    // The parent's write end is closed by now, so a child that dies without answering ends this
    // read with 0 bytes instead of blocking it.
    holding_ = child_ > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
}

LockHolder::~LockHolder() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
}

} // namespace testsupport
