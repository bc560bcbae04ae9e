#include "selfupdate/InstallerUrl.h"

namespace ridor {

InstallerUrl InstallerUrl::Split(const QString& url) {
  InstallerUrl parts;
  const qsizetype slashes = url.indexOf(QLatin1String("//"));
  if (slashes < 0) {
    return parts;
  }
  const qsizetype hostStart = slashes + 2;
  const qsizetype hostEnd = url.indexOf(u'/', hostStart);
  if (hostEnd < 0) {
    return parts;
  }
  parts.host = url.mid(hostStart, hostEnd - hostStart);
  if (parts.host.isEmpty()) {
    return parts;
  }
  // From the end of the host text's first occurrence, which may lie before
  // the "//" when the scheme happens to contain it.
  parts.path = url.mid(url.indexOf(parts.host) + parts.host.size());
  return parts;
}

}  // namespace ridor
