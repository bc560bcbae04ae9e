#pragma once

#include <QByteArray>
#include <QString>

namespace ridor {

// Appends bytes to the end of a file as one piece, creating the file when it
// does not exist and keeping what it holds. Concurrent appenders, in this
// process or in others, never split or overwrite each other's pieces.
// Returns false when the file cannot be opened or written. A new file is made
// 0600; a symbolic link at path is never followed, and a path that is not a
// plain file with one name (a FIFO, a device, a hard link to another file)
// is not written.
bool AppendWhole(const QString& path, const QByteArray& bytes);

}  // namespace ridor
