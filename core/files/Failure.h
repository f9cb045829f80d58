// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <sys/types.h>

// Why a step on a profile file, a path or a program did not succeed. A failure is made where the
// step failed, with the system's error number of that moment, and travels up by value; errno is
// set from it only by the Windows-style functions of ProfileFile.h, and the window names its kind
// to a person.
namespace platform {

struct Failure {
    enum class Kind {
        System,         // the system refused a step, or memory ran out; `error` says why
        FolderMissing,  // a folder on the way is missing, or is no folder (ENOENT, ENOTDIR)
        NotAFile,       // the name is something else than a regular file: a FIFO, a device
                        // (EINVAL), a folder (EISDIR), a link that cannot be followed (ELOOP)
        TooLarge,       // larger than MaxProfileFileSize, or would grow beyond it (EFBIG)
        ReadOnly,       // no write permission bit, or the caller may not write it (EACCES,
                        // EPERM, EROFS)
        LinkRefused,    // a symbolic link on the way belongs to another user (EACCES); `path`
                        // and `owner` name it
        DanglingLink,   // the file's name is the user's own link to nothing, and no file is made
                        // through a link (ENOENT); `path` names it
        LockHeld,       // another program kept the writers' lock until the deadline (EWOULDBLOCK)
        KeptReplaced,   // the file kept being replaced, or its handle going stale, until the
                        // deadline (ESTALE)
        NotFlushed,     // the new content has the file's name, but the folder could not be
                        // flushed: a power cut may still lose it
        Mixed,          // a rewrite in place failed half-way and could not be undone: the file
                        // may hold old and new bytes mixed; `path` names the whole copy kept
        BackupInTheWay, // a copy of the file from an interrupted save that the caller may
                        // neither remove nor mark done: `path` and `owner` name it
        // An interrupted rewrite's copy that only its owner or root may put back: the file may
        // hold two versions mixed, and is neither read nor written (EUCLEAN); `path` and `owner`
        // name the copy.
        BackupUntrusted,
    };

    Kind kind = Kind::System;
    int error = 0;    // the errno the Windows-style functions report for it
    std::string path; // absolute: the link, the copy, or the missing folder's file
    uid_t owner = 0;  // of the link, the copy or the read-only file
};

// A failure of the system's, by its error number; the kind follows from the number where it
// says more than "the system refused" (ENOENT names a missing folder only where the caller
// knows it is one).
Failure SystemFailure(int error);
// The same with errno as it is now: call it right after the failed system call.
Failure LastSystemFailure();
Failure MakeFailure(Failure::Kind kind, int error, std::string path = {}, uid_t owner = 0);

// A value, or why there is none.
template <typename T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const Failure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure failure_;
};

// Success, or why not.
class Status {
public:
    Status() = default;
    Status(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return !failure_; }
    const Failure& failure() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

} // namespace platform
