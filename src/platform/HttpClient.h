#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ridor {

// The program's HTTPS client, shaped like the session, connection and request
// handles of a synchronous HTTP layer. Every call blocks its thread and
// returns an error number: 0 for success, otherwise the HTTP library's own
// code (libcurl's CURLcode on Linux), which is what the transfers' error texts
// show as "%d".
//
// Fixed for every session: HTTPS only, HTTP/1.1, no proxy ever (the system's
// proxy settings are ignored), redirects never followed (a caller reads
// Location itself), certificate and host-name checks on. An object of these
// classes belongs to one thread at a time; objects on different threads share
// nothing.
//
// Lifetimes: a connection must not outlive its session, a request must not
// outlive its connection, and a connection has at most one open request at a
// time. Requests one after the other on the same connection reuse its network
// connection when the server keeps it open.

// Where a session's requests go instead of the hosts they name: an option of
// the session, given by whoever opens it (tests, the benchmark); the program
// opens its sessions without one, so they trust the system's certificate
// store and connect to the host they name.
struct HttpRouting {
  // PEM file of the certificate authorities to trust instead of the system's.
  QString caFile;
  // Host names whose port 443 is reached at 127.0.0.1 on the given port. The
  // request still names the host: SNI and the certificate's host check use it.
  // Once any is given, every other host and port is sent to 127.0.0.1 on the
  // same port, so that nothing under test reaches the network.
  QList<QPair<QString, int>> loopbackPorts;
};

class HttpConnection;
class HttpRequest;

class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Opens the session with the user agent text; routing (null for none)
  // holds for the session and every connection made from it.
  int Open(const QString& userAgent, std::shared_ptr<const HttpRouting> routing = nullptr);
  // Longest wait for the next piece of a response (head or body), and for the
  // connection to be made. The default is 30000 ms.
  int SetReceiveTimeout(int milliseconds);
  // Allows TLS 1.2 and nothing else.
  int RestrictToTls12();

  [[nodiscard]] bool IsOpen() const;

 private:
  friend class HttpConnection;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class HttpConnection {
 public:
  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Names the server. Nothing is sent yet: the network connection is made by
  // the first request's Send.
  int Connect(HttpSession& session, const QString& host, int port = 443);

  // A flag that the connection's blocking calls poll while they wait; when it
  // reads non-zero they give up with the library's "aborted" code (42 on
  // Linux). Not owned; null for none. Set before the request is sent.
  void SetAbortFlag(const std::atomic<int>* flag);
  // The same for a worker's 32-bit stop word (app/Worker.h's StopFlag).
  void SetAbortFlag(const std::atomic<std::uint32_t>* flag);

  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] QString Host() const;

 private:
  friend class HttpRequest;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class HttpRequest {
 public:
  HttpRequest();
  ~HttpRequest();  // closes
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Prepares a request with verb "GET" or "HEAD" for objectName (path and
  // query, already escaped, sent as it is).
  int Open(HttpConnection& connection, const QString& verb, const QString& objectName);
  // Makes or reuses the network connection, sends the request and waits for
  // the first byte of the answer. Failures to connect, of the TLS handshake and
  // of the certificate checks show here.
  int Send();
  // Waits until the whole response head has arrived.
  int ReceiveResponse();

  // The response's status code (0 before the head has arrived).
  [[nodiscard]] int StatusCode() const;
  // The value of the last header of that name (case-insensitive), and whether
  // there is one.
  [[nodiscard]] QString Header(const QString& name) const;
  [[nodiscard]] bool HasHeader(const QString& name) const;

  // Reads the next bytes of the body: waits until capacity bytes have arrived
  // or the body has ended, then copies up to capacity bytes into buffer and
  // sets *bytesRead; 0 bytes means the body is complete. Between calls nothing
  // is read from the network beyond a small reserve, so a caller that stops
  // calling pauses the transfer and keeps the connection. A body cut short
  // gives its remaining bytes first and then the error.
  int ReadData(char* buffer, int capacity, int* bytesRead);

  // Ends the request. A request whose body was read to its end leaves its
  // network connection for the next request of the connection; one closed
  // early closes it. Closing twice does nothing.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Error numbers for failures found above the library, in the library's own
// numbering so that every transfer error text shows one kind of number: a URL
// that cannot be taken apart, and an answer without a header the caller
// needs.
int HttpErrorMalformedUrl();
int HttpErrorHeaderMissing();
// The code a blocking call gives up with when its abort flag is set.
int HttpErrorAborted();
// The code of a connection that could not be made (a transport that refuses
// every connection answers with it, as if there were no network).
int HttpErrorCannotConnect();

}  // namespace ridor
