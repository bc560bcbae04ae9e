#pragma once

#include "transfer/HttpTransport.h"

#include <QString>

namespace ridor {

// Whether a connection to the vendor's web site can be made over transport: a
// real attempt (TCP and TLS to the URL's host, one HEAD request for its path),
// no proxy, certificate checks on, at most about 15 seconds. Any answer of the
// server counts; only a connection that cannot be made does not. Blocks the
// caller.
bool CheckVendorConnection(HttpTransport& transport, const QString& url);

}  // namespace ridor
