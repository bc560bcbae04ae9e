#pragma once

#include "shell/Worker.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace ridor {

// The seam every HTTPS transfer of the program goes through: the catalogue
// fetch, the download engine, the self-update's installer download and the
// connectivity check receive an HttpTransport and open their sessions from
// it. The program passes the libcurl one (CurlTransport), made once by the
// composition root; tests pass that one with their routing, or a scripted one
// for what a real server shows only by timing.
//
// Shaped like the session, connection and request handles of a synchronous
// HTTP layer. Every call blocks its thread and returns an error number: 0 for
// success, otherwise the HTTP library's own code, which is what the transfers'
// error texts show as "%d".
//
// Threads and ownership: the transport itself is shared (std::shared_ptr,
// owned by whoever made it) and OpenSession may be called from any thread at
// once. Each session, connection and request it makes belongs to the thread
// that opened it; a connection must not outlive its session, a request must
// not outlive its connection, and a connection has at most one open request
// at a time.

class TransportRequest {
 public:
  virtual ~TransportRequest() = default;

  // Makes or reuses the network connection, sends the request and waits for
  // the first byte of the answer.
  virtual int Send() = 0;
  // Waits until the whole response head has arrived.
  virtual int ReceiveResponse() = 0;

  // The response's status code (0 before the head has arrived).
  [[nodiscard]] virtual int StatusCode() const = 0;
  // The value of the last header of that name (case-insensitive).
  [[nodiscard]] virtual QString Header(const QString& name) const = 0;
  [[nodiscard]] virtual bool HasHeader(const QString& name) const = 0;
  // Content-Length as a number; -1 when the header is missing or not a number.
  [[nodiscard]] std::int64_t ContentLength() const;

  // Reads the next bytes of the body: waits until capacity bytes have arrived
  // or the body has ended, copies up to capacity bytes into buffer and sets
  // *bytesRead; 0 bytes means the body is complete. A caller that stops
  // calling pauses the transfer and keeps the connection.
  virtual int ReadData(char* buffer, int capacity, int* bytesRead) = 0;
};

class TransportConnection {
 public:
  virtual ~TransportConnection() = default;

  // Prepares a request with verb "GET" or "HEAD" for objectName (path and
  // query, already escaped, sent as it is). Nothing is sent yet.
  virtual int OpenRequest(const QString& verb, const QString& objectName,
                          std::unique_ptr<TransportRequest>* request) = 0;
};

class TransportSession {
 public:
  virtual ~TransportSession() = default;

  // Longest wait for the next piece of a response, and for the connection to
  // be made.
  virtual int SetReceiveTimeout(std::chrono::milliseconds timeout) = 0;
  // Allows TLS 1.2 and nothing else.
  virtual int RestrictToTls12() = 0;
  // Names the server; nothing is sent yet. While abort (not owned, may be
  // null) reads non-zero, the connection's blocking calls give up with the
  // library's "aborted" code (platform/HttpClient.h has the numbers found
  // above the library).
  virtual int Connect(const QString& host, int port, const StopFlag* abort,
                      std::unique_ptr<TransportConnection>* connection) = 0;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  // Opens a session with the user agent text.
  virtual int OpenSession(const QString& userAgent, std::unique_ptr<TransportSession>* session) = 0;
};

}  // namespace ridor
