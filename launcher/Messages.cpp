// SPDX-License-Identifier: MIT
#include "launcher/Messages.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <pwd.h>

namespace {

using Cause = platform::Exposure::Cause;

QString FolderOf(const QString& path) {
    return QFileInfo(path).path();
}

QString UserName(uid_t user) {
    if (const passwd* entry = ::getpwuid(user))
        return QString::fromLocal8Bit(entry->pw_name);
    return QStringLiteral("user %1").arg(user);
}

QString GroupName(gid_t group) {
    if (const struct group* entry = ::getgrgid(group))
        return QString::fromLocal8Bit(entry->gr_name);
    return QStringLiteral("group %1").arg(group);
}

} // namespace

QString ErrorText(int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                      : QStringLiteral("Unknown error");
}

// The settings file as this system names it: its absolute path, or the launcher's own name for
// it with '/' when the check could not tell.
QString ShownPath(const SettingsFileState& state) {
    if (state.path.empty())
        return QString::fromLatin1(SettingsFilePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFile::decodeName(state.path.c_str());
}

// What the user is told at start when the settings file cannot be read: why, where, and what
// the window and Launch do about it.
QString UnreadableSettingsText(const SettingsFileState& state) {
    const QString path = ShownPath(state);
    const QString file = QStringLiteral("The settings file \"%1\"").arg(path);
    const QString designed = QStringLiteral(" The window shows the designed values");
    switch (state.error) {
    case ENOENT:
        if (!state.danglingLink.empty())
            return QStringLiteral("The settings file \"%1\" is a symbolic link to nothing, and the "
                                  "launcher makes no file through a link.")
                       .arg(QFile::decodeName(state.danglingLink.c_str())) +
                   designed + QStringLiteral("; Launch cannot save them there.");
        if (QFileInfo(FolderOf(path)).isDir())
            return file + QStringLiteral(" does not exist.") + designed +
                   QStringLiteral(", and Launch will create the file.");
        return file +
               QStringLiteral(" was not found: the folder \"%1\" does not exist. Start the "
                              "launcher in the engine's folder.")
                   .arg(FolderOf(path)) +
               designed + QStringLiteral("; Launch cannot save them there.");
    case EACCES:
        if (!state.refusedLink.empty())
            return file +
                   QStringLiteral(" is reached through the symbolic link \"%1\" of %2, another "
                                  "user, which the launcher does not follow.")
                       .arg(QFile::decodeName(state.refusedLink.c_str()),
                            UserName(state.refusedLinkOwner)) +
                   designed + QStringLiteral("; Launch cannot save them there.");
        return QStringLiteral("You may not read the settings file \"%1\".").arg(path) + designed +
               QStringLiteral(", and Launch will try to save them to the file.");
    default:
        break;
    }
    QString reason;
    switch (state.error) {
    case EISDIR:
        reason = QStringLiteral(" is a folder.");
        break;
    case ELOOP:
        reason = QStringLiteral(" is a symbolic link that cannot be followed.");
        break;
    case EINVAL:
        reason = QStringLiteral(" is not a regular file.");
        break;
    case EFBIG:
        reason = QStringLiteral(" is larger than 64 MiB.");
        break;
    default:
        reason = QStringLiteral(" cannot be read: %1.").arg(ErrorText(state.error));
        break;
    }
    return file + reason + designed +
           QStringLiteral(", and Launch will try to save them to the file.");
}

// What a person can do about a save that failed for this reason; empty when the system's own
// text is all there is to say.
QString SaveFailureAdvice(int error, const SettingsFileState& state) {
    const QString path = ShownPath(state);
    if (error == EACCES && !state.refusedLink.empty())
        return QStringLiteral("It is reached through the symbolic link \"%1\" of %2, another "
                              "user, which the launcher does not follow: nothing was written.")
            .arg(QFile::decodeName(state.refusedLink.c_str()), UserName(state.refusedLinkOwner));
    if (error == ENOENT && !state.danglingLink.empty())
        return QStringLiteral("It is a symbolic link to nothing, and the launcher makes no file "
                              "through a link: nothing was written.");
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return QStringLiteral("Another program is holding the file: close it, then start the "
                              "launcher again.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("You may not change this file: its owner can give you write "
                              "access.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Its folder \"%1\" is missing: start the launcher in the engine's "
                              "folder.")
            .arg(FolderOf(path));
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("The disk is full: free some space, then start the launcher "
                              "again.");
    default:
        return QString();
    }
}

// Why the engine could not be started, in a person's words.
QString StartFailureReason(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The file does not exist.");
    case EACCES:
        return QStringLiteral("The file is not executable.");
    case ENOEXEC:
        return QStringLiteral("The file is not a program this system can run.");
    default:
        return ErrorText(error) + QLatin1Char('.');
    }
}

QString ExposureText(const platform::Exposure& exposure) {
    const QString path = QString::fromLocal8Bit(exposure.path.c_str());
    const QString what = exposure.isFolder ? QStringLiteral("The folder ") + path : path;
    switch (exposure.cause) {
    case Cause::Owner:
        return QStringLiteral("%1 belongs to %2.").arg(what, UserName(exposure.owner));
    case Cause::GroupWritable:
        return QStringLiteral("%1 may be changed by the members of group %2.")
            .arg(what, GroupName(exposure.group));
    case Cause::OthersWritable:
        return QStringLiteral("%1 may be changed by every user.").arg(what);
    case Cause::AclWritable:
        return QStringLiteral("%1 may be changed by %2, by its access control list.")
            .arg(what, QString::fromLocal8Bit(exposure.aclEntry.c_str()));
    case Cause::Outside:
        return QStringLiteral("%1 is outside the engine's folder.").arg(what);
    case Cause::NotAFile:
        return QStringLiteral("%1 is not a file.").arg(what);
    case Cause::NotRelative:
        return QStringLiteral("%1 is not named by a path within the engine's folder.").arg(what);
    }
    return what;
}

QString UntrustedProgramText(const QString& moduleName, const platform::Exposure& settingsFile,
                             const platform::Exposure& program) {
    const bool placement = program.cause == Cause::Outside || program.cause == Cause::NotRelative ||
                           program.cause == Cause::NotAFile;
    const QString mend =
        placement ? QStringLiteral("Ask whoever looks after the engine's folder to name the "
                                   "engine's own program, inside that folder, as ModuleName.")
                  : QStringLiteral("Ask whoever looks after the engine's folder to give the "
                                   "program, and the folders on its way, to root, and to let no "
                                   "group and no other users change them (chmod go-w).");
    return QStringLiteral("\"%1\" was not started. Other users can change the settings file, so "
                          "the launcher starts only a program of the engine's folder that no one "
                          "else can change.\n\n%2\n%3\n\n%4")
        .arg(moduleName, ExposureText(program), ExposureText(settingsFile), mend);
}
