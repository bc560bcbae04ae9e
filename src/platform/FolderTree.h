#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ridor {

// Files kept in a tree below a folder (the mirror's folder, which a web server
// serves as it is) and files whose owner decides what the program does (the
// administrator's settings): looked at and changed without ever following a
// symbolic link, so that a link planted in the tree cannot send a write or a
// read anywhere else. Any thread.

// What lies at a path, the last component looked at itself (lstat).
struct NodeInfo {
  enum class Kind { Missing, File, Folder, Link, Other, Unreadable };
  Kind kind = Kind::Missing;
  std::uint32_t owner = 0;  // user id
  std::uint32_t mode = 0;   // permission bits
  std::uint64_t size = 0;
  int error = 0;  // errno of Unreadable
};
NodeInfo InspectNode(const QString& path);

// Reads the file at path whole when it is a plain file of at most maxBytes,
// opened without following a link (a link reads as Link). The node as the
// opened file shows it; *bytes is filled only for a File within maxBytes.
NodeInfo ReadFileNoFollow(const QString& path, std::uint64_t maxBytes, QByteArray* bytes);

// The same for relative ('/'-separated, no empty, "." or ".." component)
// below the folder root, every folder on the way opened without following a
// link: a link or a non-folder on the way makes the node Unreadable (ELOOP,
// ENOTDIR).
NodeInfo InspectBelow(const QString& root, const QString& relative);

// Creates every missing folder of relative below root (mode 0755), without
// following a link: a link or something that is not a folder on the way is
// refused. Empty when every folder is there, else what went wrong.
QString MakeFoldersBelow(const QString& root, const QString& relative);

// Gives the file at fromRelative the name toRelative, both below root,
// replacing what toRelative names (a link there is replaced itself, never
// followed) but never a folder. The folders on both ways are opened without
// following a link. Empty when done, else what went wrong.
QString MoveBelow(const QString& root, const QString& fromRelative, const QString& toRelative);

}  // namespace ridor
