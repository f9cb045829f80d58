// SPDX-License-Identifier: MIT
/* Fault injection for the settings-file tests, loaded with LD_PRELOAD into the helper program
 * that writes the settings file. It makes calls on that file and on its temporary files fail as
 * a full disk, a failing disk or a read-only folder would, chosen by environment variables:
 *
 *   SETTINGS_FAULT_CREATE  creating a file (openat with O_CREAT)
 *   SETTINGS_FAULT_OPEN    opening an existing file (openat without O_CREAT)
 *   SETTINGS_FAULT_READ    read and pread
 *   SETTINGS_FAULT_WRITE   write and pwrite
 *   SETTINGS_FAULT_FSYNC   fsync and fdatasync
 *   SETTINGS_FAULT_CLOSE   close of a file open for writing (the file is closed all the same)
 *   SETTINGS_FAULT_RENAME  rename, renameat and renameat2
 *   SETTINGS_FAULT_LINK    link and linkat
 *   SETTINGS_FAULT_FCHOWN  fchown (giving a new file the old one's owner)
 *   SETTINGS_FAULT_STAT    fstatat (looking a name up in its folder)
 *
 * each set to an errno name (ENOSPC, EIO, EACCES, EROFS, EBUSY, EXDEV, ENOENT, ESTALE, EINVAL:
 * a file system without the rename that keeps the target's name free), or for
 * RENAME to "stall": the call then writes "stalled" to stderr and waits until the process is
 * killed, or for WRITE to "slow": each call writes at most 256 bytes and takes a fraction of a
 * millisecond more, so that a rewrite lasts long enough to be killed in the middle.
 * SETTINGS_FAULT_TIMES, when set, is how many calls fail; the ones after go through, as when a
 * file that vanished comes back.
 * SETTINGS_FAULT_FILE=folder chooses the folders instead (SETTINGS_FAULT_FSYNC=EIO fails their
 * flushes). SETTINGS_FAULT_REPLACED, set, makes the settings file's name stand for another file
 * each time it is looked up in its folder, as when another machine keeps replacing it.
 * SETTINGS_FAULT_LOG names a file that gets a line for each call made on those files and folders
 * (see Log), and SETTINGS_FAULT_KILL_AT=N kills the writer just before the Nth of those calls.
 * SETTINGS_FAULT_FSTYPE, "smb", makes fstatfs tell every folder and file lies on an SMB share.
 * SETTINGS_FAULT_TMPFILE=EOPNOTSUPP makes every unnamed file (O_TMPFILE) fail to be made, as on a
 * file system without them, so that temporary files have names from the start.
 * SETTINGS_FAULT_CHANGE=TEXT rewrites the settings file with TEXT in the middle of its first
 * read, once (see ChangeWhileRead).
 * SETTINGS_FAULT_SWAP, "file" or "link", puts another file in place of the temporary file when its
 * name is first opened or looked up again, as another user who may write the folder could: a
 * file of its own, or a symbolic link to "../planted.ini" (made too).
 * SETTINGS_FAULT_NAME is the settings file's name (default engine.ini). SETTINGS_FAULT_FILE
 * chooses the files: "settings" (the file itself), "temporary" (".NAME.launcher-XXXXXX", or an
 * unnamed file made with O_TMPFILE, which /proc shows as "#NUMBER (deleted)"), "backup"
 * ("NAME.launcher-backup-XXXXXX", the copy kept while the file is rewritten in place), or all
 * three when unset. A rename or link counts when either of its two names does. Every other
 * call goes through. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

static int ErrorNamed(const char* name) {
    static const struct {
        const char* name;
        int value;
    } errors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES},
                  {"EROFS", EROFS},   {"EBUSY", EBUSY},   {"EXDEV", EXDEV},
                  {"EDQUOT", EDQUOT}, {"EPERM", EPERM},   {"ENOENT", ENOENT},
                  {"ESTALE", ESTALE}, {"EINVAL", EINVAL}, {"EOPNOTSUPP", EOPNOTSUPP}};
    for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
        if (strcmp(errors[i].name, name) == 0) {
            return errors[i].value;
        }
    }
    return 0;
}

/* The errno that the call configured in variable (none when NULL) should fail with; 0 when it
 * should not. */
static int Fault(const char* variable) {
    const char* value = variable != NULL ? getenv(variable) : NULL;
    return value != NULL ? ErrorNamed(value) : 0;
}

/* Whether one more call may fail: SETTINGS_FAULT_TIMES limits how many do. */
static int Fire(void) {
    static long fired = 0;
    const char* times = getenv("SETTINGS_FAULT_TIMES");
    if (times != NULL && fired >= atol(times)) {
        return 0;
    }
    ++fired;
    return 1;
}

static const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

/* Whether base is how /proc names an unnamed file: "#NUMBER (deleted)". */
static int IsUnnamed(const char* base) {
    static const char deleted[] = " (deleted)";
    const size_t length = strlen(base);
    return base[0] == '#' && length > sizeof deleted &&
           strcmp(base + length - (sizeof deleted - 1), deleted) == 0;
}

/* The kinds of file a call may be on. */
enum Kind { Other, Settings, Temporary, Backup, Folder };

static const char* KindName(enum Kind kind) {
    static const char* const names[] = {"other", "settings", "temporary", "backup", "folder"};
    return names[kind];
}

static enum Kind KindOfPath(const char* path) {
    const char* name = getenv("SETTINGS_FAULT_NAME");
    if (name == NULL) {
        name = "engine.ini";
    }
    const char* base = BaseName(path);
    const size_t length = strlen(name);
    static const char tag[] = "launcher-";
    static const char backupTag[] = ".launcher-backup-";
    if (strcmp(base, name) == 0) {
        return Settings;
    }
    if ((base[0] == '.' && strncmp(base + 1, name, length) == 0 && base[length + 1] == '.' &&
         strncmp(base + length + 2, tag, sizeof tag - 1) == 0 &&
         strlen(base + length + 2 + sizeof tag - 1) == 6) ||
        IsUnnamed(base)) {
        return Temporary;
    }
    if (strncmp(base, name, length) == 0 &&
        strncmp(base + length, backupTag, sizeof backupTag - 1) == 0 &&
        strlen(base + length + sizeof backupTag - 1) == 6) {
        return Backup;
    }
    return Other;
}

/* Whether SETTINGS_FAULT_FILE chooses files of this kind: the settings file, its temporary
 * files and its copies when unset; folders only when asked for. */
static int Chosen(enum Kind kind) {
    const char* which = getenv("SETTINGS_FAULT_FILE");
    if (kind == Other) {
        return 0;
    }
    if (which == NULL) {
        return kind != Folder;
    }
    return strcmp(which, KindName(kind)) == 0;
}

static int Selected(const char* path) {
    return Chosen(KindOfPath(path));
}

/* Whether the temporary files are among the files chosen. */
static int TemporarySelected(void) {
    return Chosen(Temporary);
}

/* The kind of file a descriptor is open on: a folder, or by its name in /proc. */
static enum Kind KindOfDescriptor(int fd) {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        return Folder;
    }
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        return Other;
    }
    path[length] = '\0';
    return KindOfPath(path);
}

static int SelectedDescriptor(int fd, int writableOnly) {
    if (writableOnly) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            return 0;
        }
    }
    return Chosen(KindOfDescriptor(fd));
}

/* The function this library stands in front of. */
typedef void (*Function)(void);
static Function Real(const char* name) {
    Function function;
    void* symbol = dlsym(RTLD_NEXT, name);
    memcpy(&function, &symbol, sizeof function);
    return function;
}

#define REAL(name, type) ((type)Real(name))

/* SETTINGS_FAULT_KILL_AT=N: the writer is killed (SIGKILL) just before the Nth call it makes on
 * those files and folders, as if it were killed at that moment; the calls are those
 * SETTINGS_FAULT_LOG logs. */
static void KillAtStep(enum Kind kind) {
    static long steps = 0;
    const char* at = getenv("SETTINGS_FAULT_KILL_AT");
    if (at != NULL && kind != Other && ++steps == atol(at)) {
        kill(getpid(), SIGKILL);
    }
}

/* SETTINGS_FAULT_LOG: one line per call on the settings file, its temporary files, its copies and
 * its folder, appended to that file: the call, the kind of file, and what more the call says. */
static void Log(const char* call, enum Kind kind, const char* detail) {
    KillAtStep(kind);
    const char* path = getenv("SETTINGS_FAULT_LOG");
    if (path == NULL || kind == Other) {
        return;
    }
    char line[256];
    const int length = snprintf(line, sizeof line, "%s %s%s%s\n", call, KindName(kind),
                                detail[0] != '\0' ? " " : "", detail);
    const int fd = REAL("open", int (*)(const char*, int, ...))(
        path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0 && length > 0) {
        if (REAL("write", ssize_t(*)(int, const void*, size_t))(fd, line, (size_t)length) < 0) {
            perror("logging a call");
        }
        REAL("close", int (*)(int))(fd);
    }
}

static int Logging(void) {
    return getenv("SETTINGS_FAULT_LOG") != NULL || getenv("SETTINGS_FAULT_KILL_AT") != NULL;
}

/* The kind of the file a path names, where "/proc/self/fd/N" names a descriptor's. */
static enum Kind KindOfName(const char* path) {
    static const char proc[] = "/proc/self/fd/";
    if (strncmp(path, proc, sizeof proc - 1) == 0) {
        return KindOfDescriptor(atoi(path + sizeof proc - 1));
    }
    return KindOfPath(path);
}

static int Failed(int error) {
    errno = error;
    return -1;
}

/* For SETTINGS_FAULT_WRITE=slow: how much of size this call writes, after a short pause. */
static size_t SlowWrite(int fd, size_t size) {
    const char* value = getenv("SETTINGS_FAULT_WRITE");
    if (value == NULL || strcmp(value, "slow") != 0 || !SelectedDescriptor(fd, 0)) {
        return size;
    }
    const struct timespec pause = {0, 200000};
    nanosleep(&pause, NULL);
    return size < 256 ? size : 256;
}

/* The one check every call on a descriptor makes: logged as logAs (unless NULL), then the errno
 * that variable names when the descriptor's file is chosen and one more call may fail; else 0. */
static int DescriptorFault(const char* logAs, const char* variable, int fd) {
    if (logAs != NULL && Logging()) {
        Log(logAs, KindOfDescriptor(fd), "");
    }
    const int error = Fault(variable);
    return error != 0 && SelectedDescriptor(fd, 0) && Fire() ? error : 0;
}

/* A call on the descriptor fd that fails as DescriptorFault says, or else goes through with the
 * arguments given (which may change them: see write). */
#define ON_DESCRIPTOR(result, name, logAs, variable, parameters, arguments)                        \
    result name parameters {                                                                       \
        const int error = DescriptorFault(logAs, variable, fd);                                    \
        return error != 0 ? Failed(error) : REAL(#name, result(*) parameters) arguments;           \
    }

ON_DESCRIPTOR(ssize_t, write, "write", "SETTINGS_FAULT_WRITE",
              (int fd, const void* data, size_t size), (fd, data, SlowWrite(fd, size)))
ON_DESCRIPTOR(ssize_t, pwrite, "write", "SETTINGS_FAULT_WRITE",
              (int fd, const void* data, size_t size, off_t offset),
              (fd, data, SlowWrite(fd, size), offset))
ON_DESCRIPTOR(ssize_t, pread, NULL, "SETTINGS_FAULT_READ",
              (int fd, void* data, size_t size, off_t offset), (fd, data, size, offset))
ON_DESCRIPTOR(int, fsync, "fsync", "SETTINGS_FAULT_FSYNC", (int fd), (fd))
ON_DESCRIPTOR(int, fdatasync, "fsync", "SETTINGS_FAULT_FSYNC", (int fd), (fd))
ON_DESCRIPTOR(int, fchown, "fchown", "SETTINGS_FAULT_FCHOWN", (int fd, uid_t owner, gid_t group),
              (fd, owner, group))
/* Only logged: a file's permissions are given by its mode, or by its access control list, which
 * also sets the mode (see fsetxattr); both are logged as "permissions". */
ON_DESCRIPTOR(int, fchmod, "permissions", NULL, (int fd, mode_t mode), (fd, mode))

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return pwrite(fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
    return pread(fd, data, size, offset);
}

/* SETTINGS_FAULT_CHANGE: the first read of the settings file that asks for more than a few bytes
 * gets only those few; then the file is rewritten in place with the variable's value, once, as
 * another program's save would while the file is being read. */
static ssize_t ChangeWhileRead(int fd, void* data, size_t size) {
    static int changed = 0;
    static const size_t few = 8;
    const char* content = getenv("SETTINGS_FAULT_CHANGE");
    if (content == NULL || changed || size <= few || KindOfDescriptor(fd) != Settings) {
        return REAL("read", ssize_t(*)(int, void*, size_t))(fd, data, size);
    }
    changed = 1;
    const ssize_t got = REAL("read", ssize_t(*)(int, void*, size_t))(fd, data, few);
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int writer =
        REAL("open", int (*)(const char*, int, ...))(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (writer < 0 ||
        REAL("write", ssize_t(*)(int, const void*, size_t))(writer, content, strlen(content)) < 0) {
        perror("changing the file while it is read");
    }
    if (writer >= 0) {
        REAL("close", int (*)(int))(writer);
    }
    return got;
}

ssize_t read(int fd, void* data, size_t size) {
    const int error = DescriptorFault(NULL, "SETTINGS_FAULT_READ", fd);
    return error != 0 ? Failed(error) : ChangeWhileRead(fd, data, size);
}

int close(int fd) {
    const int error = Fault("SETTINGS_FAULT_CLOSE");
    const int selected = error != 0 && SelectedDescriptor(fd, 1) && Fire();
    const int result = REAL("close", int (*)(int))(fd);
    return selected ? Failed(error) : result;
}

static void Plant(int folder, const char* path, const char* name) {
    static const char content[] = "[Viewport]\r\nWidth=666\r\n";
    const int fd = REAL(name, int (*)(int, const char*, int, ...))(
        folder, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, content, sizeof content - 1) < 0) {
            perror("planting a file");
        }
        close(fd);
    }
}

/* SETTINGS_FAULT_SWAP: the temporary file's name given to another file, once. */
static void Swap(const char* name, int folder, const char* path) {
    static int swapped = 0;
    const char* how = getenv("SETTINGS_FAULT_SWAP");
    const char* which = getenv("SETTINGS_FAULT_FILE");
    if (how == NULL || swapped || which == NULL || strcmp(which, "temporary") != 0 ||
        !Selected(path)) {
        return;
    }
    swapped = 1;
    if (strcmp(how, "link") == 0) {
        Plant(folder, "../planted.ini", name);
        unlinkat(folder, path, 0);
        if (symlinkat("../planted.ini", folder, path) != 0) {
            perror("planting a link");
        }
    } else {
        char planted[4200];
        snprintf(planted, sizeof planted, "%s.planted", path);
        Plant(folder, planted, name);
        REAL("renameat", int (*)(int, const char*, int, const char*))
        (folder, planted, folder, path);
    }
}

static int OpenAt(const char* name, int folder, const char* path, int flags, mode_t mode) {
    /* An unnamed file (O_TMPFILE, which holds O_DIRECTORY) is a temporary file made. */
    const int unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    const int create = (flags & O_CREAT) != 0 || unnamed;
    if (!create) {
        Swap(name, folder, path);
    }
    if (create && Logging()) {
        char mode_text[32];
        snprintf(mode_text, sizeof mode_text, "%04o", (unsigned)mode);
        Log("create", unnamed ? Temporary : KindOfPath(path), mode_text);
    }
    const int unsupported = unnamed ? Fault("SETTINGS_FAULT_TMPFILE") : 0;
    if (unsupported != 0) {
        return Failed(unsupported);
    }
    const int error = Fault(create ? "SETTINGS_FAULT_CREATE" : "SETTINGS_FAULT_OPEN");
    if (error != 0 && (unnamed ? TemporarySelected() : Selected(path)) && Fire()) {
        return Failed(error);
    }
    return REAL(name, int (*)(int, const char*, int, ...))(folder, path, flags, mode);
}

/* The mode argument that follows flags when they create a file; 0 otherwise. */
#define MODE_ARGUMENT(flags, mode)                                                                 \
    do {                                                                                           \
        if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {                                              \
            va_list arguments;                                                                     \
            va_start(arguments, flags);                                                            \
            (mode) = va_arg(arguments, mode_t);                                                    \
            va_end(arguments);                                                                     \
        }                                                                                          \
    } while (0)

int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_ARGUMENT(flags, mode);
    return OpenAt("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_ARGUMENT(flags, mode);
    return OpenAt("openat64", folder, path, flags, mode);
}

/* What a program built with _FORTIFY_SOURCE calls for an openat whose flags are not known when
 * it is compiled, and that creates nothing (it has no mode). */
int __openat_2(int folder, const char* path, int flags) {
    return OpenAt("openat", folder, path, flags, 0);
}

int __openat64_2(int folder, const char* path, int flags) {
    return OpenAt("openat64", folder, path, flags, 0);
}

static int RenameFault(const char* from, const char* to) {
    if (Logging()) {
        const enum Kind fromKind = KindOfPath(from);
        Log("rename", fromKind != Other ? fromKind : KindOfPath(to), KindName(KindOfPath(to)));
    }
    const char* value = getenv("SETTINGS_FAULT_RENAME");
    if (value == NULL || !(Selected(from) || Selected(to))) {
        return 0;
    }
    if (strcmp(value, "stall") != 0 && !Fire()) {
        return 0;
    }
    if (strcmp(value, "stall") == 0) {
        static const char message[] = "stalled\n";
        REAL("write", ssize_t(*)(int, const void*, size_t))(2, message, sizeof message - 1);
        for (;;) {
            pause();
        }
    }
    return ErrorNamed(value);
}

/* A call that fails with the errno that fault gives, when not 0, or else goes through. */
#define ON_NAMES(result, name, fault, parameters, arguments)                                       \
    result name parameters {                                                                       \
        const int error = fault;                                                                   \
        return error != 0 ? Failed(error) : REAL(#name, result(*) parameters) arguments;           \
    }

ON_NAMES(int, rename, RenameFault(from, to), (const char* from, const char* to), (from, to))
ON_NAMES(int, renameat, RenameFault(from, to),
         (int fromFolder, const char* from, int toFolder, const char* to),
         (fromFolder, from, toFolder, to))
ON_NAMES(int, renameat2, RenameFault(from, to),
         (int fromFolder, const char* from, int toFolder, const char* to, unsigned flags),
         (fromFolder, from, toFolder, to, flags))

static int LinkFault(const char* from, const char* to) {
    if (Logging()) {
        const enum Kind fromKind = KindOfName(from);
        Log("link", fromKind != Other ? fromKind : KindOfPath(to), KindName(KindOfPath(to)));
    }
    const int error = Fault("SETTINGS_FAULT_LINK");
    return error != 0 && (Selected(from) || Selected(to)) && Fire() ? error : 0;
}

ON_NAMES(int, link, LinkFault(from, to), (const char* from, const char* to), (from, to))
ON_NAMES(int, linkat, LinkFault(from, to),
         (int fromFolder, const char* from, int toFolder, const char* to, int flags),
         (fromFolder, from, toFolder, to, flags))

/* For calls that are only logged: 0, never a fault. */
static int Logged(const char* call, enum Kind kind) {
    if (Logging()) {
        Log(call, kind, "");
    }
    return 0;
}

ON_NAMES(int, fsetxattr,
         Logged(strcmp(name, "system.posix_acl_access") == 0 ? "permissions" : "attribute",
                KindOfDescriptor(fd)),
         (int fd, const char* name, const void* value, size_t size, int flags),
         (fd, name, value, size, flags))
ON_NAMES(int, unlinkat, Logged("unlink", KindOfPath(path)),
         (int folder, const char* path, int flags), (folder, path, flags))

int fstatfs(int fd, struct statfs* status) {
    const int result = REAL("fstatfs", int (*)(int, struct statfs*))(fd, status);
    const char* type = getenv("SETTINGS_FAULT_FSTYPE");
    if (result == 0 && type != NULL && strcmp(type, "smb") == 0) {
        status->f_type = 0xFE534D42; /* SMB2_SUPER_MAGIC */
    }
    return result;
}

static int StatAt(const char* name, int folder, const char* path, struct stat* status, int flags) {
    if (path[0] != '\0') {
        Swap("openat", folder, path);
    }
    const int error = Fault("SETTINGS_FAULT_STAT");
    if (error != 0 && path[0] != '\0' && Selected(path) && Fire()) {
        return Failed(error);
    }
    const int result =
        REAL(name, int (*)(int, const char*, struct stat*, int))(folder, path, status, flags);
    /* SETTINGS_FAULT_REPLACED: the name stands for another file each time it is looked up. */
    if (result == 0 && getenv("SETTINGS_FAULT_REPLACED") != NULL && path[0] != '\0' &&
        KindOfPath(path) == Settings) {
        static ino_t turn = 0;
        status->st_ino += ++turn;
    }
    return result;
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
    return StatAt("fstatat", folder, path, status, flags);
}

int fstatat64(int folder, const char* path, struct stat64* status, int flags) {
    return StatAt("fstatat64", folder, path, (struct stat*)status, flags);
}
