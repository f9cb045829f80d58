// SPDX-License-Identifier: MIT
#include "EngineFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace testsupport {

// Gives a test a temporary folder as its current directory, with helpers that write, read and list
// files there byte for byte. The settings helpers use relative paths, so they act on whatever
// directory is current, and an EngineFolder has to exist and be valid before they are called.
// Failures come back as false or as empty bytes, so the caller has to check them.
QString TestDataDir() {
    return qEnvironmentVariable("TEST_DATA_DIR");
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray Bytes(const std::string& text) {
    // The explicit length keeps NUL bytes, where a conversion from a C string would stop at the
    // first one.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string StdBytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

struct stat StatOf(const QString& path) {
    // The result of lstat is not checked, so this zeroing is what a caller gets for a missing
    // path. A symbolic link is described itself, not its target.
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool IsWritersLockFile(const QString& name) {
    // Matching the ending alone serves both callers: Entries passes bare names, Tree passes paths
    // that begin with "./".
    return name.endsWith(QLatin1String(".launcher-lock"));
}

QStringList Entries(const QString& folder) {
    // System is needed for FIFOs and dangling links, which Qt leaves out of a listing otherwise.
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeIf(IsWritersLockFile);
    return entries;
}

QStringList Tree() {
    QStringList paths;
    QDirIterator it(".", QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!IsWritersLockFile(path)) {
            paths << path;
        }
    }
    // The iterator promises no order, so two listings can be compared only once sorted.
    paths.sort();
    return paths;
}

// A file replaced by a rename shows as a new inode, one rewritten in place as a new time. The
// nanoseconds catch a rewrite within the same second.
bool SameFileUntouched(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool MakeOld(const QString& path) {
    const struct timespec anHourAgo = {::time(nullptr) - 3600, 0};
    const struct timespec times[2] = {anHourAgo, anHourAgo};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

EngineFolder::EngineFolder() : previous_(QDir::currentPath()) {
    // The current directory changes only when the temporary folder was made; previous_ was taken
    // before that, in the initializer list.
    valid_ = dir_.isValid() && QDir::setCurrent(dir_.path());
}

EngineFolder::EngineFolder(const QByteArray& settings) : EngineFolder() {
    // Null and empty differ here: QByteArray() makes no file, QByteArray("") makes an empty one.
    if (valid_ && !settings.isNull()) {
        valid_ = writeSettings(settings);
    }
}

// This body runs before dir_ is destroyed, so the process has left the folder by the time it is
// removed.
EngineFolder::~EngineFolder() {
    QDir::setCurrent(previous_);
}

bool EngineFolder::writeSettings(const QByteArray& content) const {
    return QDir().mkpath(SettingsFolder) && WriteBytes(SettingsFile, content);
}

QByteArray EngineFolder::settings() {
    return ReadBytes(SettingsFile);
}

QByteArray EngineFolder::stored(const QByteArray& key) {
    // Sections are ignored and case counts. For key "a" and the line "a=5\r", mid(2) gives "5\r"
    // and the chop leaves "5"; blanks after '=' are kept.
    for (const QByteArray& line : settings().split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1).chopped(line.endsWith('\r') ? 1 : 0);
    }
    return "<missing>";
}

bool MakeFile(const QString& path, const QByteArray& content,
              QFileDevice::Permissions permissions) {
    // The permissions come last, once the content is flushed, and are set explicitly, so the umask
    // has no say in them.
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size() && file.flush() &&
           file.setPermissions(permissions);
}

void UseDefaultUmask() {
    ::umask(022);
}

} // namespace testsupport
