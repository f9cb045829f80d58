// SPDX-License-Identifier: MIT
#include "platform/WindowsPath.h"

#include "platform/AsciiText.h"
#include "platform/Posix.h"

#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace platform {

namespace {

// The folder's entry that equals name ignoring ASCII case; the first in byte order when several
// do, so the choice never depends on the order the file system lists them in.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
    posix::DirectoryListing listing(folder);
    std::optional<std::string> best;
    while (const char* entry = listing.next()) {
        const std::string_view entryName(entry);
        if (EqualsIgnoringAsciiCase(entryName, name) && (!best || entryName < *best)) {
            best = std::string(entryName);
        }
    }
    return best;
}

bool Exists(const std::string& path) {
    struct stat st;
    // lstat: a link names an entry of the folder even when it leads nowhere.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string MapWindowsPath(const std::string& windowsPath) {
    std::vector<std::string_view> components;
    const std::string_view path(windowsPath);
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }

    // A leading separator names the root, as it names the root of the current drive on Windows.
    const bool fromRoot = !path.empty() && IsSeparator(path.front());
    std::string result = fromRoot ? "/" : "";
    bool matching = true;
    for (const std::string_view component : components) {
        const std::string folder = result;
        if (!result.empty() && result.back() != '/') {
            result += '/';
        }
        if (matching) {
            const std::string asWritten = result + std::string(component);
            if (Exists(asWritten)) {
                result = asWritten;
                continue;
            }
            if (const std::optional<std::string> found = FindIgnoringCase(folder, component)) {
                result += *found;
                continue;
            }
            // Nothing below a missing component can exist: keep the rest as written.
            matching = false;
        }
        result += component;
    }
    return result;
}

} // namespace platform
