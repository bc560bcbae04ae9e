#pragma once

#include "platform/HttpClient.h"
#include "support/TlsTestPki.h"
#include "support/TlsTestServer.h"
#include "transfer/HttpTransport.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ridor::test {

// The vendor's web service as the tests need it: a real HTTPS server on
// loopback with certificates made for the run, answering catalogue requests at
// "/en/wp-json/rerudu/wpdm/installer/<model>?api_key=<key>" like the vendor
// (a wrong or missing key gets an error body, an unknown model a failure
// status). Its Transport() is the program's real transport with a routing
// that sends the host names of HostNames() to it and trusts its test CA: the
// tests hand that to the code under test. Packages and redirects (SetPackage,
// SetAnswer) may be set before or after Start(); routes of a test's own go
// through Server().Http() before Start() and come before the packages.
class VendorStandIn {
 public:
  // How a package's GET answer is delivered. HEAD always gets the head a
  // whole GET would get.
  enum class Delivery {
    Whole,            // Content-Length and the whole body
    NoContentLength,  // chunked: the head has no Content-Length
    CloseHalfWay,     // announces the whole body, sends half, drops the connection (every time)
    Gated,            // sends the first gateBytes, then the rest once ReleaseGates() is called
    UnreadableHead,   // the GET answer's head is too large for any client to take
    Endless,          // HEAD announces the body; GET sends it chunked, then filler without end
    Announced,        // both announce announcedSize; GET sends the body, then filler up to it
  };
  struct Package {
    QByteArray body;
    Delivery delivery = Delivery::Whole;
    qsizetype gateBytes = 0;
    std::uint64_t announcedSize = 0;  // Announced only
  };

  enum class Fault {
    None,
    NotFound,      // 404 with an HTML body
    EmptyBody,     // 200 with no body at all
    CloseMidBody,  // announces the whole catalogue, sends half, closes
    Endless,       // chunked: the catalogue, then filler without end
  };

  // A body that never ends: each call of the provider sends the next piece of
  // body, then filler, until the client goes away. For cpp-httplib's
  // chunked providers.
  static httplib::ContentProviderWithoutLength EndlessProvider(const QByteArray& body);
  enum class Certificate { Trusted, UnknownCa };

  struct Options {
    Certificate certificate = Certificate::Trusted;
    bool tls13Only = false;
  };

  VendorStandIn();
  explicit VendorStandIn(const Options& options);
  ~VendorStandIn();

  // The names the certificates are made for; all reach this server.
  static QStringList HostNames();

  // Starts serving; false when it failed.
  bool Start();

  // After Start: the routing to this server, and the program's transport
  // (CurlTransport) with it.
  [[nodiscard]] std::shared_ptr<const HttpRouting> Routing() const { return m_routing; }
  [[nodiscard]] std::shared_ptr<HttpTransport> Transport() const;

  void SetCatalogue(const QString& model, const QByteArray& body);
  // Serves body at path (HEAD and GET; the query is not looked at).
  void SetPackage(const std::string& path, Package package);
  // Answers path (HEAD and GET) with status, an empty body and, unless
  // location is empty, that Location as given: an absolute URL on another
  // host name, or a relative one.
  void SetAnswer(const std::string& path, int status, const std::string& location = {});
  // Answers request with package as its delivery says (for routes of a
  // test's own).
  void Deliver(const httplib::Request& request, const Package& package, httplib::Response& response);
  // Lets every gated body, now and later, send its rest.
  void ReleaseGates();
  void SetFault(Fault fault) { m_fault.store(fault); }

  // The key the vendor expects for a model (its own computation).
  static QString ExpectedKey(const QString& model);
  static QByteArray NotFoundBody();

  TlsTestServer& Server() { return *m_server; }
  [[nodiscard]] const TlsTestPki& Pki() const { return m_pki; }

 private:
  void HandleCatalogue(const httplib::Request& request, httplib::Response& response);
  void HandlePackage(const httplib::Request& request, httplib::Response& response);
  // Blocks a gated body until ReleaseGates().
  void WaitForGate();

  TlsTestPki m_pki;
  std::unique_ptr<TlsTestServer> m_server;
  std::shared_ptr<const HttpRouting> m_routing;
  std::atomic<Fault> m_fault{Fault::None};
  std::mutex m_mutex;
  std::map<QString, QByteArray> m_catalogues;
  std::map<std::string, Package> m_packages;
  std::map<std::string, std::pair<int, std::string>> m_answers;
  std::condition_variable m_gateChanged;
  bool m_gatesOpen = false;
};

}  // namespace ridor::test
