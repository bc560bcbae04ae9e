#pragma once

#include <QString>

namespace ridor {

// True when the operating system offers what the program's "6.0 or later"
// branches expect: TLS 1.2 restriction of HTTPS sessions, the user-interface
// language query and the current firewall rule form. Every supported Linux
// does. Any thread.
bool OsIsVersion6OrLater();

// True only when a 32-bit build of the program runs on a 64-bit kernel. Any
// thread.
bool Is32BitProcessOn64BitOs();

}  // namespace ridor
