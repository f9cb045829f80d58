// SPDX-License-Identifier: MIT
#pragma once

// The kinds of file system a profile file may lie on that a save must treat apart: network
// shares, whose clients cache names and carry locks to a server.
namespace platform {

enum class Share {
    Local, // or any other that needs nothing special
    Nfs,   // clients cache what a name stands for
    Smb,   // the kernel's cifs client: files are saved as Windows saves them, in place, through
           // the one descriptor that holds the lock
};

// The kind of file system the open file or folder fd lies on; Local when it cannot be told.
Share ShareOf(int fd);

// Whether fd lies on a file system of this machine's own disks or memory (ext4, XFS, Btrfs, F2FS,
// tmpfs), where every writer of a folder is a process of this machine: none of FUSE, a network
// share, or anything that cannot be told.
bool OnLocalDisk(int fd);

// An NFS client answers what a name stands for from its caches, and may still show a file that
// another client has replaced, or none. Before a name is opened, and once the lock is held, the
// folder's attributes are refreshed, as Dovecot does it on Linux, by changing its owner to the
// one it has: that makes the client ask the server, and look each name up afresh if the folder
// changed. Refused or not, the call does it. Nothing for other kinds.
void RefreshFolderEntries(int folder, Share share);

} // namespace platform
