// SPDX-License-Identifier: MIT
#include "platform/ProcessStart.h"

#include "platform/Posix.h"
#include "platform/WindowsCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The program is started as a grandchild: the child forks it and exits at once, so the launcher
// reaps the child and the engine, orphaned, is never a zombie of the launcher. A failed exec is
// reported back through a pipe that a successful exec closes.
namespace platform {

namespace {

using posix::Descriptor;

// Everything the children use, made before fork: after it, only async-signal-safe calls.
struct ExecRequest {
    std::string path;
    std::vector<std::string> strings; // argv[0] onwards
    std::vector<char*> argv;          // pointers into strings, then null
    char* const* envp = environ;
    int maxFd = 65536; // every descriptor below it is closed on exec, but for the first three

    explicit ExecRequest(const ResolvedCommandLine& resolved) : path(resolved.programPath) {
        strings.reserve(resolved.arguments.size() + 1);
        strings.push_back(resolved.programText);
        strings.insert(strings.end(), resolved.arguments.begin(), resolved.arguments.end());
        argv.reserve(strings.size() + 1);
        for (std::string& s : strings) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        struct rlimit limit;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            maxFd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
        }
    }
};

// fork() would run the atfork handlers of whatever libraries the launcher loaded; _Fork() does
// not and may be called where only async-signal-safe calls are allowed.
pid_t ForkInChild() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::_Fork();
#else
    return ::fork();
#endif
}

// Gives the started program a clean start: a session of its own (it outlives the launcher and is
// not hung up or interrupted with the terminal the launcher was started from), default signal
// dispositions and no blocked signals (the launcher's are not its business), and only stdin,
// stdout and stderr. Closing on exec rather than now keeps the error pipe usable until exec
// succeeds. Async-signal-safe.
void ResetForExec(int maxFd) {
    ::setsid();
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) {
            ::sigaction(number, &defaultAction, nullptr); // fails harmlessly for reserved ones
        }
    }
    sigset_t noSignals;
    sigemptyset(&noSignals);
    ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < maxFd; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) {
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
}

void ReportError(int errorFd, int error) {
    posix::WriteFully(errorFd, &error, sizeof error);
}

// The child: forks the program and exits, 0 when the fork succeeded. Async-signal-safe.
[[noreturn]] void RunChild(const ExecRequest& request, int errorFd) {
    const pid_t grandchild = ForkInChild();
    if (grandchild == 0) {
        ResetForExec(request.maxFd);
        ::execve(request.path.c_str(), request.argv.data(), request.envp);
        ReportError(errorFd, errno);
        ::_exit(127);
    }
    if (grandchild < 0) {
        ReportError(errorFd, errno);
        ::_exit(1);
    }
    ::_exit(0);
}

// Forks the child with every signal blocked, so that no launcher signal handler runs in the
// children before they reset the dispositions. Its pid, or -1 with errno set.
pid_t ForkChild(const ExecRequest& request, int errorPipe[2]) {
    sigset_t allSignals;
    sigset_t oldMask;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &oldMask);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(errorPipe[0]);
        RunChild(request, errorPipe[1]);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = forkError;
    return child;
}

// Whether the child ended well. With SIGCHLD ignored the child is reaped by the system and its
// status is unknown; the error pipe still tells.
bool ChildSucceeded(pid_t child) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited != child || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

bool StartProcess(const std::string& commandLine, ProgramTrust trust, Exposure* refusal) {
    const std::optional<ResolvedCommandLine> resolved =
        ResolveCommandLine(commandLine, trust == ProgramTrust::Any ? ProgramSearch::Anywhere
                                                                   : ProgramSearch::RelativeOnly);
    if (trust == ProgramTrust::OwnFolder) {
        std::optional<Exposure> exposure;
        if (resolved) {
            exposure = ProgramExposure(resolved->programPath, ".");
        } else if (std::optional<ResolvedCommandLine> elsewhere = ResolveCommandLine(commandLine)) {
            exposure = Exposure{};
            exposure->cause = Exposure::Cause::NotRelative;
            exposure->path = elsewhere->programPath;
        }
        if (exposure) {
            if (refusal != nullptr) {
                *refusal = std::move(*exposure);
            }
            return posix::Fail(EPERM);
        }
    }
    if (!resolved) {
        return posix::Fail(ENOENT);
    }
    const ExecRequest request(*resolved);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return false;
    }
    Descriptor reading(errorPipe[0]);
    const pid_t child = ForkChild(request, errorPipe);
    const int forkError = errno;
    ::close(errorPipe[1]);
    if (child < 0) {
        return posix::Fail(forkError);
    }
    const bool childSucceeded = ChildSucceeded(child);

    int error = 0;
    if (posix::ReadUpTo(reading.get(), &error, sizeof error) == sizeof error) {
        return posix::Fail(error);
    }
    return childSucceeded || posix::Fail(ECHILD);
}

} // namespace platform
