#pragma once

#include "platform/HttpClient.h"
#include "support/TlsTestPki.h"
#include "support/TlsTestServer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ridor::test {

// The vendor's web service as the tests need it: a real HTTPS server on
// loopback with certificates made for the run, answering catalogue requests at
// "/en/wp-json/rerudu/wpdm/installer/<model>?api_key=<key>" like the vendor
// (a wrong or missing key gets an error body, an unknown model a failure
// status). While it lives, the HTTP layer sends the host names of HostNames()
// to it and trusts its test CA. Further routes (packages, redirects across the
// host names, bodies without Content-Length, slow bodies) are added through
// Server().Http() before Start().
class VendorStandIn {
 public:
  enum class Fault {
    None,
    NotFound,      // 404 with an HTML body
    EmptyBody,     // 200 with no body at all
    CloseMidBody,  // announces the whole catalogue, sends half, closes
  };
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

  // Starts serving and installs the HTTP test routing; false when it failed.
  bool Start();

  void SetCatalogue(const QString& model, const QByteArray& body);
  void SetFault(Fault fault) { m_fault.store(fault); }

  // The key the vendor expects for a model (its own computation).
  static QString ExpectedKey(const QString& model);
  static QByteArray NotFoundBody();

  TlsTestServer& Server() { return *m_server; }
  [[nodiscard]] const TlsTestPki& Pki() const { return m_pki; }

 private:
  void HandleCatalogue(const httplib::Request& request, httplib::Response& response);

  TlsTestPki m_pki;
  std::unique_ptr<TlsTestServer> m_server;
  std::atomic<Fault> m_fault{Fault::None};
  std::mutex m_mutex;
  std::map<QString, QByteArray> m_catalogues;
};

}  // namespace ridor::test
