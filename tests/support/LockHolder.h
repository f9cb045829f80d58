// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <sys/types.h>

namespace testsupport {

// Another process that takes locks and holds them until it is ended, as another program would.
// `take` runs in a child of the test, which may call only functions safe after a fork, and says
// whether it took them all; the child then waits to be killed, which the destructor does.
class LockHolder {
public:
    explicit LockHolder(const std::function<bool()>& take);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the child took its locks and holds them now.
    bool holding() const { return holding_; }

private:
    pid_t child_ = -1;
    bool holding_ = false;
};

} // namespace testsupport
