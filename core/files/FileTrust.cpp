// SPDX-License-Identifier: MIT
#include "core/files/FileTrust.h"

#include "core/files/Posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <gshadow.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// An entry of an access control list, beyond the owner's, that lets someone write. Unknown: an
// NFSv4 list that cannot be read or understood, or an entry for someone this machine cannot name:
// anybody, as far as anyone can tell.
struct AclWriter {
    enum class Kind { None, OwningGroup, Other, User, Group, Unknown } kind = Kind::None;
    unsigned id = 0;
};

// An entry of the accounts database (passwd, group, gshadow), with the texts it points into.
template <typename Entry> struct AccountEntry {
    Entry entry = {};
    std::vector<char> texts = std::vector<char>(16384);
    const Entry* operator->() const { return &entry; }
};

// Looks an entry up with one of the reentrant functions (getpwuid_r, getgrnam_r ...): std::nullopt
// where the database names nobody by `key`, or cannot be read.
template <typename Entry, typename Key>
std::optional<AccountEntry<Entry>> LookUp(int (*lookup)(Key, Entry*, char*, std::size_t, Entry**),
                                          Key key) {
    AccountEntry<Entry> found;
    Entry* result = nullptr;
    if (lookup(key, &found.entry, found.texts.data(), found.texts.size(), &result) != 0 ||
        result == nullptr) {
        return std::nullopt;
    }
    return found;
}

// The access control list of an open file or folder (O_PATH is enough), through its entry in
// /proc, where the ACL functions take no descriptor of that kind.
class AccessList {
public:
    explicit AccessList(int fd)
        : acl_(::acl_get_file(posix::ProcPath(fd).c_str(), ACL_TYPE_ACCESS)) {}
    ~AccessList() {
        if (acl_ != nullptr) {
            ::acl_free(acl_);
        }
    }
    AccessList(const AccessList&) = delete;
    AccessList& operator=(const AccessList&) = delete;

    // Whether the file or folder has entries beyond what its mode bits say.
    static bool Extended(int fd) { return ::acl_extended_file(posix::ProcPath(fd).c_str()) == 1; }

    // Every entry beyond the owner's that lets someone write, in the list's order (none when
    // there is no list); the user's and root's own named entries are left out.
    std::vector<AclWriter> writers() const {
        std::vector<AclWriter> found;
        if (acl_ == nullptr) {
            return found;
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
                found.push_back({AclWriter::Kind::Other, 0});
            }
            if (!maskWrites) {
                continue;
            }
            if (tag == ACL_GROUP_OBJ) {
                found.push_back({AclWriter::Kind::OwningGroup, 0});
            }
            if (tag == ACL_USER || tag == ACL_GROUP) {
                void* qualifier = ::acl_get_qualifier(each);
                if (qualifier == nullptr) {
                    continue;
                }
                const unsigned id = *static_cast<unsigned*>(qualifier);
                ::acl_free(qualifier);
                if (tag == ACL_USER && !IsUserOrRoot(id)) {
                    found.push_back({AclWriter::Kind::User, id});
                }
                if (tag == ACL_GROUP) {
                    found.push_back({AclWriter::Kind::Group, id});
                }
            }
        }
        return found;
    }

private:
    static bool Writes(acl_entry_t entry) {
        acl_permset_t permissions;
        return ::acl_get_permset(entry, &permissions) == 0 &&
               ::acl_get_perm(permissions, ACL_WRITE) == 1;
    }

    acl_t acl_;
};

// A user's or group's number as an NFSv4 list names it: digits alone, or name@domain for a name
// the accounts database knows (the domain is the NFS client's to map). std::nullopt when it names
// nobody this machine knows.
std::optional<unsigned> Nfs4Id(const std::string& who, bool group) {
    if (!who.empty() && who.size() <= 10 &&
        std::all_of(who.begin(), who.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const unsigned long long id = std::stoull(who);
        if (id <= 0xffffffffULL) {
            return static_cast<unsigned>(id);
        }
        return std::nullopt;
    }
    const std::string name = who.substr(0, who.find('@'));
    if (group) {
        const auto found = LookUp(::getgrnam_r, name.c_str());
        return found ? std::optional<unsigned>((*found)->gr_gid) : std::nullopt;
    }
    const auto found = LookUp(::getpwnam_r, name.c_str());
    return found ? std::optional<unsigned>((*found)->pw_uid) : std::nullopt;
}

// The writers an NFSv4 ACL names, where the file system keeps one (an NFSv4 mount): read through
// the descriptor's entry in /proc, which leads to the open file, not to a name. std::nullopt
// where there is none; one Unknown writer where it cannot be read or understood.
std::optional<std::vector<AclWriter>> Nfs4WritersOf(int fd, const struct stat& st) {
    // Its size first: most file systems keep no such list, and say so without a buffer.
    const std::string path = posix::ProcPath(fd);
    ssize_t size = ::getxattr(path.c_str(), "system.nfs4_acl", nullptr, 0);
    std::string value;
    if (size >= 0) {
        // The largest there can be where the list has grown since.
        value.resize(static_cast<std::size_t>(size) < XATTR_SIZE_MAX ? size : XATTR_SIZE_MAX);
        size = ::getxattr(path.c_str(), "system.nfs4_acl", value.data(), value.size());
        if (size < 0 && errno == ERANGE) {
            value.resize(XATTR_SIZE_MAX);
            size = ::getxattr(path.c_str(), "system.nfs4_acl", value.data(), value.size());
        }
    }
    if (size < 0 && (errno == ENODATA || errno == EOPNOTSUPP || errno == ENOTSUP)) {
        return std::nullopt;
    }
    const std::vector<AclWriter> unknown{{AclWriter::Kind::Unknown, 0}};
    if (size < 0) {
        return unknown;
    }
    value.resize(static_cast<std::size_t>(size));
    const std::optional<std::vector<Nfs4Writer>> entries =
        Nfs4AclWriters(value, S_ISDIR(st.st_mode));
    if (!entries) {
        return unknown;
    }
    std::vector<AclWriter> writers;
    for (const Nfs4Writer& entry : *entries) {
        const bool group = entry.who == Nfs4Writer::Who::Group;
        if (entry.who == Nfs4Writer::Who::OwningGroup) {
            writers.push_back({AclWriter::Kind::OwningGroup, 0});
        } else if (entry.who == Nfs4Writer::Who::Everyone) {
            writers.push_back({AclWriter::Kind::Other, 0});
        } else if (const std::optional<unsigned> id = entry.who == Nfs4Writer::Who::Special
                                                          ? std::nullopt
                                                          : Nfs4Id(entry.name, group);
                   !id) {
            writers.push_back({AclWriter::Kind::Unknown, 0}); // a special name, or nobody known
        } else if (group) {
            writers.push_back({AclWriter::Kind::Group, *id});
        } else if (!IsUserOrRoot(*id)) {
            writers.push_back({AclWriter::Kind::User, *id});
        }
    }
    return writers;
}

// Who besides its owner may write a file or folder open as fd: by its ACL where it has one that
// says more than its mode, else by its NFSv4 ACL and its mode, else by its mode.
std::vector<AclWriter> WritersOf(int fd, const struct stat& st) {
    if (AccessList::Extended(fd)) {
        return AccessList(fd).writers();
    }
    std::vector<AclWriter> writers = Nfs4WritersOf(fd, st).value_or(std::vector<AclWriter>());
    if ((st.st_mode & S_IWOTH) != 0) {
        writers.push_back({AclWriter::Kind::Other, 0});
    }
    if ((st.st_mode & S_IWGRP) != 0) {
        writers.push_back({AclWriter::Kind::OwningGroup, 0});
    }
    return writers;
}

// Whether the group is `user`'s private group, as Debian makes one for every account, which
// nothing can give to anyone else: it is the account's own group and has its name, no other
// account has it as its own, it lists no member but the user, and it has no group password
// (empty or locked, in the group file and, where this process may read it, in gshadow), so newgrp
// lets nobody else in. A file only that group may write is its owner's alone, as OpenSSH counts
// it. Any other group, one listing the user alone included, is not: a member removed from it may
// still hold it in a session that began before, and pam_group may hand it out. What this trusts
// is that root gave the private group to nobody (no pam_group rule, no session kept from a
// membership that was taken back, no password in a gshadow this process cannot read).
bool GroupOfUserAlone(gid_t group, uid_t user) {
    const auto groupEntry = LookUp(::getgrgid_r, group);
    const auto userEntry = groupEntry ? LookUp(::getpwuid_r, user) : std::nullopt;
    if (!userEntry) {
        return false;
    }
    const struct group* found = &groupEntry->entry;
    const struct passwd* userFound = &userEntry->entry;
    // The account's own group, by its name.
    if (userFound->pw_gid != group || std::strcmp(found->gr_name, userFound->pw_name) != 0) {
        return false;
    }
    // No password newgrp would take from someone else: none, or locked. "x" keeps it in gshadow.
    const auto noPassword = [](const char* password) {
        return password == nullptr || password[0] == '\0' || password[0] == '!' ||
               password[0] == '*';
    };
    if (found->gr_passwd != nullptr && std::strcmp(found->gr_passwd, "x") == 0) {
        const auto shadow = LookUp(::getsgnam_r, static_cast<const char*>(found->gr_name));
        if (shadow && !noPassword((*shadow)->sg_passwd)) {
            return false;
        }
    } else if (!noPassword(found->gr_passwd)) {
        return false;
    }
    // No member but the user: by their account's own group, or listed (the list holds only
    // the others, but may name the user too).
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (std::strcmp(*member, userFound->pw_name) != 0) {
            return false;
        }
    }
    ::setpwent();
    std::vector<char> eachBuffer(16384);
    struct passwd each;
    struct passwd* next = nullptr;
    bool others = false;
    while (!others && ::getpwent_r(&each, eachBuffer.data(), eachBuffer.size(), &next) == 0 &&
           next != nullptr) {
        others = each.pw_gid == group && each.pw_uid != user;
    }
    ::endpwent();
    return !others;
}

bool Has(const std::vector<AclWriter>& writers, AclWriter::Kind kind) {
    return std::any_of(writers.begin(), writers.end(),
                       [kind](const AclWriter& writer) { return writer.kind == kind; });
}

// Whether the user may write what its group may: the group is its account's own, or lists it.
bool MemberOf(uid_t user, gid_t group) {
    const auto found = LookUp(::getpwuid_r, user);
    if (!found) {
        return false;
    }
    if ((*found)->pw_gid == group) {
        return true;
    }
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    while (::getgrouplist((*found)->pw_name, (*found)->pw_gid, groups.data(), &count) == -1) {
        if (count <= static_cast<int>(groups.size())) {
            return false;
        }
        groups.resize(static_cast<std::size_t>(count));
    }
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// Who besides the user and root may change one file or folder, open as fd; the caller names it.
std::optional<Exposure> ExposureOf(int fd, const struct stat& st) {
    Exposure exposure;
    exposure.isFolder = S_ISDIR(st.st_mode);
    exposure.owner = st.st_uid;
    exposure.group = st.st_gid;
    if (!IsUserOrRoot(st.st_uid)) {
        exposure.cause = Exposure::Cause::Owner;
        return exposure;
    }
    std::vector<AclWriter> writers = WritersOf(fd, st);
    // A group only the owner is in is the owner's alone.
    if (Has(writers, AclWriter::Kind::OwningGroup) && GroupOfUserAlone(st.st_gid, st.st_uid)) {
        writers.erase(std::remove_if(writers.begin(), writers.end(),
                                     [](const AclWriter& writer) {
                                         return writer.kind == AclWriter::Kind::OwningGroup;
                                     }),
                      writers.end());
    }
    if (writers.empty()) {
        return std::nullopt;
    }
    // The first that lets someone write names the cause.
    const AclWriter& writer = writers.front();
    // An NFSv4 entry for nobody this machine can name may be anybody.
    if (writer.kind == AclWriter::Kind::Other || writer.kind == AclWriter::Kind::Unknown) {
        exposure.cause = Exposure::Cause::OthersWritable;
    } else if (writer.kind == AclWriter::Kind::OwningGroup) {
        exposure.cause = Exposure::Cause::GroupWritable;
    } else {
        exposure.cause = Exposure::Cause::AclWritable;
        exposure.aclEntry = writer.kind == AclWriter::Kind::User ? Exposure::AclEntry::User
                                                                 : Exposure::AclEntry::Group;
        exposure.aclId = writer.id;
    }
    return exposure;
}

// A chain of folders down to a file, each open (O_PATH is enough) with its status, and its path
// where the descriptor's own would not name it (a file made unnamed and linked since: its
// descriptor's path is that of the unnamed file).
struct Step {
    int fd;
    struct stat status;
    std::string path = {};
};

// The first exposure along the chain, the file last; sticky folders as asked. A sticky folder
// that others may write keeps what lies in it when that belongs to the user or root, since nobody
// else may remove or rename it; what belongs to another user is exposed by its own owner, next.
std::optional<Exposure> FirstExposure(const std::vector<Step>& chain, StickyFolders sticky) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        std::optional<Exposure> exposure = ExposureOf(chain[i].fd, chain[i].status);
        if (exposure) { // named only when exposed: the path is looked up for the message alone
            exposure->path =
                chain[i].path.empty() ? posix::PathOfDescriptor(chain[i].fd) : chain[i].path;
        }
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

// The folders a walk passed, then the file open as fd (named `path`, when given).
std::optional<Exposure> ChainExposure(const WalkedPath& where, int fd, const struct stat& status,
                                      StickyFolders sticky, std::string path = {}) {
    std::vector<Step> chain;
    for (const PassedFolder& folder : where.folders) {
        chain.push_back({folder.fd.get(), folder.status});
    }
    chain.push_back({fd, status, std::move(path)});
    return FirstExposure(chain, sticky);
}

} // namespace

std::optional<std::vector<Nfs4Writer>> Nfs4AclWriters(std::string_view xdr, bool folder) {
    // RFC 8881, 6.2.1.
    constexpr std::uint32_t Allow = 0;
    constexpr std::uint32_t Alarm = 3;
    constexpr std::uint32_t Deny = 1;
    constexpr std::uint32_t InheritOnly = 0x8;
    constexpr std::uint32_t IdentifierGroup = 0x40;
    constexpr std::uint32_t WriteData = 0x2;      // ADD_FILE for a folder
    constexpr std::uint32_t AppendData = 0x4;     // ADD_SUBDIRECTORY for a folder
    constexpr std::uint32_t DeleteChild = 0x40;   // a folder's
    constexpr std::uint32_t WriteAcl = 0x40000;   // whoever may may grant themselves the rest
    constexpr std::uint32_t WriteOwner = 0x80000; // the same
    constexpr std::size_t WhoLimit = 1024;
    const std::uint32_t writing =
        WriteData | AppendData | WriteAcl | WriteOwner | (folder ? DeleteChild : 0);

    std::size_t at = 0;
    const auto word = [&xdr, &at](std::uint32_t& value) {
        if (xdr.size() - at < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(xdr[at++]);
        }
        return true;
    };
    std::uint32_t count = 0;
    // Each entry takes 16 bytes at least.
    if (!word(count) || count > (xdr.size() - at) / 16) {
        return std::nullopt;
    }
    struct Denied {
        std::string who;
        bool group;
        std::uint32_t mask;
    };
    std::vector<Denied> denied;
    std::uint32_t deniedToEveryone = 0;
    std::vector<Nfs4Writer> writers;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        std::uint32_t flags = 0;
        std::uint32_t mask = 0;
        std::uint32_t length = 0;
        if (!word(type) || !word(flags) || !word(mask) || !word(length) || type > Alarm ||
            length == 0 || length > WhoLimit) {
            return std::nullopt;
        }
        const std::size_t padded = (static_cast<std::size_t>(length) + 3) / 4 * 4;
        if (xdr.size() - at < padded) {
            return std::nullopt;
        }
        const std::string who(xdr.substr(at, length));
        at += padded;
        const bool group = (flags & IdentifierGroup) != 0;
        if ((flags & InheritOnly) != 0 || who == "OWNER@") {
            continue;
        }
        if (type == Deny) {
            if (who == "EVERYONE@") {
                deniedToEveryone |= mask;
            } else {
                denied.push_back({who, group, mask});
            }
            continue;
        }
        if (type != Allow) {
            continue;
        }
        std::uint32_t granted = mask & writing & ~deniedToEveryone;
        for (const Denied& before : denied) {
            if (before.who == who && before.group == group) {
                granted &= ~before.mask;
            }
        }
        if (granted == 0) {
            continue;
        }
        Nfs4Writer writer;
        if (who == "GROUP@") {
            writer.who = Nfs4Writer::Who::OwningGroup;
        } else if (who == "EVERYONE@") {
            writer.who = Nfs4Writer::Who::Everyone;
        } else if (who.back() == '@') {
            writer.who = Nfs4Writer::Who::Special;
        } else {
            writer.who = group ? Nfs4Writer::Who::Group : Nfs4Writer::Who::User;
            writer.name = who;
        }
        writers.push_back(writer);
    }
    if (at != xdr.size()) {
        return std::nullopt;
    }
    return writers;
}

bool WrittenOnlyByWritersOf(int copyFd, const struct stat& copy, int fileFd,
                            const struct stat& file) {
    const std::vector<AclWriter> fileWriters = WritersOf(fileFd, file);
    const bool everyone = Has(fileWriters, AclWriter::Kind::Other);
    const bool fileGroup = Has(fileWriters, AclWriter::Kind::OwningGroup);
    const bool ownerMayWrite = IsUserOrRoot(copy.st_uid) || copy.st_uid == file.st_uid ||
                               everyone || (fileGroup && MemberOf(copy.st_uid, file.st_gid));
    if (!ownerMayWrite) {
        return false;
    }
    for (const AclWriter& writer : WritersOf(copyFd, copy)) {
        const bool alsoWritesFile = everyone || (writer.kind == AclWriter::Kind::OwningGroup &&
                                                 fileGroup && copy.st_gid == file.st_gid);
        if (!alsoWritesFile) {
            return false;
        }
    }
    return true;
}

std::optional<Exposure> FileExposure(const WalkedPath& where, int file, const struct stat& status,
                                     std::string path) {
    return ChainExposure(where, file, status, StickyFolders::Exempt, std::move(path));
}

Exposure NoFileExposure(const std::string& path) {
    return Refused(Exposure::Cause::NotAFile, path);
}

std::optional<Exposure> ProgramExposure(const OpenedPath& program, const std::string& within) {
    const std::string programPath = posix::PathOfDescriptor(program.file.get());
    if (!S_ISREG(program.status.st_mode)) {
        return Refused(Exposure::Cause::NotAFile, programPath);
    }
    if (!posix::LiesBelow(programPath, posix::RealPath(within))) {
        return Refused(Exposure::Cause::Outside, programPath);
    }
    return ChainExposure(program.where, program.file.get(), program.status, StickyFolders::Count);
}

Exposure ProgramRefusal(const Failure& failure, const std::string& program) {
    if (failure.kind == Failure::Kind::LinkRefused) {
        Exposure exposure = Refused(Exposure::Cause::Owner, failure.path);
        exposure.owner = failure.owner;
        return exposure;
    }
    return Refused(Exposure::Cause::NotAFile,
                   !program.empty() && program.front() == '/'
                       ? program
                       : posix::JoinPath(posix::PathOfDescriptor(AT_FDCWD), program));
}

} // namespace platform
