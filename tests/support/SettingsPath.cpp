// SPDX-License-Identifier: MIT
#include "SettingsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The account that owns the foreign link: no user the tests run as.
constexpr uid_t Stranger = 4242;

// Turns a kind of settings path, looked up by its row name, into the real thing on disk. The
// outcome has three forms: made, failed, or impossible for this user, the last with a reason so
// that the test can skip instead of fail. MakeSettingsPathA prepares the parent folders first and
// then makes the one object the kind calls for.
MadePath Made(bool made) {
    MadePath result;
    result.made = made;
    return result;
}

// made stays false here too, so a caller has to look at cannotHere before it takes false for a
// failure.
MadePath CannotHere(const char* why) {
    MadePath result;
    result.cannotHere = QString::fromLatin1(why);
    return result;
}

} // namespace

std::optional<SettingsPathKind> SettingsPathKindNamed(const QString& name) {
    static const struct {
        const char* name;
        SettingsPathKind kind;
    } kinds[] = {
        {"missing", SettingsPathKind::Missing},
        {"file", SettingsPathKind::File},
        {"unreadable", SettingsPathKind::Unreadable},
        {"folder", SettingsPathKind::Folder},
        {"fifo", SettingsPathKind::Fifo},
        {"link loop", SettingsPathKind::LinkLoop},
        {"dangling link", SettingsPathKind::DanglingLink},
        {"foreign link", SettingsPathKind::ForeignLink},
        {"folder is a file", SettingsPathKind::FolderIsAFile},
    };
    // The names must match exactly, case included.
    for (const auto& entry : kinds) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

MadePath MakeSettingsPathA(SettingsPathKind kind, const QString& path, const QByteArray& content) {
    const QString folder = QFileInfo(path).path();
    // This kind has to be handled before the mkpath below, which would create the very folder
    // whose place the file takes. For data/stdconfig/engine.ini it makes data, then writes content
    // to a file named data/stdconfig.
    if (kind == SettingsPathKind::FolderIsAFile) {
        return Made(QDir().mkpath(QFileInfo(folder).path()) && WriteBytes(folder, content));
    }
    if (!QDir().mkpath(folder))
        return Made(false);
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SettingsPathKind::Missing:
        return Made(true);
    case SettingsPathKind::File:
        return Made(WriteBytes(path, content));
    case SettingsPathKind::Unreadable:
        // Mode 0200 leaves the owner write permission only.
        if (!WriteBytes(path, content) || ::chmod(name.constData(), 0200) != 0)
            return Made(false);
        // The mode alone proves nothing for root, who passes this check whatever the bits say, so
        // the row would test an ordinary readable file.
        if (::access(name.constData(), R_OK) == 0)
            return CannotHere("this user reads a file without read permission (root does)");
        return Made(true);
    case SettingsPathKind::Folder:
        return Made(QDir().mkdir(path));
    case SettingsPathKind::Fifo:
        return Made(::mkfifo(name.constData(), 0644) == 0);
    case SettingsPathKind::LinkLoop:
        // A relative target is resolved from the link's own folder, so the bare file name leads
        // back to the link: engine.ini points to engine.ini. The whole relative path would point
        // to a place below that folder instead.
        return Made(::symlink(QFile::encodeName(QFileInfo(path).fileName()).constData(),
                              name.constData()) == 0);
    case SettingsPathKind::DanglingLink:
        return Made(::symlink("missing.ini", name.constData()) == 0);
    case SettingsPathKind::ForeignLink:
        if (!WriteBytes(folder + QStringLiteral("/elsewhere.ini"), content) ||
            ::symlink("elsewhere.ini", name.constData()) != 0)
            return Made(false);
        // lchown changes the link itself, so elsewhere.ini still belongs to the user running the
        // test.
        if (::lchown(name.constData(), Stranger, Stranger) != 0)
            return CannotHere("giving a link to another user needs root");
        return Made(true);
    // Handled before the switch; the case is here so that each kind is listed.
    case SettingsPathKind::FolderIsAFile:
        break;
    }
    return Made(false);
}

} // namespace testsupport
