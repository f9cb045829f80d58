// SPDX-License-Identifier: MIT
#pragma once

// What the tests share: a scratch engine folder that is the current directory while a test
// runs, so that the engine's relative settings path lands inside it, and raw file bytes.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include <sys/stat.h>

namespace testsupport {

// The settings file as the launcher names it, and as a path of this file system.
inline constexpr const char* SettingsPath = "data\\stdconfig\\engine.ini";
inline constexpr const char* SettingsFolder = "data/stdconfig";
inline constexpr const char* SettingsFile = "data/stdconfig/engine.ini";

// The folder of the test's fixtures (TEST_DATA_DIR, set by CMake).
QString TestDataDir();

// Files and folders made from here on get the modes Debian's default umask (022) gives, whatever
// the caller's: the modes a test expects, and what another test user may read, do not depend on
// the machine.
void UseDefaultUmask();

QByteArray ReadBytes(const QString& path); // empty when it cannot be read
bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray Bytes(const std::string& text);
std::string StdBytes(const QByteArray& bytes);

// lstat of the path; all zero when there is nothing there.
struct stat StatOf(const QString& path);

// Whether a name is that of the writers' lock file a save keeps beside the settings file
// (engine.ini.launcher-lock, see core/profile/ProfileLock.h): it stays there by design, so the
// listings below leave it out; tst_launchlocked checks what it keeps out.
bool IsWritersLockFile(const QString& name);

// Every entry of a folder, hidden ones included, so a temporary file left behind shows up; the
// writers' lock file is left out.
QStringList Entries(const QString& folder);

// The tree below the current directory, sorted, for showing that a failed write created nothing
// (the writers' lock file left out).
QStringList Tree();

// Whether b is the same file as a, not written since: the same inode and modification time.
bool SameFileUntouched(const struct stat& a, const struct stat& b);

// Sets a file's times an hour back, as a temporary file that a writer killed long ago left.
bool MakeOld(const QString& path);

// A file made with its folders, holding content, with the permissions given; false when it could
// not be made so.
bool MakeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions);

// Permissions of a program anyone may run, and of a file anyone may read.
inline constexpr QFileDevice::Permissions Executable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
inline constexpr QFileDevice::Permissions Readable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::ReadOther;

// A fresh engine folder that is the current directory until the object goes away.
class EngineFolder {
public:
    EngineFolder();
    // With the settings file holding settings; no settings file (nor its folder) when null.
    explicit EngineFolder(const QByteArray& settings);
    ~EngineFolder();
    EngineFolder(const EngineFolder&) = delete;
    EngineFolder& operator=(const EngineFolder&) = delete;

    bool isValid() const { return valid_; }
    // The folder's absolute path, and that of a path inside it.
    QString path() const { return dir_.path(); }
    QString filePath(const QString& relativePath) const { return dir_.filePath(relativePath); }

    // Creates data/stdconfig and the settings file in it holding content.
    bool writeSettings(const QByteArray& content) const;

    // The settings file's bytes; empty when there is none.
    static QByteArray settings();
    // The raw text after '=' of the first line of the settings file that starts with key + '=',
    // "<missing>" when there is none.
    static QByteArray stored(const QByteArray& key);

private:
    QTemporaryDir dir_;
    QString previous_;
    bool valid_ = false;
};

} // namespace testsupport
