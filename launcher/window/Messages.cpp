// SPDX-License-Identifier: MIT
#include "launcher/window/Messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The texts' context in the catalogues: Messages::tr("...").
struct Messages {
    // Gives this plain struct a static tr() without making it a QObject. The argument is the
    // context the translation catalogues are searched under, so changing it would leave existing
    // translations unfound and the texts in English.
    Q_DECLARE_TR_FUNCTIONS(Messages)
};

using Cause = platform::Exposure::Cause;
using Kind = platform::Failure::Kind;

// Works on the text of the path alone and does not look at the disk, so it can name a folder that
// does not exist: "/srv/engine/data/stdconfig" gives "/srv/engine/data", and a bare file name
// gives ".".
QString FolderOf(const QString& path) {
    return QFileInfo(path).path();
}

// Paths arrive as the system's bytes; decodeName turns them into text by Qt's rule for file names,
// which need not be the rule for other local text.
QString Named(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

// A group as this system names it: its name, else its number (texts say "group %1").
QString GroupName(gid_t group) {
    // A null entry means that the group has no name here or that the lookup failed; both end in
    // the number. The entry lies in storage the next lookup may overwrite, so its name is copied
    // into a QString at once.
    if (const struct group* entry = ::getgrgid(group))
        return QString::fromLocal8Bit(entry->gr_name);
    // The bare number, because the sentences already say "group": 1001 reads "the members of group
    // 1001". UserName differs, putting the word "user" into its own fallback.
    return QString::number(group);
}

} // namespace

// Joined through a translated pattern, so a language can choose its own spacing between sentences.
// Both texts go in with one arg call, so a "%1" or "%2" that came in with a file name inside the
// first is not taken for a marker.
QString Sentences(const QString& first, const QString& second) {
    return Messages::tr("%1 %2", "one sentence, then another").arg(first, second);
}

// Zero is kept from strerror, which would describe it as success in the middle of a failure
// message.
QString ErrorText(int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                      : Messages::tr("Unknown error");
}

QString UserName(uid_t user) {
    // As with groups, null covers both an unknown account and a failed lookup, and the name is
    // copied before another lookup can overwrite it.
    if (const passwd* entry = ::getpwuid(user))
        return QString::fromLocal8Bit(entry->pw_name);
    // Carries the word "user" because the sentences put this result where a name stands: "belongs
    // to user 1001".
    return Messages::tr("user %1").arg(user);
}

QString ShownPath(const SettingsFileState& state) {
    // An empty path means that the check found no real location. The launcher's own constant is
    // then shown, with each backslash turned into a slash.
    if (state.path.empty())
        return QString::fromLatin1(SettingsFilePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Named(state.path);
}

// Picks the text in two steps: first by the failure's kind, then, for kinds without a text of
// their own, by its errno value. A readable file gives an empty string, so the result also tells
// whether there is anything to report.
QString UnreadableSettingsText(const SettingsFileState& state) {
    if (!state.unreadable)
        return QString();
    // Two paths are in play: this one is the settings file, while failure.path is what stood in
    // the way, such as a link or the copy left by a save. The texts that name both need them in
    // this order.
    const QString path = ShownPath(state);
    // What is wrong, and then what the window and Launch do about it: two sentences.
    const QString cannotSave =
        Messages::tr("The window shows the designed values; Launch cannot save them there.");
    // Goes with the kinds where Launch will still attempt the save; cannotSave goes with those
    // where it is already known to fail. A new kind has to be given the one that matches what
    // saving does.
    const QString willTry = Messages::tr(
        "The window shows the designed values, and Launch will try to save them to the file.");
    const platform::Failure& failure = *state.unreadable;
    switch (failure.kind) {
    case Kind::DanglingLink:
        return Sentences(Messages::tr("The settings file \"%1\" is a symbolic link to nothing, "
                                      "and the launcher makes no file through a link.")
                             .arg(Named(failure.path)),
                         cannotSave);
    // The owner is named twice in this text, and arg replaces each occurrence of %2, so three
    // arguments fill four places.
    case Kind::BackupUntrusted:
        return Sentences(Messages::tr("The settings file \"%1\" may hold old and new settings "
                                      "mixed: %2 left \"%3\", a copy of it as it was, which "
                                      "only %2 or the administrator may put back.")
                             .arg(path, UserName(failure.owner), Named(failure.path)),
                         cannotSave);
    case Kind::FolderMissing:
        return Sentences(Messages::tr("The settings file \"%1\" was not found: the folder \"%2\" "
                                      "does not exist. Start the launcher in the engine's folder.")
                             .arg(path, FolderOf(path)),
                         cannotSave);
    case Kind::LinkRefused:
        return Sentences(Messages::tr("The settings file \"%1\" is reached through the symbolic "
                                      "link \"%2\" of %3, another user, which the launcher does "
                                      "not follow.")
                             .arg(path, Named(failure.path), UserName(failure.owner)),
                         cannotSave);
    // The limit is in bytes, and shifting right by 20 divides by 1048576: 4194304 would be shown
    // as 4. A limit that is not a whole number of MiB would be rounded down.
    case Kind::TooLarge:
        return Sentences(Messages::tr("The settings file \"%1\" is larger than %2 MiB.")
                             .arg(path)
                             .arg(MaxSettingsFileSize >> 20),
                         willTry);
    // One kind covers three cases told apart by errno: EISDIR for a folder, ELOOP for a link that
    // cannot be followed, and anything else, such as a device or a pipe, for not being a regular
    // file.
    case Kind::NotAFile:
        return Sentences(
            failure.error == EISDIR
                ? Messages::tr("The settings file \"%1\" is a folder.").arg(path)
            : failure.error == ELOOP
                ? Messages::tr("The settings file \"%1\" is a symbolic link that cannot be "
                               "followed.")
                      .arg(path)
                : Messages::tr("The settings file \"%1\" is not a regular file.").arg(path),
            willTry);
    default:
        break;
    }
    // Reached only by kinds that have no case above, so the errno value decides. ENOENT here means
    // that the file itself is missing: a missing folder has its own kind and has already returned,
    // which is why this text can promise that Launch will create the file.
    switch (failure.error) {
    case ENOENT:
        return Sentences(Messages::tr("The settings file \"%1\" does not exist.").arg(path),
                         Messages::tr("The window shows the designed values, and Launch will "
                                      "create the file."));
    case EACCES:
        return Sentences(Messages::tr("You may not read the settings file \"%1\".").arg(path),
                         willTry);
    default:
        return Sentences(Messages::tr("The settings file \"%1\" cannot be read: %2.")
                             .arg(path, ErrorText(failure.error)),
                         willTry);
    }
}

// Most of these sentences say "it" or "the file" without a name, so the text shown before them has
// to name the settings file. Like UnreadableSettingsText, it goes by kind first and by errno
// second.
QString SaveFailureAdvice(const platform::Failure& failure, const SettingsFileState& state) {
    const QString path = ShownPath(state);
    switch (failure.kind) {
    case Kind::LinkRefused:
        return Messages::tr("It is reached through the symbolic link \"%1\" of %2, another "
                            "user, which the launcher does not follow: nothing was written.")
            .arg(Named(failure.path), UserName(failure.owner));
    case Kind::DanglingLink:
        return Messages::tr("It is a symbolic link to nothing, and the launcher makes no file "
                            "through a link: nothing was written.");
    case Kind::LockHeld:
        return Messages::tr("Another program was holding the file, so nothing was written.");
    case Kind::KeptReplaced:
        return Messages::tr("Another program kept replacing the file while the launcher saved "
                            "it, so nothing was written.");
    case Kind::ReadOnly:
        // Tested before the owner, because on a read-only mount not even the file's owner can help
        // with chmod.
        if (failure.error == EROFS)
            return Messages::tr("It lies on a file system mounted read-only.");
        // The effective user is compared, as that is the identity the system checks for file
        // access. An owner can restore write access alone; anyone else is told whom to ask, so
        // failure.owner has to be filled in for this kind.
        if (failure.owner == ::geteuid())
            return Messages::tr("The file is read-only: give yourself write access to it "
                                "(chmod u+w) to save.");
        return Messages::tr("You may not change this file: its owner, %1, can give you write "
                            "access.")
            .arg(UserName(failure.owner));
    case Kind::FolderMissing:
        return Messages::tr("Its folder \"%1\" is missing: start the launcher in the engine's "
                            "folder.")
            .arg(FolderOf(path));
    case Kind::NotAFile:
        return failure.error == EISDIR  ? Messages::tr("It is a folder.")
               : failure.error == ELOOP ? Messages::tr("It is a symbolic link that cannot be "
                                                       "followed.")
                                        : Messages::tr("It is not a regular file.");
    case Kind::TooLarge:
        return Messages::tr("It is larger than %1 MiB, or would grow beyond that.")
            .arg(MaxSettingsFileSize >> 20);
    // Unlike the other kinds, the new settings are in the file here; AfterFailedSaveText matches
    // this by saying that the engine starts with them.
    case Kind::NotFlushed:
        return Messages::tr("The settings were written, but the system could not confirm that "
                            "they reached the disk.");
    case Kind::Mixed:
        // An empty path means that there is no copy to point to, so the promise that the next
        // start puts the old settings back is left out.
        return failure.path.empty()
                   ? Messages::tr("The file may hold old and new settings mixed.")
                   : Messages::tr("The file may hold old and new settings mixed; \"%1\" holds it "
                                  "as it was, and the next start puts that back.")
                         .arg(Named(failure.path));
    case Kind::BackupInTheWay:
        return Messages::tr("\"%1\", the copy an interrupted save of %2 left, may not be "
                            "removed by you: %2 or the administrator can remove it.")
            .arg(Named(failure.path), UserName(failure.owner));
    case Kind::BackupUntrusted:
        return Messages::tr("The file may hold old and new settings mixed: a save of %2 was cut "
                            "off, and the launcher cannot tell \"%1\", the copy of the file as "
                            "it was that the save left, from one made up, so nothing was written "
                            "on top of it. It is put right when %2 starts the launcher, or by "
                            "the administrator.")
            .arg(Named(failure.path), UserName(failure.owner));
    default:
        break;
    }
    // The remaining kinds are told by errno. EROFS appears here as well as under ReadOnly, so a
    // read-only mount gets the same sentence whichever way it was reported.
    switch (failure.error) {
    case EACCES:
    case EPERM:
        return Messages::tr("You may not change this file.");
    case EROFS:
        return Messages::tr("It lies on a file system mounted read-only.");
    case ENOSPC:
    case EDQUOT:
        return Messages::tr("The disk is full: free some space to save.");
    default:
        // Empty tells the caller that there is no advice to add, leaving the system's own error
        // text to explain the failure.
        return QString();
    }
}

QString AfterFailedSaveText(const platform::Failure& failure, const SettingsFileState& state) {
    // The kind is looked at before state.unreadable, because these kinds say what the file holds
    // after the save. With BackupUntrusted and an unreadable state, the user is told that the
    // engine starts with what the file holds now, not without the settings.
    switch (failure.kind) {
    case Kind::NotFlushed:
        return Messages::tr("The engine starts with the new settings.");
    case Kind::Mixed:
    case Kind::BackupUntrusted:
        return Messages::tr("The engine starts with what the file holds now.");
    default:
        break;
    }
    // The file could not be read before the save and the save did not mend that, so no earlier
    // settings can be promised.
    if (state.unreadable)
        return Messages::tr("The engine starts without them.");
    return Messages::tr("The engine starts with the settings the file already holds.");
}

// The texts begin in lower case because they continue a line: PrintToStandardError puts the
// program's name and a colon in front.
QString RecoveredText(const platform::Recovered& recovered) {
    const QString copy = Named(recovered.path);
    switch (recovered.kind) {
    case platform::Recovered::Kind::Restored:
        return Messages::tr("an earlier save of the settings file was cut off: its settings were "
                            "put back as they were before it, from \"%1\".")
            .arg(copy);
    case platform::Recovered::Kind::Removed:
        return Messages::tr("removed \"%1\", a copy of the settings file left by an earlier "
                            "save.")
            .arg(copy);
    case platform::Recovered::Kind::Emptied:
        return Messages::tr("emptied \"%1\", a copy of the settings file left by an earlier save "
                            "that you may not remove: its owner's next save removes it.")
            .arg(copy);
    // Leaves the switch for the text at the end. With no default here, a compiler that checks enum
    // switches can point out a kind added later, and the final return still gives such a kind some
    // text.
    case platform::Recovered::Kind::Shown:
        break;
    case platform::Recovered::Kind::Untrusted:
        return Messages::tr("an earlier save of the settings file by %2 was cut off, and the file "
                            "may hold old and new settings mixed; the launcher cannot tell \"%1\", "
                            "the copy of the file as it was that the save left, from one made up. "
                            "The window shows the designed values, and Launch saves nothing, "
                            "until %2 starts the launcher, or the administrator puts the file "
                            "right.")
            .arg(copy, UserName(recovered.owner));
    }
    return Messages::tr("an earlier save of the settings file was cut off, and you may not put it "
                        "right: the window shows the settings as they were before it, from "
                        "\"%1\".")
        .arg(copy);
}

QString StartFailureReason(int error) {
    switch (error) {
    case ENOENT:
    // ENOTDIR means that something on the way to the program is not a folder, so for the user the
    // file is just as absent as with ENOENT.
    case ENOTDIR:
        return Messages::tr("The file does not exist.");
    case EISDIR:
        return Messages::tr("It is a folder, not a program.");
    case EACCES:
        return Messages::tr("The file is not executable.");
    case ENOEXEC:
        return Messages::tr("The file is not a program this system can run.");
    default:
        // The system's texts come without a full stop, while the other results are whole
        // sentences; adding it keeps them alike.
        return ErrorText(error) + QLatin1Char('.');
    }
}

QString ExposureText(const platform::Exposure& exposure) {
    const QString path = Named(exposure.path);
    // Selects between two complete sentences instead of putting "The folder" in front of one,
    // since in other languages the rest of the sentence may change with its subject.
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
        // The entry's type decides how aclId is read: as a user's number here, otherwise as a
        // group's. The same number can belong to both a user and a group, so mixing them up would
        // blame the wrong one.
        if (exposure.aclEntry == platform::Exposure::AclEntry::User)
            return (folder ? Messages::tr("The folder %1 may be changed by %2, by its access "
                                          "control list.")
                           : Messages::tr("%1 may be changed by %2, by its access control list."))
                .arg(path, UserName(exposure.aclId));
        return (folder ? Messages::tr("The folder %1 may be changed by the members of group %2, "
                                      "by its access control list.")
                       : Messages::tr("%1 may be changed by the members of group %2, by its "
                                      "access control list."))
            .arg(path, GroupName(exposure.aclId));
    // The verdicts on a program, never a folder's.
    case Cause::Outside:
        return Messages::tr("%1 is outside the engine's folder.").arg(path);
    case Cause::NotAFile:
        return Messages::tr("%1 is not a file.").arg(path);
    case Cause::NotRelative:
        // Being inside the folder is not enough when the program is named by its absolute path;
        // this text says so, as the plainer one below would seem wrong to someone who sees the
        // program there.
        if (exposure.inside)
            return Messages::tr("%1 lies in the engine's folder, but is named by its absolute "
                                "path, not by a path from the engine's folder.")
                .arg(path);
        return Messages::tr("%1 is not named by a path within the engine's folder.").arg(path);
    }
    // A cause without a case above still yields the path, so the message names what it is about.
    return path;
}

QString UntrustedProgramText(const QString& moduleName, const platform::Exposure& settingsFile,
                             const platform::Exposure& program) {
    // Separates a program in the wrong place, or that is no file, from one that others can change.
    // The first is mended by changing ModuleName, the second by changing owner and permissions:
    // Outside gives the former advice, GroupWritable the latter.
    const bool placement = program.cause == Cause::Outside || program.cause == Cause::NotRelative ||
                           program.cause == Cause::NotAFile;
    const QString mend =
        placement ? Messages::tr("Ask whoever looks after the engine's folder to name the "
                                 "engine's own program, inside that folder, as ModuleName.")
                  : Messages::tr("Ask whoever looks after the engine's folder to give the "
                                 "program, and the folders on its way, to root, and to let no "
                                 "group and no other users change them (chmod go-w).");
    // All four texts go in with one arg call, so a "%2" inside moduleName, which comes from a file
    // others can change, is shown as it stands. The program's exposure comes first and the
    // settings file's second, the reverse of the parameters' order.
    return Messages::tr("\"%1\" was not started. Other users can change the settings file, so "
                        "the launcher starts only a program of the engine's folder that no one "
                        "else can change.\n\n%2\n%3\n\n%4")
        .arg(moduleName, ExposureText(program), ExposureText(settingsFile), mend);
}
