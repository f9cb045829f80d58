// SPDX-License-Identifier: MIT
#include "TestAccounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace testsupport {

namespace {

// Fills the passwd and group files that nss_wrapper answers from, and copies them for a process of
// another user. The file paths come from the environment, so WriteTestAccounts and
// ShareTestAccounts both ask TestAccountsInUse before they touch a file. WriteLines replaces a
// file in one step on commit, so a lookup in between meets the old lines or the new ones, never
// half of them.
bool WriteLines(const QByteArray& variable, const QStringList& lines) {
    QSaveFile file(QFile::decodeName(qgetenv(variable.constData())));
    return file.open(QIODevice::WriteOnly) && file.write(lines.join('\n').toUtf8() + '\n') > 0 &&
           file.commit();
}

// Fields count from 0, so field 2 is the UID in an account line and the GID in a group line.
bool Names(const QStringList& lines, uint id, int field) {
    for (const QString& line : lines)
        if (line.section(':', field, field).toUInt() == id)
            return true;
    return false;
}

} // namespace

bool TestAccountsInUse() {
    return qgetenv("LD_PRELOAD").contains("libnss_wrapper") &&
           !qgetenv("NSS_WRAPPER_PASSWD").isEmpty() && !qgetenv("NSS_WRAPPER_GROUP").isEmpty();
}

bool WriteTestAccounts(const QStringList& accounts, const QStringList& groups) {
    QStringList allAccounts = accounts;
    QStringList allGroups = groups;
    const uint user = ::geteuid();
    const uint group = ::getegid();
    // With user 1000 and group 100 this adds "tester1000:x:1000:100:::/nonexistent:/bin/sh", and
    // the group line below becomes "tester1000:x:100:".
    if (!Names(allAccounts, user, 2))
        allAccounts
            << QStringLiteral("tester%1:x:%1:%2:::/nonexistent:/bin/sh").arg(user).arg(group);
    if (!Names(allGroups, group, 2))
        allGroups << QStringLiteral("tester%1:x:%2:").arg(user).arg(group);
    return TestAccountsInUse() && WriteLines("NSS_WRAPPER_PASSWD", allAccounts) &&
           WriteLines("NSS_WRAPPER_GROUP", allGroups);
}

bool ShareTestAccounts(const QString& folder, QProcessEnvironment& environment) {
    if (!TestAccountsInUse())
        return false;
    const QString shared = folder + QStringLiteral("/accounts");
    // The permissions are set after the folder is made because mkpath's own are cut by the umask,
    // which could shut the other user out.
    if (!QDir().mkpath(shared) ||
        !QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther))
        return false;
    for (const char* variable : {"NSS_WRAPPER_PASSWD", "NSS_WRAPPER_GROUP"}) {
        const QString from = QFile::decodeName(qgetenv(variable));
        const QString to = shared + QLatin1Char('/') + QFileInfo(from).fileName();
        // QFile::copy refuses to overwrite, so a copy from an earlier call has to go first. Having
        // none to remove is normal, so the result is ignored.
        QFile::remove(to);
        if (!QFile::copy(from, to) ||
            !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther))
            return false;
        // Only the environment handed in changes; this process keeps using the original files.
        environment.insert(QString::fromLatin1(variable), to);
    }
    return true;
}

} // namespace testsupport
