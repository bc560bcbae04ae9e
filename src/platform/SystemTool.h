#pragma once

#include <QString>

namespace ridor {

// Full path of a system program (firewall-cmd, msiexec, xdg-open, ...) looked
// up in the system's own folders only (/usr/sbin, /usr/bin, /sbin, /bin),
// never through PATH: the program runs with administrator rights, and a folder
// on the PATH of whoever started it may hold a program of the same name. Empty
// when none of those folders holds an executable file of that name. Any thread.
QString SystemToolPath(const QString& name);

}  // namespace ridor
