// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the settings tests: raw file bytes and a scratch folder that is the current
// directory while a test runs, so the engine's relative settings path lands inside it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <string>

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

} // namespace settingstest
