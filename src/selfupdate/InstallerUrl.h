#pragma once

#include <QString>

namespace ridor {

// The parts of a download URL as the installer download splits it: the host is
// the text after the first "//" up to the next "/" (empty when either is
// missing); the request path is everything after the first occurrence of that
// host text in the URL (path and query). The scheme is not examined, and a
// port written after the host stays part of the host.
struct InstallerUrl {
  QString host;
  QString path;

  static InstallerUrl Split(const QString& url);
};

}  // namespace ridor
