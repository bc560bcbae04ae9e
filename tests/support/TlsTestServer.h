#pragma once

#include <QString>

#include <httplib.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ridor::test {

// One request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string host;    // the Host header
  std::string userAgent;
  int remotePort = 0;  // tells the client's connections apart
};

// A real HTTPS server (cpp-httplib over OpenSSL) on 127.0.0.1 and an
// ephemeral port, running on its own threads. Add routes through Http()
// before Start(); every request is recorded. Tests reach it through the HTTP
// layer's test routing (host names to 127.0.0.1:Port(), the test CA trusted).
class TlsTestServer {
 public:
  struct Options {
    QString certFile;
    QString keyFile;
    bool tls13Only = false;  // refuse TLS 1.2 and older
  };

  explicit TlsTestServer(const Options& options);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // The server, for adding routes and settings before Start.
  httplib::Server& Http() { return *m_server; }

  // Binds and starts serving; returns the port, or 0 on failure. Returns once
  // the server accepts connections.
  int Start();
  void Stop();
  [[nodiscard]] int Port() const { return m_port; }

  [[nodiscard]] std::vector<SeenRequest> Requests() const;
  // How many distinct client connections sent requests.
  [[nodiscard]] int ConnectionCount() const;
  // Requests per client connection, by the client's port.
  [[nodiscard]] std::map<int, int> RequestsPerConnection() const;

 private:
  std::unique_ptr<httplib::SSLServer> m_server;
  std::thread m_thread;
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::vector<SeenRequest> m_requests;
};

}  // namespace ridor::test
