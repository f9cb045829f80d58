// SPDX-License-Identifier: MIT
#include "launcher/ExposureText.h"

#include <grp.h>
#include <pwd.h>

namespace {

using Cause = platform::Exposure::Cause;

// An id without an entry in the user database, such as that of a deleted account, is shown as its
// number. The name is copied into the QString at once, because a later getpwuid may overwrite the
// entry.
QString UserName(uid_t id) {
    const struct passwd* entry = ::getpwuid(id);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(id);
}

QString GroupName(gid_t id) {
    const struct group* entry = ::getgrgid(id);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(id);
}

} // namespace

// The cause picks the sentence and the field that fills its second place: owner, group or
// aclEntry.
QString ExposureText(const platform::Exposure& exposure) {
    const QString path = QString::fromLocal8Bit(exposure.path.c_str());
    const QString what = exposure.isFolder ? QStringLiteral("The folder ") + path : path;
    switch (exposure.cause) {
    case Cause::Owner:
        // Both texts go in through one arg call, so a "%2" within the path stays as it is; chained
        // calls would replace it.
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
    // Reached when no case above matches: the text is then the bare path, without a full stop.
    return what;
}

QString UntrustedProgramText(const QString& moduleName, const platform::Exposure& settingsFile,
                             const platform::Exposure& program) {
    // These three causes concern where the program lies or what it is, which chmod or a new owner
    // cannot mend. The other causes, such as GroupWritable, get the advice on ownership and
    // permissions.
    const bool placement = program.cause == Cause::Outside || program.cause == Cause::NotRelative ||
                           program.cause == Cause::NotAFile;
    const QString mend =
        placement ? QStringLiteral("Ask whoever looks after the engine's folder to name the "
                                   "engine's own program, inside that folder, as ModuleName.")
                  : QStringLiteral("Ask whoever looks after the engine's folder to give the "
                                   "program, and the folders on its way, to root, and to let no "
                                   "group and no other users change them (chmod go-w).");
    // The program's exposure comes first, as the reason for the refusal, then the settings file's,
    // as the reason for the strictness.
    return QStringLiteral("\"%1\" was not started. Other users can change the settings file, so "
                          "the launcher starts only a program of the engine's folder that no one "
                          "else can change.\n\n%2\n%3\n\n%4")
        .arg(moduleName, ExposureText(program), ExposureText(settingsFile), mend);
}
