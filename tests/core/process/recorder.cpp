// SPDX-License-Identifier: MIT
// Stands in for the engine in the process-start tests. It records what it was started with in
// the file named by RECORDER_OUTPUT, one item a line:
//   arg <argument>             argv[0] onwards, one line each
//   cwd <current directory>
//   probe <value of RECORDER_PROBE, or "(unset)">
//   fds <open descriptors, ascending, separated by blanks>
//   sigpipe default|ignored|handled
//   sigusr1 blocked|unblocked
//   session leader|member
// When RECORDER_RELEASE names a file, it first waits (up to five seconds) for that file to
// appear, so a test can tell whether its starter returned while the program still ran.
// The output is written beside its final name and renamed, so it appears complete or not at all.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        if (fd != own) {
            fds.insert(fd);
        }
    }
    closedir(dir);
    return fds;
}

} // namespace

int main(int argc, char** argv) {
    // Taken first, before this program opens anything of its own.
    const std::set<int> fds = OpenDescriptors();

    const char* output = std::getenv("RECORDER_OUTPUT");
    if (output == nullptr) {
        return 2;
    }
    if (const char* release = std::getenv("RECORDER_RELEASE")) {
        struct stat st;
        for (int waited = 0; waited < 5000 && stat(release, &st) != 0; waited += 5) {
            usleep(5000);
        }
    }

    std::string text;
    for (int i = 0; i < argc; ++i) {
        text += "arg " + std::string(argv[i]) + "\n";
    }
    char cwd[PATH_MAX];
    text += "cwd " + std::string(getcwd(cwd, sizeof cwd) ? cwd : "(unknown)") + "\n";
    const char* probe = std::getenv("RECORDER_PROBE");
    text += "probe " + std::string(probe ? probe : "(unset)") + "\n";
    text += "fds";
    for (int fd : fds) {
        text += " " + std::to_string(fd);
    }
    text += "\n";
    struct sigaction action;
    sigaction(SIGPIPE, nullptr, &action);
    text += std::string("sigpipe ") +
            (action.sa_handler == SIG_DFL   ? "default"
             : action.sa_handler == SIG_IGN ? "ignored"
                                            : "handled") +
            "\n";
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    text +=
        std::string("sigusr1 ") + (sigismember(&mask, SIGUSR1) ? "blocked" : "unblocked") + "\n";
    text += std::string("session ") + (getsid(0) == getpid() ? "leader" : "member") + "\n";

    const std::string partial = std::string(output) + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        return 3;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), output) != 0) {
        return 4;
    }
    return 0;
}
