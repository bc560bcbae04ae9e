#include "platform/OsInfo.h"

#include <QByteArray>

#include <sys/utsname.h>
#include <unistd.h>
#include <cstring>

namespace ridor {

bool OsIsVersion6OrLater() { return true; }

bool Is32BitProcessOn64BitOs() {
  if constexpr (sizeof(void*) != 4) {
    return false;
  }
  utsname name{};
  if (::uname(&name) != 0) {
    return false;
  }
  // The kernel reports its own architecture, whatever the process's is.
  for (const char* machine : {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64", "sparc64"}) {
    if (std::strcmp(name.machine, machine) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace ridor
