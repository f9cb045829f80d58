// SPDX-License-Identifier: MIT
#pragma once

// The accounts and groups a test sees, whatever the machine has: the tests that judge who may
// change a file run with nss_wrapper (Debian's libnss-wrapper) preloaded, which answers the
// system's user and group lookups from the two files NSS_WRAPPER_PASSWD and NSS_WRAPPER_GROUP
// name (see use_test_accounts in tests/CMakeLists.txt). A test writes them before it looks
// anything up; nss_wrapper reads them again whenever they change.

#include <QProcessEnvironment>
#include <QStringList>

namespace testsupport {

// Whether the lookups are answered from the test's files.
bool TestAccountsInUse();

// Writes the accounts ("NAME:x:UID:GID:::/nonexistent:/bin/sh" lines) and groups
// ("NAME:x:GID:MEMBER,MEMBER" lines). The user the test runs as is added to the accounts, with
// its own group (a group of its own, and no other member), unless a line names it; that group
// bears the account's name, as a user-private group does, whatever the numbers.
bool WriteTestAccounts(const QStringList& accounts, const QStringList& groups);

// For a process the test runs as another user, who may not read the build folder (a checkout in
// a home folder that only its owner may enter, as Debian makes them): copies of the two files in
// `folder`/accounts, which everyone may read, and `environment` pointed at them. False when a copy
// could not be made.
bool ShareTestAccounts(const QString& folder, QProcessEnvironment& environment);

} // namespace testsupport
