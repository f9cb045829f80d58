// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// A profile file larger than this is treated as unreadable: reads give the default and writes
// fail (EFBIG), so that a runaway or hostile file can neither exhaust memory nor freeze the
// caller. Settings files are a few kilobytes; this leaves room for files thousands of times
// larger.
inline constexpr std::uint64_t MaxProfileFileSize = std::uint64_t{64} << 20; // 64 MiB

// How long a write, or a session of writes, waits in all for the writers' locks, for a file that
// keeps being replaced, or for one that vanished while another machine replaces it.
inline constexpr std::chrono::milliseconds LockPatience{5000};

} // namespace platform
