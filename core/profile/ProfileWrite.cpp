// SPDX-License-Identifier: MIT
#include "core/profile/ProfileWrite.h"

#include "core/profile/InPlaceRewrite.h"
#include "core/profile/ProfileLimits.h"
#include "core/profile/ProfileLock.h"
#include "core/profile/ProfileOpen.h"
#include "core/profile/ProfileSave.h"
#include "core/text/ProfileEncoding.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>

// A save, step by step (the one description of it; the units name their own step):
//   1. lock  the writers' locks on the folder and on the file (ProfileLock.h)
//   2. read  the locked file, checked to be the one its name stands for; where an interrupted
//            rewrite left a copy of the old content, that is put back first (InPlaceRewrite.h)
//   3. plan  each entry's edit on the text, one after the other, against one index of it
//            (ProfileEncoding.h); the result is made in one pass
//   4. save  once, the way the file's situation calls for (ProfileSave.cpp tells which)
// A round that finds the file replaced, vanished or not there yet (Round) goes back to 1 and
// plans every entry again on what is there, until the save's deadline. A file that is not there
// may be for good, or only while another machine replaces it: one this save has seen is waited
// for a moment (VanishedPatience, within the save's deadline), and never made anew; any other is
// made, and only while its name is free.
namespace platform {

namespace {

constexpr std::chrono::milliseconds Pause{20}; // before looking again
// How long a file this save has seen may stay gone before the save fails with ENOENT: a replace on
// another machine shows a missing name for a few looks at most; a file deleted stays gone, and
// waiting the whole deadline for it would only freeze the caller.
constexpr std::chrono::milliseconds VanishedPatience{200};

} // namespace

PendingSave::PendingSave(std::string windowsPath, std::function<void()> whileWaiting)
    : windowsPath_(std::move(windowsPath)), whileWaiting_(std::move(whileWaiting)) {
    handle_.windowsPath = windowsPath_;
}

PendingSave::~PendingSave() = default;

void PendingSave::abandon(const Failure& failure) {
    if (!entryFailed_) {
        entryFailed_ = failure;
    }
}

Status PendingSave::start() {
    if (!deadline_) { // the first call: firstRead() sets the deadline first
        if (Status read = firstRead(); !read) {
            failed_ = read.failure();
        }
    }
    if (failed_) {
        return *failed_;
    }
    if (cannotWrite_) {
        return *cannotWrite_;
    }
    return {};
}

Status PendingSave::set(const std::string& section, const std::string& key,
                        const std::string& value) {
    if (Status started = start(); !started && !cannotWrite_) {
        return started;
    }
    if (!plan_) {
        plan_ = std::make_unique<ProfileFileEditPlan>(before_);
    }
    if (plan_->set(section, key, value, MaxProfileFileSize) == ProfileEditPlan::Outcome::Refused) {
        const Failure tooLarge = SystemFailure(EFBIG);
        abandon(tooLarge);
        return tooLarge;
    }
    entries_.push_back({section, key, value});
    return {};
}

Status PendingSave::firstRead() {
    deadline_.emplace(LockPatience, whileWaiting_);
    Status read = readUntilSettled();
    if (!read && read.failure().kind == Failure::Kind::ReadOnly) {
        // Nothing may be written: the file is read and the entries planned all the same, since a
        // save that changes nothing needs no write access.
        cannotWrite_ = read.failure();
        DropFile(handle_); // read where the save's walk found it; the writers' lock goes at commit
        Result<std::string> content = ReadInFolder(handle_);
        if (content) {
            note(handle_, true, false); // judged at commit, where the save still holds it
        } else if (content.failure().error != ENOENT) {
            return *cannotWrite_;
        } else if (found_.path.empty() && handle_.folder) {
            found_.path = handle_.shownPath(); // gone since: where it would be made
        }
        before_ = content ? std::move(*content) : std::string();
    } else if (!read) {
        return read;
    }
    plan_.reset(); // made on the first entry, on the text as read
    return {};
}

// Locks and reads the file (none may be there) as often as it takes to find it in one place.
Status PendingSave::readUntilSettled() {
    for (;;) {
        Result<Round> round = readRound();
        if (!round) {
            return round.failure();
        }
        if (*round == Round::Done || *round == Round::Missing) {
            return {};
        }
        if (Status waited = beforeNextRound(*round); !waited) {
            return waited;
        }
    }
}

// Steps 1 and 2: locks the file, and reads it when it is there.
Result<Round> PendingSave::readRound() {
    if (Status locked = LockForWriting(handle_, *deadline_); !locked) {
        const int error = locked.failure().error;
        if (error == ESTALE) {
            return Round::Stale; // a stale handle on the way is a replace under way
        }
        if (error == ENOENT && handle_.folder && locked.failure().kind == Failure::Kind::System) {
            return Round::Missing;
        }
        return locked.failure();
    }
    if (!handle_.exists()) {
        before_.clear();
        note(handle_, false);
        return Round::Missing;
    }
    seen_ = true;
    note(handle_, true, false); // judged once, for the file the save ends with (commit)
    return readLockedFile();
}

// Reads the locked file through the descriptor that holds its lock.
Result<Round> PendingSave::readLockedFile() {
    const auto afterFailedLook = [](const Failure& failure) -> Result<Round> {
        return failure.error == ESTALE   ? Result<Round>(Round::Stale)
               : failure.error == ENOENT ? Result<Round>(Round::Missing)
                                         : Result<Round>(failure);
    };
    if (::fstat(handle_.file.get(), &handle_.status) != 0) {
        return afterFailedLook(LastSystemFailure());
    }
    if (static_cast<std::uint64_t>(handle_.status.st_size) > MaxProfileFileSize) {
        return SystemFailure(EFBIG);
    }
    Result<std::string> content = ReadContent(handle_);
    if (!content) {
        return afterFailedLook(content.failure());
    }
    // SMB enforces the lock against this writer's own other descriptors, and the file is never
    // replaced there: the name's identity, checked when locking, is enough.
    if (handle_.share != Share::Smb && !ConfirmNamed(handle_, *content)) {
        return Round::OtherFile; // replaced while it was being locked
    }
    if ((handle_.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Read-only, like the Windows attribute that binds administrators too: root included.
        cannotWrite_ = MakeFailure(Failure::Kind::ReadOnly, EACCES, handle_.shownPath(),
                                   handle_.status.st_uid);
        before_ = std::move(*content);
        return Round::Done;
    }
    Result<std::vector<Recovered>> recovered =
        RecoverInterruptedRewrite(handle_, *content, &*deadline_);
    if (!recovered) {
        return recovered.failure();
    }
    recovered_.insert(recovered_.end(), recovered->begin(), recovered->end());
    before_ = std::move(*content);
    return Round::Done;
}

void PendingSave::note(const ProfileHandle& handle, std::optional<bool> read, bool judge) {
    found_.path = handle.shownPath();
    found_.read = read;
    // A file not judged counts as exposed until it is.
    found_.exposure = judge ? FileExposure(handle) : NoFileExposure(found_.path);
}

// Waits as a round that did not end the save calls for, before the next one; fails once the
// deadline has passed.
Status PendingSave::beforeNextRound(Round round) {
    if (round == Round::Missing && !vanished_) {
        vanished_.emplace(VanishedPatience);
    }
    const bool failing = deadline_->passed() || (round == Round::Missing && vanished_->passed());
    if (failing && handle_.exists()) {
        note(handle_, found_.read, true); // the last file the save had, judged before it goes
    }
    DropFile(handle_);
    if (failing) {
        return round == Round::Missing
                   ? SystemFailure(ENOENT)
                   : MakeFailure(Failure::Kind::KeptReplaced, ESTALE, handle_.shownPath());
    }
    if (round != Round::OtherFile) {
        deadline_->pause(Pause); // let the server's replace settle
    }
    return {};
}

Status PendingSave::commit() {
    if (!committed_) {
        committed_ = !deadline_ ? Status() : failed_ ? Status(*failed_) : saveUntilDone();
        if (handle_.exists()) {
            note(handle_, true); // the file the save left
        } else if (found_.path.empty() && handle_.folder) {
            found_.path = handle_.shownPath();
        }
        LetGo(handle_);
    }
    return *committed_;
}

// Saves what was planned; where a round finds the file replaced or gone, reads what is there and
// plans every entry again.
Status PendingSave::saveUntilDone() {
    for (;;) {
        if (entryFailed_) {
            return *entryFailed_;
        }
        // The file with every entry set, as splices of the file as read (made whole only where it
        // is rewritten in place).
        after_ = plan_ ? plan_->spliced() : SplicedText{before_, {}};
        if (after_.sameAsBase()) {
            return {}; // the file already holds every value: it is left untouched
        }
        if (cannotWrite_) {
            return *cannotWrite_;
        }
        // Step 4; a file gone since it was seen is waited for.
        const Result<Round> round = !handle_.exists() && seen_
                                        ? Result<Round>(Round::Missing)
                                        : SaveContent(handle_, before_, after_);
        if (!round) {
            return round.failure();
        }
        if (*round == Round::Done) {
            return {};
        }
        if (Status waited = beforeNextRound(*round); !waited) {
            return waited;
        }
        if (Status read = readUntilSettled(); !read) {
            return read;
        }
        // Plans every entry again, on the text as read now.
        plan_.reset();
        entryFailed_.reset();
        for (const Entry& entry : std::exchange(entries_, {})) {
            set(entry.section, entry.key, entry.value);
        }
    }
}

} // namespace platform
