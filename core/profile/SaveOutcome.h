// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// How a save of the file's new content came out, when it did not fail.
enum class SaveOutcome {
    Saved,
    // The file came or went meanwhile: look for it again, lock and read what is there, and save
    // that.
    Vanished,
    // The file was replaced meanwhile, on its server (a stale handle): the same, within the
    // save's deadline.
    Replaced,
};

} // namespace platform
