// SPDX-License-Identifier: MIT
#include "platform/FileTrust.h"

#include "platform/Posix.h"
#include "platform/ProfilePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Descriptor;

// What a folder's exposure means for what lies in it.
enum class StickyFolders {
    Exempt, // a sticky folder others may write does not expose what the user or root owns in it:
            // they can neither remove it nor rename it
    Count,  // every folder others may write counts
};

bool IsUserOrRoot(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

std::string UserName(uid_t id) {
    const struct passwd* entry = ::getpwuid(id);
    return entry != nullptr ? entry->pw_name : std::to_string(id);
}

std::string GroupName(gid_t id) {
    const struct group* entry = ::getgrgid(id);
    return entry != nullptr ? entry->gr_name : std::to_string(id);
}

// The access control list of an open file or folder (O_PATH is enough), through its entry in
// /proc, where the ACL functions take no descriptor of that kind.
class AccessList {
public:
    explicit AccessList(int fd)
        : acl_(::acl_get_file(("/proc/self/fd/" + std::to_string(fd)).c_str(), ACL_TYPE_ACCESS)) {}
    ~AccessList() {
        if (acl_ != nullptr) {
            ::acl_free(acl_);
        }
    }
    AccessList(const AccessList&) = delete;
    AccessList& operator=(const AccessList&) = delete;

    // The first entry beyond the owner's that lets someone write, as "user:NAME", "group:NAME",
    // "group" (the owning group) or "other"; empty when there is none, or no list.
    std::string writer() const {
        if (acl_ == nullptr) {
            return {};
        }
        bool maskWrites = true;
        std::vector<acl_entry_t> entries;
        acl_entry_t entry;
        for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl_, which, &entry) == 1;
             which = ACL_NEXT_ENTRY) {
            acl_tag_t tag;
            if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) {
                maskWrites = Writes(entry);
            }
            entries.push_back(entry);
        }
        for (const acl_entry_t each : entries) {
            acl_tag_t tag;
            if (::acl_get_tag_type(each, &tag) != 0 || !Writes(each)) {
                continue;
            }
            // The mask limits every entry but the owner's and others'.
            if (tag == ACL_OTHER) {
                return "other";
            }
            if (!maskWrites) {
                continue;
            }
            if (tag == ACL_GROUP_OBJ) {
                return "group";
            }
            if (tag == ACL_USER || tag == ACL_GROUP) {
                void* qualifier = ::acl_get_qualifier(each);
                if (qualifier == nullptr) {
                    continue;
                }
                const unsigned id = *static_cast<unsigned*>(qualifier);
                ::acl_free(qualifier);
                if (tag == ACL_USER && !IsUserOrRoot(id)) {
                    return "user:" + UserName(id);
                }
                if (tag == ACL_GROUP) {
                    return "group:" + GroupName(id);
                }
            }
        }
        return {};
    }

private:
    static bool Writes(acl_entry_t entry) {
        acl_permset_t permissions;
        return ::acl_get_permset(entry, &permissions) == 0 &&
               ::acl_get_perm(permissions, ACL_WRITE) == 1;
    }

    acl_t acl_;
};

// Who besides the user and root may change one file or folder, open as fd.
std::optional<Exposure> ExposureOf(int fd, const struct stat& st, const std::string& path) {
    Exposure exposure;
    exposure.path = path;
    exposure.isFolder = S_ISDIR(st.st_mode);
    exposure.owner = st.st_uid;
    exposure.group = st.st_gid;
    if (!IsUserOrRoot(st.st_uid)) {
        exposure.cause = Exposure::Cause::Owner;
        return exposure;
    }
    const std::string writer =
        ::acl_extended_file(("/proc/self/fd/" + std::to_string(fd)).c_str()) == 1
            ? AccessList(fd).writer()
            : std::string();
    if (writer == "other" || (writer.empty() && (st.st_mode & S_IWOTH) != 0)) {
        exposure.cause = Exposure::Cause::OthersWritable;
    } else if (writer == "group" || (writer.empty() && (st.st_mode & S_IWGRP) != 0)) {
        exposure.cause = Exposure::Cause::GroupWritable;
    } else if (!writer.empty()) {
        exposure.cause = Exposure::Cause::AclWritable;
        exposure.aclEntry = writer;
    } else {
        return std::nullopt;
    }
    return exposure;
}

// A chain of folders down to a file, each open (O_PATH is enough) with its status.
struct Step {
    int fd;
    struct stat status;
};

// The first exposure along the chain, the file last; sticky folders as asked. A sticky folder
// that others may write keeps what lies in it when that belongs to the user or root, since nobody
// else may remove or rename it; what belongs to another user is exposed by its own owner, next.
std::optional<Exposure> FirstExposure(const std::vector<Step>& chain, StickyFolders sticky) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        std::optional<Exposure> exposure =
            ExposureOf(chain[i].fd, chain[i].status, PathOfDescriptor(chain[i].fd));
        const bool keptBySticky = exposure && exposure->isFolder &&
                                  exposure->cause != Exposure::Cause::Owner &&
                                  sticky == StickyFolders::Exempt && i + 1 < chain.size() &&
                                  (chain[i].status.st_mode & S_ISVTX) != 0;
        if (exposure && !keptBySticky) {
            return exposure;
        }
    }
    return std::nullopt;
}

Exposure Refused(Exposure::Cause cause, const std::string& path) {
    Exposure exposure;
    exposure.path = path;
    exposure.cause = cause;
    return exposure;
}

} // namespace

std::optional<Exposure> ProfileFileExposure(const std::string& windowsPath) {
    const std::optional<ProfileLocation> location = LocateProfileFile(windowsPath);
    if (!location || !location->exists) {
        return Refused(Exposure::Cause::NotAFile, DescribeProfileFile(windowsPath).path);
    }
    const Descriptor file(
        ::openat(location->folder.get(), location->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Refused(Exposure::Cause::NotAFile, location->shownPath());
    }
    std::vector<Step> chain;
    for (const ProfileLocation::PassedFolder& folder : location->folders) {
        chain.push_back({folder.fd.get(), folder.status});
    }
    chain.push_back({file.get(), status});
    return FirstExposure(chain, StickyFolders::Exempt);
}

std::optional<Exposure> ProgramExposure(const std::string& program, const std::string& within) {
    char* real = ::realpath(program.c_str(), nullptr);
    char* folder = ::realpath(within.c_str(), nullptr);
    const bool found = real != nullptr && folder != nullptr;
    const std::string programPath = real != nullptr ? real : program;
    const std::string folderPath = folder != nullptr ? folder : within;
    std::free(real);
    std::free(folder);
    const bool inside = programPath.size() > folderPath.size() + 1 &&
                        programPath.compare(0, folderPath.size(), folderPath) == 0 &&
                        (folderPath == "/" || programPath[folderPath.size()] == '/');
    if (!found || !inside) {
        return Refused(Exposure::Cause::Outside, programPath);
    }
    // From the folder down, one component at a time, never through a link: the real path has
    // none, and one put in place meanwhile is not followed.
    std::vector<Descriptor> open;
    std::vector<Step> chain;
    open.emplace_back(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::size_t start = folderPath == "/" ? 1 : folderPath.size() + 1;
    for (;;) {
        struct stat status;
        if (!open.back() || ::fstat(open.back().get(), &status) != 0) {
            return Refused(Exposure::Cause::NotAFile, programPath);
        }
        chain.push_back({open.back().get(), status});
        if (start > programPath.size()) {
            if (!S_ISREG(status.st_mode)) {
                return Refused(Exposure::Cause::NotAFile, programPath);
            }
            break;
        }
        std::size_t end = programPath.find('/', start);
        if (end == std::string::npos) {
            end = programPath.size();
        }
        const std::string name = programPath.substr(start, end - start);
        open.emplace_back(
            ::openat(open.back().get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        start = end + 1;
    }
    return FirstExposure(chain, StickyFolders::Count);
}

} // namespace platform
