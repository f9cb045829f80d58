// SPDX-License-Identifier: MIT
#include "TestAccounts.h"

#include <QFile>
#include <QSaveFile>

#include <unistd.h>

namespace testsupport {

namespace {

bool WriteLines(const QByteArray& variable, const QStringList& lines) {
    QSaveFile file(QFile::decodeName(qgetenv(variable.constData())));
    return file.open(QIODevice::WriteOnly) && file.write(lines.join('\n').toUtf8() + '\n') > 0 &&
           file.commit();
}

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
    if (!Names(allAccounts, user, 2))
        allAccounts
            << QStringLiteral("tester%1:x:%1:%2:::/nonexistent:/bin/sh").arg(user).arg(group);
    if (!Names(allGroups, group, 2))
        allGroups << QStringLiteral("tester%1:x:%2:").arg(user).arg(group);
    return TestAccountsInUse() && WriteLines("NSS_WRAPPER_PASSWD", allAccounts) &&
           WriteLines("NSS_WRAPPER_GROUP", allGroups);
}

} // namespace testsupport
