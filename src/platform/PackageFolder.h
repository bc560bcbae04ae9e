#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace ridor {

// File system steps of the install worker on an unpacked package. The package
// folders lie inside the program's private working folder, which only the
// user running the program can change, so what is checked here cannot be
// swapped by anyone else before it is used. Any thread.

// Makes sure the folder root/components[0]/components[1]/... exists, creating
// missing folders with mode 0700. root must be a folder (a symbolic link as
// its last component is refused). Every component is one name: empty names
// and "." are passed over, ".." or a name with "/" is refused. Nothing below
// root is ever reached through a symbolic link: a component that exists as a
// link, or as anything other than a folder, fails the call. On failure
// *failure says why.
bool MakeFoldersInside(const QString& root, const QStringList& components, QString* failure);

// Free space of the file system that holds folder, for an unprivileged
// writer: bytes and file slots (inodes; the maximum value when the file
// system does not count them). False when the folder cannot be queried.
bool FreeSpaceOf(const QString& folder, std::uint64_t* bytes, std::uint64_t* files);

// Readies a file of an unpacked package that is about to be checked and
// started: it must be a regular file (not a symbolic link) owned by the user
// running the program. When makeExecutable is set, write access for group and
// others is taken away and the owner may execute it (archives carry no Linux
// file modes). On failure *failure says why.
bool PreparePackageFile(const QString& path, bool makeExecutable, QString* failure);

}  // namespace ridor
