/*
 * Runs a cpp-httplib HTTPS server on a background thread and records every request it receives.
 * The constructor loads the certificate in the TLS setup callback and installs a recorder that
 * runs before routing. Start() binds to a free port and waits for the listener, and Stop() ends
 * the thread. The mutex guards m_requests between the server's threads and the test's readers.
 */
#include "support/TlsTestServer.h"

#include <openssl/ssl.h>

#include <chrono>

namespace ridor::test {

TlsTestServer::TlsTestServer(const Options& options) {
  const QByteArray cert = options.certFile.toLocal8Bit();
  const QByteArray key = options.keyFile.toLocal8Bit();
  const bool tls13Only = options.tls13Only;
  // cert and key are captured by value, so the callback does not depend on options outliving the
  // constructor. If the files fail to load, the callback returns false, is_valid() reports false,
  // and Start() returns 0.
  m_server = std::make_unique<httplib::SSLServer>([cert, key, tls13Only](SSL_CTX& context) {
    if (SSL_CTX_use_certificate_chain_file(&context, cert.constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(&context, key.constData(), SSL_FILETYPE_PEM) != 1) {
      return false;
    }
    SSL_CTX_set_min_proto_version(&context, tls13Only ? TLS1_3_VERSION : TLS1_2_VERSION);
    return true;
  });
  // A high keep-alive limit lets one client connection carry many requests, which
  // RequestsPerConnection() then counts.
  m_server->set_keep_alive_max_count(1000);
  m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back({request.method, request.target, request.get_header_value("Host"),
                          request.get_header_value("User-Agent"), request.remote_port});
    // Unhandled lets normal routing answer the request after it has been recorded.
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

TlsTestServer::~TlsTestServer() { Stop(); }

int TlsTestServer::Start() {
  if (!m_server->is_valid()) {
    return 0;
  }
  m_port = m_server->bind_to_any_port("127.0.0.1");
  if (m_port <= 0) {
    m_port = 0;
    return 0;
  }
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // cpp-httplib has no readiness signal: wait until it reports running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 5 ms for up to 30 seconds. A server that never reports running makes Start()
  // return 0, even though the thread stays up until Stop().
  while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return m_server->is_running() ? m_port : 0;
}

void TlsTestServer::Stop() {
  // Without a started thread there is nothing to stop, so calling Stop() twice, or from the
  // destructor after Start() failed, does nothing.
  if (m_thread.joinable()) {
    m_server->stop();
    m_thread.join();
  }
}

std::vector<SeenRequest> TlsTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

// Connections are told apart only by the client's remote port.
int TlsTestServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::set<int> ports;
  for (const SeenRequest& request : m_requests) {
    ports.insert(request.remotePort);
  }
  return static_cast<int>(ports.size());
}

std::map<int, int> TlsTestServer::RequestsPerConnection() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::map<int, int> counts;
  for (const SeenRequest& request : m_requests) {
    ++counts[request.remotePort];
  }
  return counts;
}

}  // namespace ridor::test
