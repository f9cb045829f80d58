// SPDX-License-Identifier: MIT
#include "core/process/ProcessStart.h"

#include "core/files/Posix.h"
#include "core/files/WindowsPath.h"
#include "core/process/WindowsCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The program is opened once, judged on that descriptor, and started through it (execveat), so
// what runs is the file that was judged, whatever a name on its way leads to meanwhile. It is
// started as a grandchild: the child forks it and exits at once, so the launcher
// reaps the child and the engine, orphaned, is never a zombie of the launcher. The children report
// through a pipe: the child that it forked the program, either of them what failed; a successful
// exec closes the program's end without a word.
namespace platform {

namespace {

using posix::Descriptor;

// Everything the children use, made before fork: after it, only async-signal-safe calls.
struct ExecRequest {
    int program;                      // the file to start, open (O_PATH, close-on-exec)
    std::vector<std::string> strings; // argv[0] onwards
    std::vector<char*> argv;          // pointers into strings, then null
    char* const* envp = environ;
    int maxFd = 65536; // every descriptor below it is closed on exec, but for the first three

    ExecRequest(const ResolvedCommandLine& resolved, int programFd) : program(programFd) {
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

// What the children tell the launcher through the pipe (see above).
struct Report {
    enum Tag : int { Forked, Failed } tag;
    int error;
};

void SendReport(int reportFd, Report::Tag tag, int error) {
    const Report report{tag, error};
    posix::WriteFully(reportFd, &report, sizeof report);
}

// Starts the program open as fd, as execve would start it by its name. A script's interpreter is
// handed /dev/fd/N for the script, so for a script (the kernel refuses it with ENOENT while the
// descriptor would close on exec) the descriptor is kept open for the interpreter to read; a
// program of machine code inherits nothing. Returns only when both failed. Async-signal-safe.
void ExecThrough(int fd, char* const* argv, char* const* envp) {
    ::syscall(SYS_execveat, fd, "", argv, envp, AT_EMPTY_PATH);
    if (errno == ENOENT && ::fcntl(fd, F_SETFD, 0) == 0) {
        ::syscall(SYS_execveat, fd, "", argv, envp, AT_EMPTY_PATH);
    }
}

// The child: forks the program and exits. Async-signal-safe.
[[noreturn]] void RunChild(const ExecRequest& request, int reportFd) {
    const pid_t grandchild = ForkInChild();
    if (grandchild == 0) {
        ResetForExec(request.maxFd);
        ExecThrough(request.program, request.argv.data(), request.envp);
        SendReport(reportFd, Report::Failed, errno);
        ::_exit(127);
    }
    if (grandchild < 0) {
        SendReport(reportFd, Report::Failed, errno);
        ::_exit(1);
    }
    SendReport(reportFd, Report::Forked, 0);
    ::_exit(0);
}

// Forks the child with every signal blocked, so that no launcher signal handler runs in the
// children before they reset the dispositions. Its pid, or -1 with errno set.
pid_t ForkChild(const ExecRequest& request, int reportPipe[2]) {
    sigset_t allSignals;
    sigset_t oldMask;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &oldMask);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(reportPipe[0]);
        RunChild(request, reportPipe[1]);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = forkError;
    return child;
}

// Reaps the child. With SIGCHLD ignored the system has reaped it (ECHILD), and only the reports
// tell how it went.
void ReapChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Reads the children's reports until both ends are closed: 0 when the program was forked and its
// exec closed the pipe without a word, else why not (ECHILD when the child ended without saying
// that it forked: killed, say).
int ReadReports(int reportFd) {
    bool forked = false;
    for (;;) {
        Report report;
        const ssize_t got = posix::ReadUpTo(reportFd, &report, sizeof report);
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return forked ? 0 : ECHILD;
        }
        if (got != sizeof report) {
            return ECHILD;
        }
        if (report.tag == Report::Failed) {
            return report.error != 0 ? report.error : ECHILD;
        }
        forked = true;
    }
}

// Whether the program a command line names, as its C runtime splits it, is a folder.
bool NamesAFolder(const std::string& commandLine) {
    const std::string name = SplitWindowsCommandLine(commandLine).front();
    struct stat st;
    return !name.empty() && ::stat(MapWindowsPath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens the program a command line was resolved to, once: under ProgramTrust::OwnFolder one
// folder at a time from the current directory, following only trusted links (see WalkPath), so
// that every folder on the way can be judged; otherwise as the system opens a path.
Result<OpenedPath> OpenProgram(const std::string& path, ProgramTrust trust) {
    if (trust == ProgramTrust::OwnFolder) {
        return OpenAlongPath(AT_FDCWD, path, PathStyle::Posix, LinkRule::Trusted);
    }
    OpenedPath opened;
    opened.file = Descriptor(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!opened.file || ::fstat(opened.file.get(), &opened.status) != 0) {
        return LastSystemFailure();
    }
    return opened;
}

bool Refuse(Exposure exposure, Exposure* refusal) {
    if (refusal != nullptr) {
        *refusal = std::move(exposure);
    }
    return posix::Fail(EPERM);
}

} // namespace

bool StartProcess(const std::string& commandLine, ProgramTrust trust, Exposure* refusal) {
    const std::optional<ResolvedCommandLine> resolved =
        ResolveCommandLine(commandLine, trust == ProgramTrust::Any ? ProgramSearch::Anywhere
                                                                   : ProgramSearch::RelativeOnly);
    if (trust == ProgramTrust::OwnFolder && !resolved) {
        if (std::optional<ResolvedCommandLine> elsewhere = ResolveCommandLine(commandLine)) {
            Exposure exposure;
            exposure.cause = Exposure::Cause::NotRelative;
            exposure.path = elsewhere->programPath;
            const std::string name = SplitWindowsCommandLine(commandLine).front();
            exposure.inside =
                !name.empty() && (name.front() == '\\' || name.front() == '/') &&
                posix::LiesBelow(posix::RealPath(elsewhere->programPath), posix::RealPath("."));
            return Refuse(std::move(exposure), refusal);
        }
    }
    if (!resolved) {
        return posix::Fail(NamesAFolder(commandLine) ? EISDIR : ENOENT);
    }
    const Result<OpenedPath> program = OpenProgram(resolved->programPath, trust);
    if (trust == ProgramTrust::OwnFolder) {
        if (!program) {
            return Refuse(ProgramRefusal(program.failure(), resolved->programPath), refusal);
        }
        if (std::optional<Exposure> exposure = ProgramExposure(*program, ".")) {
            return Refuse(std::move(*exposure), refusal);
        }
    }
    if (!program) {
        return posix::Fail(program.failure().error);
    }
    if (!S_ISREG(program->status.st_mode)) {
        return posix::Fail(S_ISDIR(program->status.st_mode) ? EISDIR : EACCES);
    }
    const ExecRequest request(*resolved, program->file.get());

    int reportPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) != 0) {
        return false;
    }
    Descriptor reading(reportPipe[0]);
    const pid_t child = ForkChild(request, reportPipe);
    const int forkError = errno;
    ::close(reportPipe[1]);
    if (child < 0) {
        return posix::Fail(forkError);
    }
    const int error = ReadReports(reading.get());
    ReapChild(child);
    return error == 0 || posix::Fail(error);
}

} // namespace platform
