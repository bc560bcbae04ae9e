/*
 * Derives Content-Length from the virtual header calls, so every transport shares it; a missing,
 * negative or non-numeric value such as "12abc" gives -1.
 */
#include "transfer/HttpTransport.h"

namespace ridor {

std::int64_t TransportRequest::ContentLength() const {
  if (!HasHeader(QStringLiteral("Content-Length"))) {
    return -1;
  }
  bool ok = false;
  const qlonglong value = Header(QStringLiteral("Content-Length")).toLongLong(&ok);
  return ok && value >= 0 ? value : -1;
}

}  // namespace ridor
