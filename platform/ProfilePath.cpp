// SPDX-License-Identifier: MIT
#include "platform/ProfilePath.h"

#include "platform/AsciiText.h"
#include "platform/ProfileFile.h"
#include "platform/WindowsPath.h"

#include <cerrno>
#include <climits>
#include <deque>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;

// How many symbolic links one path may pass through, as the kernel allows.
constexpr int MaxLinks = 40;

// A component still to be found; those of a link's target are matched exactly, as this system
// wrote them.
struct Component {
    std::string name;
    bool ignoreCase;
};

std::deque<Component> Components(std::string_view path, bool windows) {
    std::deque<Component> components;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() &&
               (windows ? IsSeparator(path[end]) : path[end] == '/') == false) {
            ++end;
        }
        if (end > start) {
            components.push_back({std::string(path.substr(start, end - start)), windows});
        }
        start = end + 1;
    }
    return components;
}

// The entry of the folder that a component stands for, and its status (not following a link):
// the name as written when it is there, else the first entry in byte order that equals it
// ignoring ASCII case, when allowed. std::nullopt when there is none.
std::optional<std::string> FindEntry(int folder, const Component& component, struct stat& st) {
    if (::fstatat(folder, component.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return component.name;
    }
    if (!component.ignoreCase || errno != ENOENT) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    posix::DirectoryListing listing(folder);
    while (const char* entry = listing.next()) {
        const std::string_view name(entry);
        if (EqualsIgnoringAsciiCase(name, component.name) && (!best || name < *best)) {
            best = std::string(name);
        }
    }
    if (!best || ::fstatat(folder, best->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        errno = ENOENT;
        return std::nullopt;
    }
    return best;
}

// Whether a link in a folder may be followed: it belongs to the user, to root, or to the folder's
// owner, who could put any file there anyway.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    const uid_t user = ::geteuid();
    return link.st_uid == user || link.st_uid == 0 || link.st_uid == folder.st_uid;
}

std::optional<std::string> LinkTarget(int folder, const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0) {
        return std::nullopt;
    }
    if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

} // namespace

std::string PathOfDescriptor(int fd) {
    std::string path(PATH_MAX, '\0');
    if (fd == AT_FDCWD) {
        return ::getcwd(path.data(), path.size()) != nullptr ? path.c_str() : "";
    }
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path;
}

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Opens a folder for finding entries (O_PATH: searching a folder needs no permission to list
// it), never through a link, and adds it to the folders passed.
bool Enter(std::vector<ProfileLocation::PassedFolder>& folders, int parent, const char* name) {
    Descriptor fd(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        return false;
    }
    folders.push_back({std::move(fd), status});
    return true;
}

} // namespace

std::string ProfileLocation::shownPath() const {
    return Joined(PathOfDescriptor(folder.get()), name);
}

std::optional<ProfileLocation> LocateProfileFile(const std::string& windowsPath,
                                                 LinkRefusal* refusal) {
    std::deque<Component> todo = Components(windowsPath, true);
    // A leading separator names the root, as it names the root of the current drive on Windows.
    const bool fromRoot = !windowsPath.empty() && IsSeparator(windowsPath.front());
    if (todo.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    ProfileLocation location;
    auto& folders = location.folders;
    if (!Enter(folders, AT_FDCWD, fromRoot ? "/" : ".")) {
        return std::nullopt;
    }
    int links = 0;
    bool finalLink = false;
    while (!todo.empty()) {
        const Component component = std::move(todo.front());
        todo.pop_front();
        const bool last = todo.empty();
        struct stat st;
        const ProfileLocation::PassedFolder& here = folders.back();
        const std::optional<std::string> entry = FindEntry(here.fd.get(), component, st);
        if (!entry && (!last || errno != ENOENT)) {
            return std::nullopt; // a folder on the way is missing, or cannot be searched
        }
        if (entry && S_ISLNK(st.st_mode)) {
            if (!MayFollow(st, here.status)) {
                if (refusal != nullptr) {
                    *refusal = {Joined(PathOfDescriptor(here.fd.get()), *entry), st.st_uid, false};
                }
                errno = EACCES;
                return std::nullopt;
            }
            const std::optional<std::string> target = LinkTarget(here.fd.get(), *entry);
            if (!target) {
                return std::nullopt;
            }
            if (++links > MaxLinks) {
                errno = ELOOP;
                return std::nullopt;
            }
            if (last && !finalLink) {
                finalLink = true;
                location.link = {Joined(PathOfDescriptor(here.fd.get()), *entry), st.st_uid, true};
            }
            std::deque<Component> from = Components(*target, false);
            todo.insert(todo.begin(), from.begin(), from.end());
            if (target->front() == '/' && !Enter(folders, AT_FDCWD, "/")) {
                return std::nullopt;
            }
            if (todo.empty()) { // a link to "/"
                errno = EISDIR;
                return std::nullopt;
            }
            continue;
        }
        if (last) {
            location.name = entry ? *entry : component.name;
            location.exists = entry.has_value();
            location.throughLink = finalLink;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return std::nullopt;
        }
        if (!Enter(folders, here.fd.get(), entry->c_str())) {
            if ((errno == ELOOP || errno == ENOTDIR) && ++links <= MaxLinks) {
                todo.push_front(component); // changed since it was looked at: look again
                continue;
            }
            return std::nullopt;
        }
    }
    // The folder that holds the file, open for reading: writers lock it, flush it and list it.
    const int holding = folders.back().fd.get();
    location.folder.reset(::openat(holding, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!location.folder) { // searchable, not listable: enough to read the file
        location.folder.reset(::openat(holding, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!location.folder) {
        return std::nullopt;
    }
    return location;
}

int OpenProfileForReading(int folder, const char* name, struct stat& st) {
    Descriptor fd(
        ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (static_cast<std::uint64_t>(st.st_size) > MaxProfileFileSize) {
        errno = EFBIG;
        return -1;
    }
    return fd.release();
}

std::optional<std::string> ReadProfileContent(int fd, const struct stat& st) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return posix::ReadFully(fd, static_cast<std::size_t>(st.st_size), MaxProfileFileSize);
}

ProfileFileDescription DescribeProfileFile(const std::string& windowsPath) {
    ProfileFileDescription description;
    LinkRefusal refusal;
    if (const std::optional<ProfileLocation> location = LocateProfileFile(windowsPath, &refusal)) {
        description.path = location->shownPath();
        if (location->throughLink && !location->exists) {
            description.refusedLink = location->link;
        }
        return description;
    }
    if (errno == EACCES && !refusal.link.empty()) {
        description.refusedLink = refusal;
    }
    // A folder on the way is missing: where the file would be, as written.
    const std::string mapped = MapWindowsPath(windowsPath);
    description.path = !mapped.empty() && mapped.front() == '/'
                           ? mapped
                           : Joined(PathOfDescriptor(AT_FDCWD), mapped);
    return description;
}

} // namespace platform
