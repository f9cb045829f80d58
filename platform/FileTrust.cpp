// SPDX-License-Identifier: MIT
#include "platform/FileTrust.h"

#include "platform/Posix.h"
#include "platform/ProfileOpen.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Who besides the owner may write, by an access control list.
struct AclWriter {
    enum class Kind { None, OwningGroup, Other, User, Group } kind = Kind::None;
    unsigned id = 0;
};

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

    // The first entry beyond the owner's that lets someone write; Kind::None when there is none,
    // or no list.
    AclWriter writer() const {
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
                return {AclWriter::Kind::Other, 0};
            }
            if (!maskWrites) {
                continue;
            }
            if (tag == ACL_GROUP_OBJ) {
                return {AclWriter::Kind::OwningGroup, 0};
            }
            if (tag == ACL_USER || tag == ACL_GROUP) {
                void* qualifier = ::acl_get_qualifier(each);
                if (qualifier == nullptr) {
                    continue;
                }
                const unsigned id = *static_cast<unsigned*>(qualifier);
                ::acl_free(qualifier);
                if (tag == ACL_USER && !IsUserOrRoot(id)) {
                    return {AclWriter::Kind::User, id};
                }
                if (tag == ACL_GROUP) {
                    return {AclWriter::Kind::Group, id};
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
    const AclWriter writer =
        ::acl_extended_file(("/proc/self/fd/" + std::to_string(fd)).c_str()) == 1
            ? AccessList(fd).writer()
            : AclWriter{};
    const bool listed = writer.kind != AclWriter::Kind::None;
    if (writer.kind == AclWriter::Kind::Other || (!listed && (st.st_mode & S_IWOTH) != 0)) {
        exposure.cause = Exposure::Cause::OthersWritable;
    } else if (writer.kind == AclWriter::Kind::OwningGroup ||
               (!listed && (st.st_mode & S_IWGRP) != 0)) {
        if (GroupOfUserAlone(st.st_gid, st.st_uid)) {
            return std::nullopt;
        }
        exposure.cause = Exposure::Cause::GroupWritable;
    } else if (listed) {
        exposure.cause = Exposure::Cause::AclWritable;
        exposure.aclEntry = writer.kind == AclWriter::Kind::User ? Exposure::AclEntry::User
                                                                 : Exposure::AclEntry::Group;
        exposure.aclId = writer.id;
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
            ExposureOf(chain[i].fd, chain[i].status, posix::PathOfDescriptor(chain[i].fd));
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

// The folders a walk passed, then the file open as fd.
std::optional<Exposure> ChainExposure(const WalkedPath& where, int fd, const struct stat& status,
                                      StickyFolders sticky) {
    std::vector<Step> chain;
    for (const PassedFolder& folder : where.folders) {
        chain.push_back({folder.fd.get(), folder.status});
    }
    chain.push_back({fd, status});
    return FirstExposure(chain, sticky);
}

} // namespace

bool GroupOfUserAlone(gid_t group, uid_t user) {
    std::vector<char> buffer(16384);
    struct group groupEntry;
    struct group* found = nullptr;
    if (::getgrgid_r(group, &groupEntry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    std::vector<char> userBuffer(16384);
    struct passwd userEntry;
    struct passwd* userFound = nullptr;
    if (::getpwuid_r(user, &userEntry, userBuffer.data(), userBuffer.size(), &userFound) != 0 ||
        userFound == nullptr) {
        return false;
    }
    int members = 0;
    // Its members by their account's own group (the user's list holds only the others).
    ::setpwent();
    std::vector<char> eachBuffer(16384);
    struct passwd each;
    struct passwd* next = nullptr;
    bool others = false;
    while (::getpwent_r(&each, eachBuffer.data(), eachBuffer.size(), &next) == 0 &&
           next != nullptr) {
        if (each.pw_gid == group) {
            ++members;
            others = others || each.pw_uid != user;
        }
    }
    ::endpwent();
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        ++members;
        others = others || std::strcmp(*member, userEntry.pw_name) != 0;
    }
    return members > 0 && !others;
}

std::optional<Exposure> FileExposure(const ProfileHandle& handle) {
    return ChainExposure(handle.where, handle.file.get(), handle.status, StickyFolders::Exempt);
}

std::optional<Exposure> ProfileFileExposure(const std::string& windowsPath) {
    ProfileHandle handle;
    handle.windowsPath = windowsPath;
    if (Status opened = OpenFolder(handle); !opened) {
        const Failure& failure = opened.failure();
        return Refused(
            Exposure::Cause::NotAFile,
            failure.kind == Failure::Kind::FolderMissing
                ? failure.path
                : posix::JoinPath(posix::PathOfDescriptor(AT_FDCWD), MapWindowsPath(windowsPath)));
    }
    const Descriptor file(
        ::openat(handle.folder.get(), handle.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!handle.where.exists || !file || ::fstat(file.get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return Refused(Exposure::Cause::NotAFile, handle.shownPath());
    }
    return ChainExposure(handle.where, file.get(), status, StickyFolders::Exempt);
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
    // From the folder down, one name at a time, never through a link: the real path has none,
    // and one put in place meanwhile is not followed.
    const Descriptor start(
        ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!start) {
        return Refused(Exposure::Cause::NotAFile, programPath);
    }
    const std::string relative = programPath.substr(folderPath == "/" ? 1 : folderPath.size() + 1);
    Result<WalkedPath> walked = WalkPath(start.get(), relative, PathStyle::Posix, LinkRule::None);
    if (!walked || !walked->exists) {
        return Refused(Exposure::Cause::NotAFile, programPath);
    }
    const Descriptor file(
        ::openat(walked->holder(), walked->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Refused(Exposure::Cause::NotAFile, programPath);
    }
    return ChainExposure(*walked, file.get(), status, StickyFolders::Count);
}

} // namespace platform
