// SPDX-License-Identifier: MIT
#include "core/files/Failure.h"

#include <cerrno>

namespace platform {

Failure SystemFailure(int error) {
    Failure failure;
    failure.error = error;
    // Only EFBIG picks a kind; EACCES, for one, stays System, so a caller meaning ReadOnly must
    // name it.
    failure.kind = error == EFBIG ? Failure::Kind::TooLarge : Failure::Kind::System;
    return failure;
}

Failure LastSystemFailure() {
    // errno is read before the Failure is built.
    return SystemFailure(errno);
}

// Stores kind and error as given, without checking that they agree.
Failure MakeFailure(Failure::Kind kind, int error, std::string path, uid_t owner) {
    Failure failure;
    failure.kind = kind;
    failure.error = error;
    failure.path = std::move(path);
    failure.owner = owner;
    return failure;
}

} // namespace platform
