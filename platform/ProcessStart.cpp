// SPDX-License-Identifier: MIT
#include "platform/ProcessStart.h"
#include "platform/AsciiText.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name as written, then with ".exe" added when its last component has no extension.
std::vector<std::string> NameVariants(const std::string& name) {
    std::vector<std::string> variants{name};
    std::size_t lastComponent = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsSeparator(name[i])) {
            lastComponent = i + 1;
        }
    }
    if (name.find('.', lastComponent) == std::string::npos) {
        variants.push_back(name + ".exe");
    }
    return variants;
}

// The file a program name written on a command line stands for, or "" when there is none. A
// name with a folder separator is a path from the current directory; a bare name is looked for
// in the current directory, then in each folder of PATH. PATH holds this system's folders, so
// the name is taken there as written.
std::string FindProgram(const std::string& name) {
    // A trailing separator names a folder, never a program.
    if (name.empty() || IsSeparator(name.back())) {
        return {};
    }
    const std::vector<std::string> variants = NameVariants(name);
    for (const std::string& variant : variants) {
        const std::string mapped = MapWindowsPath(variant);
        if (IsRegularFile(mapped)) {
            return mapped;
        }
    }
    const bool bare = std::none_of(name.begin(), name.end(), IsSeparator);
    const char* path = std::getenv("PATH");
    if (!bare || path == nullptr) {
        return {};
    }
    const std::string_view folders(path);
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string_view::npos) {
            end = folders.size();
        }
        // An empty entry would stand for the current directory, already searched.
        const std::string folder(folders.substr(start, end - start));
        if (!folder.empty()) {
            for (const std::string& variant : variants) {
                const std::string candidate =
                    folder.back() == '/' ? folder + variant : folder + "/" + variant;
                if (IsRegularFile(candidate)) {
                    return candidate;
                }
            }
        }
        start = end + 1;
    }
    return {};
}

// fork() would run the atfork handlers of whatever libraries the launcher loaded; _Fork() does
// not and may be called where only async-signal-safe calls are allowed.
pid_t ForkInChild() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::_Fork();
#else
    return ::fork();
#endif
}

void WriteErrno(int fd, int error) {
    const char* data = reinterpret_cast<const char*>(&error);
    std::size_t left = sizeof error;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Runs in the grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecProgram(const char* path, char* const* argv, char* const* envp, int maxFd,
                              int errorFd) {
    // Its own session: the engine outlives the launcher and is not hung up or interrupted with
    // the terminal the launcher was started from.
    ::setsid();

    // Dispositions the launcher set (SIGPIPE ignored, handlers) and its signal mask are not
    // the engine's business.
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

    // Only stdin, stdout and stderr are passed on, whatever the launcher holds open. Closing on
    // exec rather than now keeps errorFd usable until exec succeeds.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < maxFd; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) {
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }

    ::execve(path, argv, envp);
    WriteErrno(errorFd, errno);
    ::_exit(127);
}

} // namespace

std::vector<std::string> SplitWindowsArguments(std::string_view text) {
    // The rules of the current Microsoft C runtime: besides the backslash rules, "" inside a
    // quoted part gives a literal quote and the part goes on (older runtimes ended it there).
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t size = text.size();
    for (;;) {
        while (i < size && IsBlank(text[i])) {
            ++i;
        }
        if (i >= size) {
            break;
        }
        std::string argument;
        bool quoted = false;
        while (i < size) {
            std::size_t backslashes = 0;
            while (i < size && text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < size && text[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < size && text[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            argument.append(backslashes, '\\');
            if (i >= size || (!quoted && IsBlank(text[i]))) {
                break;
            }
            argument += text[i];
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view text) {
    std::string program;
    bool quoted = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && IsBlank(text[i])) {
            break;
        } else {
            program += text[i];
        }
    }
    std::vector<std::string> arguments{std::move(program)};
    for (std::string& argument : SplitWindowsArguments(text.substr(i))) {
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::vector<std::string> SplitResolvedCommandLine(std::string_view text, std::size_t nameLength) {
    const std::string_view name = text.substr(0, nameLength);
    const bool quoted = !text.empty() && text.front() == '"';
    if (quoted || std::none_of(name.begin(), name.end(), IsBlank)) {
        return SplitWindowsCommandLine(text);
    }
    std::vector<std::string> arguments{std::string(name)};
    for (std::string& argument : SplitWindowsArguments(text.substr(name.size()))) {
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

namespace {

// The file a command line names, as CreateProcess finds it: a line that begins with a double
// quote names the text up to the next one (or to the end of the line); otherwise each prefix
// ending before a blank is tried, left to right, then the whole line. nameLength is set to the
// length of the unquoted prefix the file was found by.
std::string FindCommandLineProgram(const std::string& commandLine, std::size_t& nameLength) {
    nameLength = 0;
    if (!commandLine.empty() && commandLine.front() == '"') {
        const std::size_t close = commandLine.find('"', 1);
        const std::size_t end = close == std::string::npos ? commandLine.size() : close;
        return FindProgram(commandLine.substr(1, end - 1));
    }
    for (std::size_t end = 0; end <= commandLine.size(); ++end) {
        if (end < commandLine.size() && !IsBlank(commandLine[end])) {
            continue;
        }
        std::string programPath = FindProgram(commandLine.substr(0, end));
        if (!programPath.empty()) {
            nameLength = end;
            return programPath;
        }
    }
    return {};
}

} // namespace

std::optional<ResolvedCommandLine> ResolveCommandLine(const std::string& commandLine) {
    std::size_t nameLength = 0;
    std::string programPath = FindCommandLineProgram(commandLine, nameLength);
    if (programPath.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> argv = SplitResolvedCommandLine(commandLine, nameLength);
    std::string programText = std::move(argv.front());
    argv.erase(argv.begin());
    return ResolvedCommandLine{std::move(programText), std::move(programPath), std::move(argv)};
}

bool StartProcess(const std::string& commandLine) {
    const std::optional<ResolvedCommandLine> resolved = ResolveCommandLine(commandLine);
    if (!resolved) {
        errno = ENOENT;
        return false;
    }

    // Everything the children use is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> strings;
    strings.reserve(resolved->arguments.size() + 1);
    strings.push_back(resolved->programText);
    strings.insert(strings.end(), resolved->arguments.begin(), resolved->arguments.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    const char* path = resolved->programPath.c_str();
    char* const* envp = environ;

    int maxFd = 65536;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        maxFd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return false;
    }

    // No launcher signal handler may run in the children before they reset the dispositions.
    sigset_t allSignals;
    sigset_t oldMask;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &oldMask);

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(errorPipe[0]);
        const pid_t grandchild = ForkInChild();
        if (grandchild == 0) {
            ExecProgram(path, argv.data(), envp, maxFd, errorPipe[1]);
        }
        if (grandchild < 0) {
            WriteErrno(errorPipe[1], errno);
            ::_exit(1);
        }
        ::_exit(0);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::close(errorPipe[1]);
    if (child < 0) {
        ::close(errorPipe[0]);
        errno = forkError;
        return false;
    }

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // With SIGCHLD ignored the child is reaped by the system and its status is unknown; the
    // pipe still tells.
    const bool childFailed = waited == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int error = 0;
    std::size_t received = 0;
    char* buffer = reinterpret_cast<char*>(&error);
    while (received < sizeof error) {
        const ssize_t got = ::read(errorPipe[0], buffer + received, sizeof error - received);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        received += static_cast<std::size_t>(got);
    }
    ::close(errorPipe[0]);

    if (received == sizeof error) {
        errno = error;
        return false;
    }
    if (childFailed) {
        errno = ECHILD;
        return false;
    }
    return true;
}

} // namespace platform
