/*
 * Wraps the platform client's session, connection and request objects in the HttpTransport
 * interfaces, with one thin adapter class for each. Each adapter owns its platform object by value
 * and forwards calls, passing their return codes back unchanged. A CurlSession makes
 * CurlConnections and a CurlConnection makes CurlRequests, handing its own platform object to the
 * inner handle's Connect or Open.
 */
#include "transfer/CurlTransport.h"

namespace ridor {

namespace {

class CurlRequest : public TransportRequest {
 public:
  int Open(HttpConnection& connection, const QString& verb, const QString& objectName) {
    return m_request.Open(connection, verb, objectName);
  }
  int Send() override { return m_request.Send(); }
  int ReceiveResponse() override { return m_request.ReceiveResponse(); }
  [[nodiscard]] int StatusCode() const override { return m_request.StatusCode(); }
  [[nodiscard]] QString Header(const QString& name) const override { return m_request.Header(name); }
  [[nodiscard]] bool HasHeader(const QString& name) const override { return m_request.HasHeader(name); }
  int ReadData(char* buffer, int capacity, int* bytesRead) override {
    return m_request.ReadData(buffer, capacity, bytesRead);
  }

 private:
  HttpRequest m_request;
};

class CurlConnection : public TransportConnection {
 public:
  int Connect(HttpSession& session, const QString& host, int port, const StopFlag* abort) {
    m_connection.SetAbortFlag(abort);
    return m_connection.Connect(session, host, port);
  }
  int OpenRequest(const QString& verb, const QString& objectName, std::unique_ptr<TransportRequest>* request) override {
    // The request this one replaces is closed first: the client keeps one
    // open request per connection.
    request->reset();
    auto opened = std::make_unique<CurlRequest>();
    const int rc = opened->Open(m_connection, verb, objectName);
    *request = std::move(opened);
    return rc;
  }

 private:
  HttpConnection m_connection;
};

class CurlSession : public TransportSession {
 public:
  int Open(const QString& userAgent, std::shared_ptr<const HttpRouting> routing) {
    return m_session.Open(userAgent, std::move(routing));
  }
  int SetReceiveTimeout(std::chrono::milliseconds timeout) override {
    // The duration is narrowed to an int count of milliseconds for the platform call.
    return m_session.SetReceiveTimeout(static_cast<int>(timeout.count()));
  }
  int RestrictToTls12() override { return m_session.RestrictToTls12(); }
  int Connect(const QString& host, int port, const StopFlag* abort,
              std::unique_ptr<TransportConnection>* connection) override {
    auto made = std::make_unique<CurlConnection>();
    const int rc = made->Connect(m_session, host, port, abort);
    *connection = std::move(made);
    return rc;
  }

 private:
  HttpSession m_session;
};

}  // namespace

CurlTransport::CurlTransport(std::shared_ptr<const HttpRouting> routing) : m_routing(std::move(routing)) {}

int CurlTransport::OpenSession(const QString& userAgent, std::unique_ptr<TransportSession>* session) {
  auto opened = std::make_unique<CurlSession>();
  // Each session shares the transport's routing object through its own shared_ptr, and the
  // transport keeps no per-session state.
  const int rc = opened->Open(userAgent, m_routing);
  *session = std::move(opened);
  return rc;
}

}  // namespace ridor
