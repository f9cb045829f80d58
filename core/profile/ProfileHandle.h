// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/FileSystemKind.h"
#include "core/files/FileTrust.h"
#include "core/files/Posix.h"
#include "core/files/WindowsPath.h"
#include "core/profile/ProfileLock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

// The profile file while it is read or saved: one value for everything the steps of a read or a
// save need to know of it, handed from step to step.
namespace platform {

struct ProfileHandle {
    std::string windowsPath;
    // The walk that found it, links followed only as LinkRule::Trusted allows: the folders passed
    // (whoever may change one of them may put another file in place of this one).
    WalkedPath where;
    // The folder that holds it, open for reading: writers lock it, flush it and list it. O_PATH
    // when it may be searched but not read, which is enough to read the file.
    posix::Descriptor folder;
    std::string name; // the file's name in that folder
    Share share = Share::Local;

    // The file: open for reading, or for a writer for reading and writing; -1 while there is
    // none. Its status as of the last look.
    posix::Descriptor file;
    struct stat status = {};

    WriterLocks locks; // a writer's (ProfileLock.h)
    // The temporary files' names beside it, as the look for copies of its old content found them
    // under the writers' locks: the save removes the leftovers among them without listing the
    // folder again (RemoveLeftoverTemporaryFiles).
    std::optional<std::vector<std::string>> temporaries;

    bool exists() const { return static_cast<bool>(file); }
    // The file's absolute path, for messages.
    std::string shownPath() const {
        return posix::JoinPath(posix::PathOfDescriptor(folder.get()), name);
    }
};

// How one round of a save (locking and reading the file, or saving it) came out, when it did not
// fail; every round but Done is followed by another, within the save's deadline.
enum class Round {
    Done,
    // The file came or went meanwhile (or is not there yet): look for it again, lock and read
    // what is there, and save that.
    Missing,
    // The file was replaced meanwhile, on its server (a stale handle): the same.
    Stale,
    // The name stood for another file than the one locked: lock that one.
    OtherFile,
};

// Who besides the user and root could have changed the open file, judged on the walk that found
// it and on its descriptor (see FileExposure); a handle without a file counts as exposed.
inline std::optional<Exposure> FileExposure(const ProfileHandle& handle) {
    if (!handle.exists()) {
        return NoFileExposure(handle.folder ? handle.shownPath() : handle.windowsPath);
    }
    // Named by its folder and name: a file the save made unnamed has no other path.
    return FileExposure(handle.where, handle.file.get(), handle.status, handle.shownPath());
}

// The time by which a save gives up waiting, and what its caller does while it waits.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    // whileWaiting, when given, is called before each pause: a window keeps answering with it.
    explicit Deadline(std::chrono::milliseconds patience, std::function<void()> whileWaiting = {})
        : at_(Clock::now() + patience), whileWaiting_(std::move(whileWaiting)) {}
    bool passed() const { return Clock::now() >= at_; }
    // Waits for `pause`, or for less when the deadline comes sooner.
    void pause(std::chrono::microseconds pause) const {
        if (whileWaiting_) {
            whileWaiting_();
        }
        const Clock::time_point until = std::min(Clock::now() + pause, at_);
        std::this_thread::sleep_until(until);
    }

private:
    Clock::time_point at_;
    std::function<void()> whileWaiting_;
};

} // namespace platform
