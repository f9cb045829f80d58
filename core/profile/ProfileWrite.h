// SPDX-License-Identifier: MIT
#pragma once

#include "core/files/Failure.h"
#include "core/profile/ProfileHandle.h"
#include "core/profile/Recovered.h"
#include "core/text/ProfileText.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One save of a profile file, of any number of entries; how it goes is told in ProfileWrite.cpp.
namespace platform {

class ProfileFileEditPlan;

class PendingSave {
public:
    // whileWaiting, when given, is called whenever the save waits: for a lock another program
    // holds, or for a file another machine is replacing.
    explicit PendingSave(std::string windowsPath, std::function<void()> whileWaiting = {});
    ~PendingSave();
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;

    // Sets Key of Section to Value. The first call takes the writers' locks and reads the file;
    // each call plans its edit on the text as the entries before it left it, so the result is
    // byte for byte that of one write after the other. Nothing is written yet. A failure of the
    // locks or of reading the file fails this and every later call; one of the entry (a file that
    // would grow beyond MaxProfileFileSize) fails the entry only. `key` must be storable.
    Status set(const std::string& section, const std::string& key, const std::string& value);

    // An entry could not be set (it would make the file too large, or the caller ran out of
    // memory): the save writes nothing, and commit() tells the first such failure.
    void abandon(const Failure& failure);

    // Takes the locks and reads the file, as the first set() does, which puts back what an
    // interrupted rewrite left. Fails when that failed, or with ReadOnly when the file may only be
    // read.
    Status start();

    // Writes every entry set, in one save, and lets the locks go. Nothing is written when an
    // entry failed, or when the file already holds every value (then no write access is needed).
    // Once: later calls return the same.
    Status commit();

    // What putting back an interrupted rewrite did on the way.
    const std::vector<Recovered>& recovered() const { return recovered_; }

    // What the save's own walk and descriptor found of the file, the last time it looked (after
    // commit(): the file the save left).
    struct Found {
        std::string path; // its absolute path, or where it would be made; empty before any look
        // Whether it was there and read; nothing when the save did not get as far as the file
        // (its folder missing, or the writers' lock of the folder held by another program).
        std::optional<bool> read;
        std::optional<Exposure> exposure; // see FileExposure(const ProfileHandle&)
    };
    const Found& found() const { return found_; }

private:
    Status firstRead();
    Status readUntilSettled();
    Result<Round> readRound();
    Result<Round> readLockedFile();
    void note(const ProfileHandle& handle, std::optional<bool> read, bool judge = true);
    Status saveUntilDone();
    Status beforeNextRound(Round round);

    std::string windowsPath_;
    std::function<void()> whileWaiting_;
    std::optional<Deadline> deadline_; // set once the save has begun
    std::optional<Deadline>
        vanished_; // set when the file is first found gone (see ProfileWrite.cpp)
    ProfileHandle handle_;
    std::optional<Failure> cannotWrite_; // reading only: why the file may not be written
    std::optional<Failure> failed_;      // sticky: the locks or the file's reading failed
    std::optional<Failure> entryFailed_; // an entry could not be set
    std::optional<Status> committed_;
    struct Entry {
        std::string section, key, value;
    };
    std::vector<Entry> entries_;
    std::string before_;                        // the file as read under the locks ("" for none)
    std::unique_ptr<ProfileFileEditPlan> plan_; // every entry set, on before_
    SplicedText after_;                         // what the plan makes of before_, once it is saved
    bool seen_ = false; // a file of that name was there at some time during this save
    std::vector<Recovered> recovered_;
    Found found_;
};

} // namespace platform
