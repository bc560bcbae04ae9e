#pragma once

#include <QString>

namespace ridor {

// The folder below which the program keeps its working folder: the user's own
// temporary folder, private to that user. On Linux that is $TMPDIR when it is
// an absolute path to a folder the user owns that neither group nor others can
// write, else $XDG_CACHE_HOME (absolute) or ~/.cache, created 0700 when missing
// and held to the same rule. Empty when none qualifies. The program runs
// installers from below this folder with administrator rights, so a folder that
// another local user could write into is never taken. Any thread.
QString PrivateTempBase();

// Makes sure the folder at path exists as a folder private to the user:
// creates it with mode 0700 when nothing of that name exists. Returns path
// when it exists or was created and may be used, empty otherwise. Something
// that is not a folder (a plain file) counts as existing and its path is
// returned, as the working folder's rule asks; a symbolic link, or a folder
// that another user owns or that group or others can write, is refused. Any
// thread.
QString EnsurePrivateFolder(const QString& path);

// Makes sure the folder at path exists as the user's own folder that others
// may read but neither group nor others can write (a system state folder):
// creates it with mode 0755 when nothing of that name exists (its parent must
// exist). Returns an empty text when the folder may be used, else what is
// wrong with it: a symbolic link, something that is not a folder, a folder
// another user owns or that group or others can write is refused, as another
// local user could then change what the program keeps there. Any thread.
QString EnsureOwnFolder(const QString& path);

// True when path is a plain file (not a symbolic link) that the user owns and
// that neither group nor others can write: a file no other local user can
// have put there or changed. Any thread.
bool IsPrivateFile(const QString& path);

}  // namespace ridor
