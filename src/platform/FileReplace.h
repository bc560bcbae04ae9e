#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ridor {

// Replaces the file at target with a copy of source so that target is, at
// every moment, either the old file or the whole new one, never missing or
// partial, even when the process dies or the machine loses power half way:
// the copy goes to a temporary file in target's folder with target's
// permissions (0755 when target does not exist), is flushed to disk, and is
// then renamed over target in one step. A running program at target keeps
// running from the old file. Returns false when any step fails; target is
// then unchanged.
//
// stepDone, when given, is told after each step (1: temporary file created,
// 2: half of the bytes copied, 3: all copied and flushed, 4: renamed) and may
// answer false to stop there as a crash would, leaving the temporary file
// behind; it lets tests interrupt the replacement at every step.
bool ReplaceFileAtomically(const QString& source, const QString& target,
                           const std::function<bool(int step)>& stepDone = {});

// Writes bytes as the whole new content of the file at target in the same
// way: into a new file at temporary (target's folder; it must not exist, and a
// link there is not followed) made with mode, flushed to disk, renamed over
// target, and the folder flushed so that the rename itself lasts. A link at
// target is replaced, never followed. Returns false when any step fails
// (*error, when given, tells which and why); target is then unchanged and
// the temporary file removed.
bool WriteFileAtomically(const QString& target, const QString& temporary, const QByteArray& bytes, int mode,
                         QString* error = nullptr);

// Gives the file (or link, or folder) at from the name to, in one step, only
// when nothing is named to yet: a link at from is moved itself, never what
// it points to. False when to exists or the rename fails (errno tells why).
// Where the file system cannot rename without replacing, the name is checked
// first, which is enough only in a folder no one else may write in.
bool RenameWithoutReplacing(const QString& from, const QString& to);

}  // namespace ridor
