#pragma once

#include <QString>

namespace ridor {

// The folder for application data common to all users of the machine; the
// diagnostic log lives below it. Empty when it cannot be had. On Linux this is
// /var/log, where a program running with administrator rights keeps its logs.
QString CommonAppDataFolder();

// Makes sure path is a folder only its owner, this user, may enter: creates
// it 0700 when nothing of that name exists, and closes an existing folder of
// this user's to 0700. False for a symbolic link, something that is not a
// folder, or a folder of another owner: nothing there may be trusted.
bool EnsureClosedFolder(const QString& path);

}  // namespace ridor
