// SPDX-License-Identifier: MIT
#pragma once

// The settings path made something other than a plain file, as the tests of a load, a save or a
// verdict on the file need it: each kind has a name that a _data() row may give.

#include "EngineFolder.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace testsupport {

enum class SettingsPathKind {
    Missing,       // "missing": nothing there, in a folder that is
    File,          // "file": a plain file of the user's
    Unreadable,    // "unreadable": a file its owner may write but not read
    Folder,        // "folder": a folder in place of the file
    Fifo,          // "fifo": a FIFO, which would block a plain open or read
    LinkLoop,      // "link loop": a symbolic link to itself
    DanglingLink,  // "dangling link": a symbolic link to "missing.ini", which is not there
    ForeignLink,   // "foreign link": a symbolic link of another user (4242) to "elsewhere.ini"
    FolderIsAFile, // "folder is a file": the file's folder is a plain file
};

// The kind a row names; none for any other name.
std::optional<SettingsPathKind> SettingsPathKindNamed(const QString& name);

// What MakeSettingsPathA did.
struct MadePath {
    bool made = false;
    QString cannotHere; // when not empty, why this machine cannot make it: skip the row
};

// Makes `path` (relative to the current folder, the engine folder) a `kind`, after the folders
// that lead to it; a file, and the foreign link's target, hold `content`. Nothing may be at
// `path` yet.
MadePath MakeSettingsPathA(SettingsPathKind kind, const QString& path = SettingsFile,
                           const QByteArray& content = QByteArray());

} // namespace testsupport
