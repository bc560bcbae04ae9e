#pragma once

#include "platform/HttpClient.h"
#include "transfer/HttpTransport.h"

#include <memory>

namespace ridor {

// The program's transport: the platform's HTTPS client (libcurl on Linux)
// behind the HttpTransport seam. Holds nothing but its routing, so one object
// serves every thread; the composition root makes it and hands it to the
// dialogs, which pass it to the workers they start.
class CurlTransport : public HttpTransport {
 public:
  // routing: where the sessions' requests go instead of the hosts they name
  // (tests and the benchmark); null for the real hosts and the system's
  // certificate store.
  explicit CurlTransport(std::shared_ptr<const HttpRouting> routing = nullptr);

  int OpenSession(const QString& userAgent, std::unique_ptr<TransportSession>* session) override;

 private:
  std::shared_ptr<const HttpRouting> m_routing;
};

}  // namespace ridor
