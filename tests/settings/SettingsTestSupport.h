// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the settings tests: raw file bytes, a scratch folder that is the current
// directory while a test runs, so the engine's relative settings path lands inside it, and the
// helper program that writes the file from another process, with faults injected into it.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace settingstest {

inline constexpr const char* SettingsPath = "data\\stdconfig\\engine.ini";
inline constexpr const char* SettingsFolder = "data/stdconfig";
inline constexpr const char* SettingsFile = "data/stdconfig/engine.ini";

inline QString TestDataDir() {
    return qEnvironmentVariable("TEST_DATA_DIR");
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string StdBytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline struct stat StatOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every entry of a folder, hidden ones included, so a temporary file left behind shows up.
inline QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets a file's times an hour back, as a temporary file that a writer killed long ago left.
inline bool MakeOld(const QString& path) {
    const struct timespec anHourAgo = {::time(nullptr) - 3600, 0};
    const struct timespec times[2] = {anHourAgo, anHourAgo};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A fresh folder that is the current directory until the object goes away.
class ScratchDir {
public:
    ScratchDir() : previous_(QDir::currentPath()) {
        valid_ = dir_.isValid() && QDir::setCurrent(dir_.path());
    }
    ~ScratchDir() { QDir::setCurrent(previous_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool isValid() const { return valid_; }
    QString path() const { return dir_.path(); }

    // Creates data/stdconfig and the settings file in it holding content.
    bool writeSettings(const QByteArray& content) const {
        return QDir().mkpath(SettingsFolder) && WriteBytes(SettingsFile, content);
    }

private:
    QTemporaryDir dir_;
    QString previous_;
    bool valid_ = false;
};

// The helper program that writes the settings file (profile_writer.cpp), built beside the tests.
inline QString ProfileWriter() {
    return QCoreApplication::applicationDirPath() + "/settings_profile_writer";
}

// The helper's environment: the fault injection library (faultshim.c, named by
// SETTINGS_FAULT_SHIM) preloaded, with the address sanitizer, when the helper has one, told that
// it need not come first; and the faults asked for, each "CALL=FAULT" for SETTINGS_FAULT_CALL.
inline QProcessEnvironment FaultEnvironment(const QStringList& faults) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", qEnvironmentVariable("SETTINGS_FAULT_SHIM"));
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    for (const QString& fault : faults) {
        environment.insert("SETTINGS_FAULT_" + fault.section('=', 0, 0), fault.section('=', 1));
    }
    return environment;
}

} // namespace settingstest
