// SPDX-License-Identifier: MIT
#include "core/files/WindowsPath.h"

#include "core/text/AsciiText.h"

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

// A name still to be found; those of a link's target are matched exactly, as this system wrote
// them.
struct Component {
    std::string name;
    bool ignoreCase;
};

bool IsSeparatorOf(char c, PathStyle style) {
    return style == PathStyle::Windows ? IsSeparator(c) : c == '/';
}

std::deque<Component> Components(std::string_view path, PathStyle style) {
    std::deque<Component> components;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparatorOf(path[end], style)) {
            ++end;
        }
        if (end > start) {
            components.push_back(
                {std::string(path.substr(start, end - start)), style == PathStyle::Windows});
        }
        start = end + 1;
    }
    return components;
}

// The entry of the folder that a component stands for, and its status (not following a link):
// the name as written when it is there, else the first entry in byte order that equals it
// ignoring ASCII case, when allowed. ENOENT when there is none.
Result<std::string> FindEntry(int folder, const Component& component, struct stat& st) {
    if (::fstatat(folder, component.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return component.name;
    }
    const int error = errno;
    if (!component.ignoreCase || error != ENOENT) {
        return SystemFailure(error);
    }
    std::optional<std::string> best;
    posix::DirectoryListing listing(folder);
    while (const char* entry = listing.next()) {
        const std::string_view name(entry);
        if (EqualsIgnoringAsciiCase(name, component.name) && (!best || name < *best)) {
            best = std::string(name);
        }
    }
    if (listing.error() != 0) {
        return SystemFailure(listing.error());
    }
    if (!best) {
        return SystemFailure(ENOENT);
    }
    if (::fstatat(folder, best->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return LastSystemFailure();
    }
    return *best;
}

// Whether a link in a folder may be followed: it belongs to the user, to root, or to the folder's
// owner, who could put any file there anyway.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    const uid_t user = ::geteuid();
    return link.st_uid == user || link.st_uid == 0 || link.st_uid == folder.st_uid;
}

Result<std::string> LinkTarget(int folder, const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0) {
        return LastSystemFailure();
    }
    if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
        return SystemFailure(length == 0 ? ENOENT : ENAMETOOLONG);
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Opens a folder for finding entries (O_PATH: searching a folder needs no permission to list
// it), through a link only under LinkRule::Any, and adds it to the folders passed.
Status Enter(std::vector<PassedFolder>& folders, int parent, const char* name, LinkRule rule) {
    const int noFollow = rule == LinkRule::Any ? 0 : O_NOFOLLOW;
    Descriptor fd(::openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC | noFollow));
    struct stat status;
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        return LastSystemFailure();
    }
    folders.push_back({std::move(fd), status});
    return {};
}

void AppendName(std::string& path, const std::string& name) {
    path = posix::JoinPath(path, name);
}

// The names of components, as written, '/' between them.
std::string Joined(const std::deque<Component>& components) {
    std::string path;
    for (const Component& component : components) {
        AppendName(path, component.name);
    }
    return path;
}

} // namespace

Result<WalkedPath> WalkPath(int start, std::string_view path, PathStyle style, LinkRule rule,
                            MissingFolders missing) {
    std::deque<Component> todo = Components(path, style);
    const bool fromRoot = !path.empty() && IsSeparatorOf(path.front(), style);
    const bool keep = missing == MissingFolders::KeepAsWritten;
    WalkedPath walked;
    walked.mapped = fromRoot ? "/" : "";
    if (Status entered =
            Enter(walked.folders, fromRoot ? AT_FDCWD : start, fromRoot ? "/" : ".", LinkRule::Any);
        !entered) {
        if (!keep) {
            return entered.failure();
        }
        AppendName(walked.mapped, Joined(todo));
        return walked;
    }
    if (todo.empty()) {
        if (keep) {
            return walked;
        }
        return MakeFailure(Failure::Kind::FolderMissing, ENOENT,
                           posix::PathOfDescriptor(walked.holder()));
    }
    // Where the rest of the path, from `component` on, is missing: the walk ends there.
    const auto missingFrom = [&](const Component& component, int error) -> Result<WalkedPath> {
        todo.push_front(component);
        const std::string rest = Joined(todo);
        if (keep) {
            walked.exists = false;
            walked.name = todo.back().name;
            AppendName(walked.mapped, rest);
            return std::move(walked);
        }
        return MakeFailure(Failure::Kind::FolderMissing, error,
                           posix::JoinPath(posix::PathOfDescriptor(walked.holder()), rest));
    };

    int links = 0;
    bool finalLink = false;
    while (!todo.empty()) {
        const Component component = std::move(todo.front());
        todo.pop_front();
        const bool last = todo.empty();
        const int here = walked.holder();
        const struct stat hereStatus = walked.folders.back().status;
        struct stat st;
        const Result<std::string> entry = FindEntry(here, component, st);
        if (!entry) {
            const int error = entry.failure().error;
            if (error != ENOENT && !keep) {
                return entry.failure(); // a folder that cannot be searched
            }
            if (!last) {
                return missingFrom(component, ENOENT);
            }
            walked.name = component.name;
            walked.exists = false;
            AppendName(walked.mapped, component.name);
            break;
        }
        if (S_ISLNK(st.st_mode) && rule == LinkRule::Trusted) {
            const std::string link = posix::JoinPath(posix::PathOfDescriptor(here), *entry);
            if (!MayFollow(st, hereStatus)) {
                return MakeFailure(Failure::Kind::LinkRefused, EACCES, link, st.st_uid);
            }
            const Result<std::string> target = LinkTarget(here, *entry);
            if (!target) {
                return target.failure();
            }
            if (++links > MaxLinks) {
                return MakeFailure(Failure::Kind::NotAFile, ELOOP, link);
            }
            if (last && !finalLink) {
                finalLink = true;
                walked.ownLink = LinkSeen{link, st.st_uid};
            }
            std::deque<Component> from = Components(*target, PathStyle::Posix);
            todo.insert(todo.begin(), from.begin(), from.end());
            if (target->front() == '/') {
                if (Status entered = Enter(walked.folders, AT_FDCWD, "/", rule); !entered) {
                    return entered.failure();
                }
            }
            if (todo.empty()) { // a link to "/"
                return MakeFailure(Failure::Kind::NotAFile, EISDIR, link);
            }
            continue;
        }
        if (last) {
            walked.name = *entry;
            walked.exists = true;
            AppendName(walked.mapped, *entry);
            break;
        }
        if (!S_ISDIR(st.st_mode) && !(S_ISLNK(st.st_mode) && rule == LinkRule::Any)) {
            return missingFrom(component, ENOTDIR);
        }
        if (Status entered = Enter(walked.folders, here, entry->c_str(), rule); !entered) {
            const int error = entered.failure().error;
            if (rule == LinkRule::Trusted && (error == ELOOP || error == ENOTDIR) &&
                ++links <= MaxLinks) {
                todo.push_front(component); // changed since it was looked at: look again
                continue;
            }
            if (error == ENOENT || error == ENOTDIR || keep) {
                return missingFrom(component, error);
            }
            return entered.failure();
        }
        AppendName(walked.mapped, *entry);
    }
    return walked;
}

Result<OpenedPath> OpenAlongPath(int start, std::string_view path, PathStyle style, LinkRule rule) {
    Result<WalkedPath> walked = WalkPath(start, path, style, rule);
    if (!walked) {
        return walked.failure();
    }
    if (!walked->exists) {
        return SystemFailure(ENOENT);
    }
    const int noFollow = rule == LinkRule::Any ? 0 : O_NOFOLLOW;
    OpenedPath opened{std::move(*walked), Descriptor(), {}};
    opened.file = Descriptor(
        ::openat(opened.where.holder(), opened.where.name.c_str(), O_PATH | O_CLOEXEC | noFollow));
    if (!opened.file || ::fstat(opened.file.get(), &opened.status) != 0) {
        return LastSystemFailure();
    }
    return opened;
}

std::string MapWindowsPath(const std::string& windowsPath) {
    const Result<WalkedPath> walked = WalkPath(AT_FDCWD, windowsPath, PathStyle::Windows,
                                               LinkRule::Any, MissingFolders::KeepAsWritten);
    return walked ? walked->mapped : windowsPath;
}

} // namespace platform
