// SPDX-License-Identifier: MIT
#include "launcher/Messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <pwd.h>

namespace {

// The texts' context in the catalogues: Messages::tr("...").
struct Messages {
    Q_DECLARE_TR_FUNCTIONS(Messages)
};

using Cause = platform::Exposure::Cause;

QString FolderOf(const QString& path) {
    return QFileInfo(path).path();
}

QString UserName(uid_t user) {
    if (const passwd* entry = ::getpwuid(user))
        return QString::fromLocal8Bit(entry->pw_name);
    return Messages::tr("user %1").arg(user);
}

QString GroupName(gid_t group) {
    if (const struct group* entry = ::getgrgid(group))
        return QString::fromLocal8Bit(entry->gr_name);
    return Messages::tr("group %1").arg(group);
}

} // namespace

QString Sentences(const QString& first, const QString& second) {
    return Messages::tr("%1 %2", "one sentence, then another").arg(first, second);
}

QString ErrorText(int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                      : Messages::tr("Unknown error");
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
    // What is wrong, and then what the window and Launch do about it: two sentences.
    const QString cannotSave =
        Messages::tr("The window shows the designed values; Launch cannot save them there.");
    const QString willTry = Messages::tr(
        "The window shows the designed values, and Launch will try to save them to the file.");
    const auto sentences = Sentences;
    switch (state.error) {
    case ENOENT:
        if (!state.danglingLink.empty())
            return sentences(Messages::tr("The settings file \"%1\" is a symbolic link to nothing, "
                                          "and the launcher makes no file through a link.")
                                 .arg(QFile::decodeName(state.danglingLink.c_str())),
                             cannotSave);
        if (QFileInfo(FolderOf(path)).isDir())
            return sentences(Messages::tr("The settings file \"%1\" does not exist.").arg(path),
                             Messages::tr("The window shows the designed values, and Launch will "
                                          "create the file."));
        return sentences(Messages::tr("The settings file \"%1\" was not found: the folder \"%2\" "
                                      "does not exist. Start the launcher in the engine's folder.")
                             .arg(path, FolderOf(path)),
                         cannotSave);
    case EACCES:
        if (!state.refusedLink.empty())
            return sentences(Messages::tr("The settings file \"%1\" is reached through the "
                                          "symbolic link \"%2\" of %3, another user, which the "
                                          "launcher does not follow.")
                                 .arg(path, QFile::decodeName(state.refusedLink.c_str()),
                                      UserName(state.refusedLinkOwner)),
                             cannotSave);
        return sentences(Messages::tr("You may not read the settings file \"%1\".").arg(path),
                         willTry);
    default:
        break;
    }
    QString wrong;
    switch (state.error) {
    case EISDIR:
        wrong = Messages::tr("The settings file \"%1\" is a folder.").arg(path);
        break;
    case ELOOP:
        wrong = Messages::tr("The settings file \"%1\" is a symbolic link that cannot be followed.")
                    .arg(path);
        break;
    case EINVAL:
        wrong = Messages::tr("The settings file \"%1\" is not a regular file.").arg(path);
        break;
    case EFBIG:
        wrong = Messages::tr("The settings file \"%1\" is larger than 64 MiB.").arg(path);
        break;
    default:
        wrong = Messages::tr("The settings file \"%1\" cannot be read: %2.")
                    .arg(path, ErrorText(state.error));
        break;
    }
    return sentences(wrong, willTry);
}

// What a person can do about a save that failed for this reason; empty when the system's own
// text is all there is to say.
QString SaveFailureAdvice(int error, const SettingsFileState& state) {
    const QString path = ShownPath(state);
    if (error == EACCES && !state.refusedLink.empty())
        return Messages::tr("It is reached through the symbolic link \"%1\" of %2, another "
                            "user, which the launcher does not follow: nothing was written.")
            .arg(QFile::decodeName(state.refusedLink.c_str()), UserName(state.refusedLinkOwner));
    if (error == ENOENT && !state.danglingLink.empty())
        return Messages::tr("It is a symbolic link to nothing, and the launcher makes no file "
                            "through a link: nothing was written.");
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return Messages::tr("Another program is holding the file: close it, then start the "
                            "launcher again.");
    case EACCES:
    case EPERM:
    case EROFS:
        return Messages::tr("You may not change this file: its owner can give you write "
                            "access.");
    case ENOENT:
    case ENOTDIR:
        return Messages::tr("Its folder \"%1\" is missing: start the launcher in the engine's "
                            "folder.")
            .arg(FolderOf(path));
    case ENOSPC:
    case EDQUOT:
        return Messages::tr("The disk is full: free some space, then start the launcher "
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
        return Messages::tr("The file does not exist.");
    case EACCES:
        return Messages::tr("The file is not executable.");
    case ENOEXEC:
        return Messages::tr("The file is not a program this system can run.");
    default:
        return ErrorText(error) + QLatin1Char('.');
    }
}

QString ExposureText(const platform::Exposure& exposure) {
    const QString path = QString::fromLocal8Bit(exposure.path.c_str());
    const bool folder = exposure.isFolder;
    switch (exposure.cause) {
    case Cause::Owner:
        return (folder ? Messages::tr("The folder %1 belongs to %2.")
                       : Messages::tr("%1 belongs to %2."))
            .arg(path, UserName(exposure.owner));
    case Cause::GroupWritable:
        return (folder ? Messages::tr("The folder %1 may be changed by the members of group %2.")
                       : Messages::tr("%1 may be changed by the members of group %2."))
            .arg(path, GroupName(exposure.group));
    case Cause::OthersWritable:
        return (folder ? Messages::tr("The folder %1 may be changed by every user.")
                       : Messages::tr("%1 may be changed by every user."))
            .arg(path);
    case Cause::AclWritable:
        return (folder ? Messages::tr("The folder %1 may be changed by %2, by its access control "
                                      "list.")
                       : Messages::tr("%1 may be changed by %2, by its access control list."))
            .arg(path, QString::fromLocal8Bit(exposure.aclEntry.c_str()));
    case Cause::Outside:
        return (folder ? Messages::tr("The folder %1 is outside the engine's folder.")
                       : Messages::tr("%1 is outside the engine's folder."))
            .arg(path);
    case Cause::NotAFile:
        return (folder ? Messages::tr("The folder %1 is not a file.")
                       : Messages::tr("%1 is not a file."))
            .arg(path);
    case Cause::NotRelative:
        return (folder ? Messages::tr("The folder %1 is not named by a path within the engine's "
                                      "folder.")
                       : Messages::tr("%1 is not named by a path within the engine's folder."))
            .arg(path);
    }
    return path;
}

QString UntrustedProgramText(const QString& moduleName, const platform::Exposure& settingsFile,
                             const platform::Exposure& program) {
    const bool placement = program.cause == Cause::Outside || program.cause == Cause::NotRelative ||
                           program.cause == Cause::NotAFile;
    const QString mend =
        placement ? Messages::tr("Ask whoever looks after the engine's folder to name the "
                                 "engine's own program, inside that folder, as ModuleName.")
                  : Messages::tr("Ask whoever looks after the engine's folder to give the "
                                 "program, and the folders on its way, to root, and to let no "
                                 "group and no other users change them (chmod go-w).");
    return Messages::tr("\"%1\" was not started. Other users can change the settings file, so "
                        "the launcher starts only a program of the engine's folder that no one "
                        "else can change.\n\n%2\n%3\n\n%4")
        .arg(moduleName, ExposureText(program), ExposureText(settingsFile), mend);
}
