// SPDX-License-Identifier: MIT
#include "launcher/Messages.h"

#include "platform/ProfileLimits.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <pwd.h>

namespace {

using Cause = platform::Exposure::Cause;
using Kind = platform::Failure::Kind;

// Works on the text of the path alone and never looks at the disk, so it can name a folder that
// does not exist: "/srv/engine/data/engine.ini" gives "/srv/engine/data", and a bare file name
// gives ".".
QString FolderOf(const QString& path) {
    return QFileInfo(path).path();
}

// Paths arrive as the bytes the file system uses; decodeName turns them into text by Qt's rule for
// file names, which need not be the rule for other local text.
QString Named(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

} // namespace

// strerror(0) would read as success inside a message about a failure, so 0 gets its own text. The
// result is copied into a QString at once, as strerror may reuse its buffer.
QString ErrorText(int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                      : QStringLiteral("Unknown error");
}

// getpwuid returns storage that a later call may overwrite, so the name is copied before
// returning. Null means no entry or a failed lookup; both fall back to the number, as in "user
// 1000".
QString UserName(uid_t user) {
    if (const passwd* entry = ::getpwuid(user))
        return QString::fromLocal8Bit(entry->pw_name);
    return QStringLiteral("user %1").arg(user);
}

// The fallback is the bare number, unlike UserName's, because the sentences that use it already
// say "group" before it: "the members of group 100".
QString GroupName(gid_t group) {
    if (const struct group* entry = ::getgrgid(group))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(group);
}

QString ShownPath(const SettingsFileState& state) {
    // An empty path means no absolute one is known. The constant is written with backslashes, so
    // "data\stdconfig\engine.ini" is shown as "data/stdconfig/engine.ini".
    if (state.path.empty())
        return QString::fromLatin1(SettingsFilePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Named(state.path);
}

// Joins what is wrong with the file to what the window and Launch do about it. The kind of failure
// is asked first, as it says more than an errno value; the errno value decides only for kinds
// without a sentence of their own.
QString UnreadableSettingsText(const SettingsFileState& state) {
    const QString path = ShownPath(state);
    const QString file = QStringLiteral("The settings file \"%1\"").arg(path);
    // Begins with a space and has no full stop, since it is always followed by one of three
    // endings: cannot save, will try to save, or will create the file.
    const QString designed = QStringLiteral(" The window shows the designed values");
    const QString cannotSave = designed + QStringLiteral("; Launch cannot save them there.");
    const QString willTry =
        designed + QStringLiteral(", and Launch will try to save them to the file.");
    // An empty text means there is nothing to report. This check must stay ahead of the
    // dereference below.
    if (!state.unreadable)
        return QString();
    const platform::Failure& failure = *state.unreadable;
    switch (failure.kind) {
    case Kind::DanglingLink:
        return QStringLiteral("The settings file \"%1\" is a symbolic link to nothing, and the "
                              "launcher makes no file through a link.")
                   .arg(Named(failure.path)) +
               cannotSave;
    // Here and below, arg() binds tighter than +, so it fills only the literal it is called on; a
    // "%1" that happens to be in the path within the first part is left as it is.
    case Kind::FolderMissing:
        return file +
               QStringLiteral(" was not found: the folder \"%1\" does not exist. Start the "
                              "launcher in the engine's folder.")
                   .arg(FolderOf(path)) +
               cannotSave;
    case Kind::LinkRefused:
        return file +
               QStringLiteral(" is reached through the symbolic link \"%1\" of %2, another "
                              "user, which the launcher does not follow.")
                   .arg(Named(failure.path), UserName(failure.owner)) +
               cannotSave;
    // Shifting right by 20 divides by 1048576, turning bytes into whole MiB, rounded down.
    case Kind::TooLarge:
        return file +
               QStringLiteral(" is larger than %1 MiB.").arg(platform::MaxProfileFileSize >> 20) +
               willTry;
    case Kind::NotAFile:
        return file +
               (failure.error == EISDIR  ? QStringLiteral(" is a folder.")
                : failure.error == ELOOP ? QStringLiteral(" is a symbolic link that cannot be "
                                                          "followed.")
                                         : QStringLiteral(" is not a regular file.")) +
               willTry;
    // The remaining kinds have no wording here and are told apart by errno below.
    default:
        break;
    }
    switch (failure.error) {
    case ENOENT:
        return file + QStringLiteral(" does not exist.") + designed +
               QStringLiteral(", and Launch will create the file.");
    case EACCES:
        return QStringLiteral("You may not read the settings file \"%1\".").arg(path) + willTry;
    default:
        return file + QStringLiteral(" cannot be read: %1.").arg(ErrorText(failure.error)) +
               willTry;
    }
}

// Looks at the kind first and at errno second, like UnreadableSettingsText. Several sentences say
// "It" or "this file" without a name, so they read properly only after a text that has named the
// settings file.
QString SaveFailureAdvice(const platform::Failure& failure, const SettingsFileState& state) {
    const QString path = ShownPath(state);
    switch (failure.kind) {
    case Kind::LinkRefused:
        return QStringLiteral("It is reached through the symbolic link \"%1\" of %2, another "
                              "user, which the launcher does not follow: nothing was written.")
            .arg(Named(failure.path), UserName(failure.owner));
    case Kind::DanglingLink:
        return QStringLiteral("It is a symbolic link to nothing, and the launcher makes no file "
                              "through a link: nothing was written.");
    case Kind::LockHeld:
        return QStringLiteral("Another program is holding the file: close it, then start the "
                              "launcher again.");
    case Kind::KeptReplaced:
        return QStringLiteral("Another program kept replacing the file while the launcher saved "
                              "it: nothing was written.");
    case Kind::ReadOnly:
        return QStringLiteral("You may not change this file: its owner can give you write "
                              "access.");
    case Kind::FolderMissing:
        return QStringLiteral("Its folder \"%1\" is missing: start the launcher in the engine's "
                              "folder.")
            .arg(FolderOf(path));
    // Unlike the cases above that end with "nothing was written", the new settings are in the file
    // here.
    case Kind::NotFlushed:
        return QStringLiteral("The settings were written, but the system could not confirm that "
                              "they reached the disk.");
    // An empty path means there is no copy to name, so the promise that the next start puts it
    // back is left out.
    case Kind::Mixed:
        return failure.path.empty()
                   ? QStringLiteral("The file may hold old and new settings mixed.")
                   : QStringLiteral("The file may hold old and new settings mixed; \"%1\" holds "
                                    "it as it was, and the next start puts that back.")
                         .arg(Named(failure.path));
    // Both uses of %2 are filled with the same owner by the one arg() call.
    case Kind::BackupInTheWay:
        return QStringLiteral("\"%1\", the copy an interrupted save of %2 left, may not be "
                              "removed by you: %2 or the administrator can remove it.")
            .arg(Named(failure.path), UserName(failure.owner));
    default:
        break;
    }
    switch (failure.error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("You may not change this file: its owner can give you write "
                              "access.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("The disk is full: free some space, then start the launcher "
                              "again.");
    default:
        return QString();
    }
}

QString RecoveredText(const platform::Recovered& recovered) {
    const QString copy = Named(recovered.path);
    switch (recovered.kind) {
    case platform::Recovered::Kind::Restored:
        return QStringLiteral("an earlier save of the settings file was cut off: its settings "
                              "were put back as they were before it, from \"%1\".")
            .arg(copy);
    case platform::Recovered::Kind::Retired:
        return QStringLiteral("removed \"%1\", a copy of the settings file left by an earlier "
                              "save.")
            .arg(copy);
    // Leaves the switch for the return below. Without a default label, a compiler that checks enum
    // switches can point out a kind added later.
    case platform::Recovered::Kind::Shown:
        break;
    }
    return QStringLiteral("an earlier save of the settings file was cut off, and you may not put "
                          "it right: the window shows the settings as they were before it, from "
                          "\"%1\".")
        .arg(copy);
}

QString StartFailureReason(int error) {
    switch (error) {
    // ENOTDIR means a part of the path that should be a folder is not one, so no file can exist
    // there.
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The file does not exist.");
    case EACCES:
        return QStringLiteral("The file is not executable.");
    case ENOEXEC:
        return QStringLiteral("The file is not a program this system can run.");
    default:
        // The system's texts carry no full stop, so one is added to match the sentences above.
        return ErrorText(error) + QLatin1Char('.');
    }
}

QString ExposureText(const platform::Exposure& exposure) {
    const QString path = Named(exposure.path);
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
        // aclId is a user or a group number depending on aclEntry, so each branch must use the
        // matching lookup: the same 1000 may name a user in one and a group in the other.
        return exposure.aclEntry == platform::Exposure::AclEntry::User
                   ? QStringLiteral("%1 may be changed by %2, by its access control list.")
                         .arg(what, UserName(exposure.aclId))
                   : QStringLiteral("%1 may be changed by the members of group %2, by its access "
                                    "control list.")
                         .arg(what, GroupName(exposure.aclId));
    case Cause::Outside:
        return QStringLiteral("%1 is outside the engine's folder.").arg(what);
    case Cause::NotAFile:
        return QStringLiteral("%1 is not a file.").arg(what);
    case Cause::NotRelative:
        return QStringLiteral("%1 is not named by a path within the engine's folder.").arg(what);
    }
    // Reached only by a cause with no case above; the path alone is still shown.
    return what;
}

// Both exposures have the same type, so swapping them compiles without complaint. The text gives
// the program's before the settings file's, the reverse of the parameters.
QString UntrustedProgramText(const QString& moduleName, const platform::Exposure& settingsFile,
                             const platform::Exposure& program) {
    // These causes concern which program is named, and changing owners or permissions would not
    // cure them, so the advice is to correct ModuleName. The others, such as GroupWritable, get
    // the advice on ownership and chmod.
    const bool placement = program.cause == Cause::Outside || program.cause == Cause::NotRelative ||
                           program.cause == Cause::NotAFile;
    const QString mend =
        placement ? QStringLiteral("Ask whoever looks after the engine's folder to name the "
                                   "engine's own program, inside that folder, as ModuleName.")
                  : QStringLiteral("Ask whoever looks after the engine's folder to give the "
                                   "program, and the folders on its way, to root, and to let no "
                                   "group and no other users change them (chmod go-w).");
    // All four texts go in with one arg() call, which does not search inserted text for markers: a
    // moduleName containing "%2" is shown as written, where chained calls would replace it.
    return QStringLiteral("\"%1\" was not started. Other users can change the settings file, so "
                          "the launcher starts only a program of the engine's folder that no one "
                          "else can change.\n\n%2\n%3\n\n%4")
        .arg(moduleName, ExposureText(program), ExposureText(settingsFile), mend);
}
