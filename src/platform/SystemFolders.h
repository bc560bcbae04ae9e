#pragma once

#include <QString>

namespace ridor {

// The folder for application data common to all users of the machine; the
// diagnostic log lives below it. Empty when it cannot be had. On Linux this is
// /var/log, where a program running with administrator rights keeps its logs.
QString CommonAppDataFolder();

// True when a file or folder of that name exists (a search for the name finds
// something).
bool PathExists(const QString& path);

// Creates one folder; false when that fails. Mode 0755 on Linux.
bool CreateFolder(const QString& path);

}  // namespace ridor
