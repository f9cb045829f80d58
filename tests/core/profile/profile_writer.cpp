// SPDX-License-Identifier: MIT
// Test helper for the settings tests: writes the engine's settings file below FOLDER through the
// profile functions, as a separate process (so it can be killed, run many at once, run as
// another user or with faults injected).
//
//   profile_writer FOLDER VALUE1 VALUE2
//       writes Width over and over, alternating the two values, until killed; exits with 1 as
//       soon as a write fails.
//   profile_writer --keys FOLDER PREFIX COUNT
//       writes COUNT distinct keys PREFIX0, PREFIX1 ... into section Keys, each with the value
//       "v" and its number; exits with 1 as soon as a write fails.
//   profile_writer --each FOLDER PREFIX COUNT
//       writes the same COUNT keys, one call each, going on after a failure, and prints one
//       line per write: the key, then "ok" or the name of errno after the failure.
//   profile_writer --once [--user UID] FOLDER SECTION KEY VALUE
//       writes one entry, as user UID when given (root only), and prints "ok" or the name of
//       errno after the failure ("EACCES").
//   profile_writer --read FOLDER
//       reads the settings file as the window's load does, which first puts right what an
//       interrupted save left, and prints its content as read; what was put right goes to
//       standard error, a line each. A file that cannot be read prints the name of errno.
//   profile_writer --session FOLDER SECTION KEY VALUE [SECTION KEY VALUE ...]
//       writes the entries in one session, as the window's Launch does, and prints "ok" or the
//       name of errno after the failure.
//   profile_writer --exposure FOLDER
//       prints who besides the user and root could have changed the settings file: "none", or
//       the cause ("owner", "group", "others", "acl user:ID", "acl group:ID", "not a file" ...)
//       and the file or folder that exposes it.

#include "core/files/FileTrust.h"
#include "core/profile/ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <grp.h>
#include <unistd.h>

namespace {

constexpr const char* SettingsPath = "data\\stdconfig\\engine.ini";

int Usage() {
    std::fprintf(stderr, "usage: profile_writer FOLDER VALUE1 VALUE2\n"
                         "       profile_writer --keys FOLDER PREFIX COUNT\n"
                         "       profile_writer --each FOLDER PREFIX COUNT\n"
                         "       profile_writer --once [--user UID] FOLDER SECTION KEY VALUE\n"
                         "       profile_writer --read FOLDER\n"
                         "       profile_writer --session FOLDER SECTION KEY VALUE...\n"
                         "       profile_writer --exposure FOLDER\n");
    return 2;
}

bool Enter(const char* folder) {
    if (::chdir(folder) != 0) {
        std::perror(folder);
        return false;
    }
    return true;
}

std::string ErrnoName(int error) {
    const char* name = ::strerrorname_np(error);
    return name != nullptr ? name : std::to_string(error);
}

int Once(int argc, char** argv) {
    int next = 2;
    if (argc == 8 && std::strcmp(argv[2], "--user") == 0) {
        const auto id = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) {
            std::perror("cannot become that user");
            return 3;
        }
        next = 4;
    } else if (argc != 6) {
        return Usage();
    }
    if (!Enter(argv[next])) {
        return 3;
    }
    errno = 0;
    if (platform::WritePrivateProfileStringA(argv[next + 1], argv[next + 2], argv[next + 3],
                                             SettingsPath)) {
        std::printf("ok\n");
    } else {
        std::printf("%s\n", ErrnoName(errno).c_str());
    }
    return 0;
}

int Read(int argc, char** argv) {
    if (argc != 3 || !Enter(argv[2])) {
        return Usage();
    }
    const platform::ProfileSnapshot snapshot = platform::ReadProfileSnapshot(SettingsPath);
    for (const platform::Recovered& recovered : snapshot.recovered) {
        const char* what = recovered.kind == platform::Recovered::Kind::Restored  ? "restored"
                           : recovered.kind == platform::Recovered::Kind::Removed ? "removed"
                           : recovered.kind == platform::Recovered::Kind::Emptied ? "emptied"
                           : recovered.kind == platform::Recovered::Kind::Shown   ? "shown"
                                                                                  : "untrusted";
        std::fprintf(stderr, "%s %s\n", what, recovered.path.c_str());
    }
    if (!snapshot.content) {
        std::printf("%s\n", ErrnoName(snapshot.failure ? snapshot.failure->error : 0).c_str());
        return 0;
    }
    std::fwrite(snapshot.content->data(), 1, snapshot.content->size(), stdout);
    return 0;
}

int Session(int argc, char** argv) {
    if (argc < 6 || (argc - 3) % 3 != 0 || !Enter(argv[2])) {
        return Usage();
    }
    platform::ProfileWriteSession session(SettingsPath);
    platform::Status written;
    for (int entry = 3; entry + 2 < argc && written; entry += 3) {
        written = session.set(argv[entry], argv[entry + 1], argv[entry + 2]);
    }
    if (written) {
        written = session.commit();
    }
    std::printf("%s\n", written ? "ok" : ErrnoName(written.failure().error).c_str());
    return 0;
}

int Exposure(int argc, char** argv) {
    if (argc != 3 || !Enter(argv[2])) {
        return Usage();
    }
    // The verdict of the load's one walk; a file it could not read counts as exposed.
    const platform::ProfileSnapshot snapshot = platform::ReadProfileSnapshot(SettingsPath);
    const std::optional<platform::Exposure> exposure =
        snapshot.content ? snapshot.exposure : platform::NoFileExposure(snapshot.path);
    if (!exposure) {
        std::printf("none\n");
        return 0;
    }
    using Cause = platform::Exposure::Cause;
    std::string cause;
    switch (exposure->cause) {
    case Cause::Owner:
        cause = "owner";
        break;
    case Cause::GroupWritable:
        cause = "group";
        break;
    case Cause::OthersWritable:
        cause = "others";
        break;
    case Cause::AclWritable:
        cause = std::string("acl ") +
                (exposure->aclEntry == platform::Exposure::AclEntry::User ? "user:" : "group:") +
                std::to_string(exposure->aclId);
        break;
    case Cause::Outside:
        cause = "outside";
        break;
    case Cause::NotAFile:
        cause = "not a file";
        break;
    case Cause::NotRelative:
        cause = "not relative";
        break;
    }
    std::printf("%s %s\n", cause.c_str(), exposure->path.c_str());
    return 0;
}

int Keys(int argc, char** argv, bool goOn) {
    if (argc != 5 || !Enter(argv[2])) {
        return Usage();
    }
    const unsigned long count = std::strtoul(argv[4], nullptr, 10);
    for (unsigned long i = 0; i < count; ++i) {
        const std::string key = argv[3] + std::to_string(i);
        const std::string value = "v" + std::to_string(i);
        errno = 0;
        const bool written =
            platform::WritePrivateProfileStringA("Keys", key.c_str(), value.c_str(), SettingsPath);
        if (goOn) {
            std::printf("%s %s\n", key.c_str(), written ? "ok" : ErrnoName(errno).c_str());
            std::fflush(stdout);
        } else if (!written) {
            std::perror("write failed");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--once") == 0) {
        return Once(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--read") == 0) {
        return Read(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--session") == 0) {
        return Session(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--exposure") == 0) {
        return Exposure(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--keys") == 0) {
        return Keys(argc, argv, false);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--each") == 0) {
        return Keys(argc, argv, true);
    }
    if (argc != 4 || !Enter(argv[1])) {
        return Usage();
    }
    for (unsigned long i = 0;; ++i) {
        if (!platform::WritePrivateProfileStringA("Viewport", "Width", argv[2 + i % 2],
                                                  SettingsPath)) {
            std::perror("write failed");
            return 1;
        }
    }
}
