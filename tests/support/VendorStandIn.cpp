/*
 * Plays the vendor's web service for tests over real HTTPS: catalogue requests at a fixed prefix
 * and package downloads or redirects at any other path. The constructor makes the TLS server and
 * the catalogue route, and Start() adds the catch-all package route, starts serving and points the
 * HTTP layer's test routing at it. State set by the test (catalogues, packages, answers, gates) is
 * guarded by m_mutex, because handlers run on the server's threads. The fault setting and each
 * package's delivery mode choose how answers are broken.
 */
#include "support/VendorStandIn.h"

#include "shell/BuildSettings.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace ridor::test {

namespace {
// The catalogue path prefix. The model follows it as one percent-encoded segment, then
// "?api_key=".
const std::string kCataloguePrefix = "/en/wp-json/rerudu/wpdm/installer/";
// Packages go out in pieces of this size.
constexpr std::size_t kChunk = 65536;
constexpr const char* kPackageType = "application/zip";
}  // namespace

VendorStandIn::VendorStandIn() : VendorStandIn(Options{}) {}

// m_pki is a member initialized before the server, so its certificate files exist when
// serverOptions reads them.
VendorStandIn::VendorStandIn(const Options& options) : m_pki(HostNames()) {
  TlsTestServer::Options serverOptions;
  const bool trusted = options.certificate == Certificate::Trusted;
  serverOptions.certFile = trusted ? m_pki.ServerCertFile() : m_pki.ForeignCertFile();
  serverOptions.keyFile = trusted ? m_pki.ServerKeyFile() : m_pki.ForeignKeyFile();
  serverOptions.tls13Only = options.tls13Only;
  m_server = std::make_unique<TlsTestServer>(serverOptions);
  // A paused download leaves the server waiting to write for as long as the
  // pause lasts.
  m_server->Http().set_write_timeout(60, 0);
  // Every catalogue request, whatever the model's characters: the raw target
  // is taken apart by hand so that an escaped slash stays inside the model.
  m_server->Http().Get(kCataloguePrefix + ".*", [this](const httplib::Request& request, httplib::Response& response) {
    HandleCatalogue(request, response);
  });
}

VendorStandIn::~VendorStandIn() {
  // Test routing is cleared first, so the HTTP layer stops sending requests to a port that is
  // about to close.
  SetHttpTestRouting(nullptr);
  // A body waiting at its gate would keep the server from stopping.
  ReleaseGates();
  m_server->Stop();
}

QStringList VendorStandIn::HostNames() {
  return {QString::fromLatin1(settings::CatalogueHost), QStringLiteral("downloads.durorir.example"),
          QStringLiteral("cdn.durorir.example")};
}

// The catch-all route is added here and not in the constructor. Routes a test adds between
// construction and Start() are therefore tried before it.
bool VendorStandIn::Start() {
  // Packages and redirects after every route of the test's own: the server
  // tries routes in the order they were added.
  m_server->Http().Get(
      ".*", [this](const httplib::Request& request, httplib::Response& response) { HandlePackage(request, response); });
  if (!m_pki.IsValid() || m_server->Start() == 0) {
    return false;
  }
  auto routing = std::make_shared<HttpTestRouting>();
  routing->caFile = m_pki.TrustedCaFile();
  for (const QString& host : HostNames()) {
    // Every host name maps to the same loopback port; one server answers for the catalogue host
    // and both download hosts.
    routing->loopbackPorts.append({host, m_server->Port()});
  }
  SetHttpTestRouting(routing);
  return true;
}

void VendorStandIn::SetCatalogue(const QString& model, const QByteArray& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_catalogues[model] = body;
}

// The query key is the MD5 hex of the uppercased model plus the query key suffix. Each UTF-16 code
// unit keeps only its low byte, so U+0141 becomes byte 0x41.
QString VendorStandIn::ExpectedKey(const QString& model) {
  const QString upper = (model + QLatin1String(settings::QueryKeySuffix)).toUpper();
  QByteArray bytes;
  for (const QChar c : upper) {
    bytes.append(static_cast<char>(c.unicode() % 256));
  }
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray VendorStandIn::NotFoundBody() {
  return "<!DOCTYPE html>\n<html><head><title>Page not found</title></head>\n"
         "<body><h1>Oops! That page can&rsquo;t be found.</h1></body></html>\n";
}

void VendorStandIn::HandleCatalogue(const httplib::Request& request, httplib::Response& response) {
  // The fault is read once, so a single request sees one consistent fault even if a test changes
  // it meanwhile.
  const Fault fault = m_fault.load();
  // rfind with position 0 tests whether the target starts with the prefix.
  if (fault == Fault::NotFound || request.target.rfind(kCataloguePrefix, 0) != 0) {
    response.status = 404;
    response.set_content(NotFoundBody().toStdString(), "text/html; charset=UTF-8");
    return;
  }
  const std::string rest = request.target.substr(kCataloguePrefix.size());
  const std::size_t question = rest.find('?');
  const std::string segment = rest.substr(0, question);
  const std::string query = question == std::string::npos ? std::string() : rest.substr(question + 1);
  const QString model = QUrl::fromPercentEncoding(QByteArray::fromStdString(segment));
  // A literal '/' in the raw segment means the target had more path parts and is refused. An
  // escaped "%2F" only appears after decoding, so it stays part of the model. The query must be
  // exactly "api_key=<key>", with no other parameters.
  if (segment.find('/') != std::string::npos || query != "api_key=" + ExpectedKey(model).toStdString()) {
    response.status = 403;
    response.set_content(R"({"code":"rest_forbidden","message":"Invalid API key.","data":{"status":403}})",
                         "application/json");
    return;
  }
  QByteArray body;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_catalogues.find(model);
    // A model with no catalogue set still gets status 200, with a "Failed" JSON body.
    body = found != m_catalogues.end() ? found->second : QByteArray(R"({"status":"Failed","message":"Unknown model"})");
  }
  switch (fault) {
    case Fault::EmptyBody:
      response.set_content("", "application/json");
      return;
    // Announces the full length but sends only the first half, then ends the connection. For a
    // 10-byte body it writes 5 bytes at offset 0, and at offset 5 it returns false; a body of 0 or
    // 1 byte sends nothing.
    case Fault::CloseMidBody: {
      const std::string whole = body.toStdString();
      response.set_content_provider(whole.size(), "application/json",
                                    [whole](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset >= whole.size() / 2) {
                                        return false;  // drops the connection
                                      }
                                      sink.write(whole.data(), whole.size() / 2);
                                      return true;
                                    });
      return;
    }
    case Fault::Endless:
      response.set_chunked_content_provider("application/json", EndlessProvider(body));
      return;
    case Fault::None:
    case Fault::NotFound:
      break;
  }
  response.set_content(body.toStdString(), "application/json");
}

// Sends body in pieces of at most kChunk bytes, then 'z' filler forever, so the stream never ends.
httplib::ContentProviderWithoutLength VendorStandIn::EndlessProvider(const QByteArray& body) {
  const auto whole = std::make_shared<const std::string>(body.toStdString());
  return [whole](std::size_t offset, httplib::DataSink& sink) {
    if (offset < whole->size()) {
      return sink.write(whole->data() + offset, std::min(kChunk, whole->size() - offset));
    }
    static const std::string filler(kChunk, 'z');
    return sink.write(filler.data(), filler.size());
  };
}

// A package set again for the same path replaces the earlier one.
void VendorStandIn::SetPackage(const std::string& path, Package package) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_packages[path] = std::move(package);
}

// An answer takes precedence over a package at the same path, because HandlePackage() checks
// answers first. An empty location sends no Location header.
void VendorStandIn::SetAnswer(const std::string& path, int status, const std::string& location) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answers[path] = {status, location};
}

void VendorStandIn::ReleaseGates() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing in this class sets the gates closed again, so once released, every later gated
    // download also passes its gate without waiting.
    m_gatesOpen = true;
  }
  m_gateChanged.notify_all();
}

void VendorStandIn::WaitForGate() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_gateChanged.wait(lock, [this] { return m_gatesOpen; });
}

// The package is copied while the lock is held and delivered after it is released. Changes a test
// makes later do not alter an answer in progress, and WaitForGate() can take the same mutex.
void VendorStandIn::HandlePackage(const httplib::Request& request, httplib::Response& response) {
  Package package;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const auto answer = m_answers.find(request.path); answer != m_answers.end()) {
      response.status = answer->second.first;
      if (!answer->second.second.empty()) {
        response.set_header("Location", answer->second.second);
      }
      return;
    }
    const auto found = m_packages.find(request.path);
    if (found == m_packages.end()) {
      response.status = 404;
      response.set_content(NotFoundBody().toStdString(), "text/html; charset=UTF-8");
      return;
    }
    package = found->second;
  }
  Deliver(request, package, response);
}

void VendorStandIn::Deliver(const httplib::Request& request, const Package& package, httplib::Response& response) {
  // Shared by the provider calls of one answer; they run on the server's
  // thread for this connection, one after the other.
  const auto body = std::make_shared<const std::string>(package.body.toStdString());
  const std::size_t size = body->size();
  switch (package.delivery) {
    case Delivery::Whole:
      response.set_content(*body, kPackageType);
      return;
    case Delivery::NoContentLength:
      response.set_chunked_content_provider(kPackageType, [body](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        const std::size_t n = std::min(kChunk, body->size() - offset);
        return sink.write(body->data() + offset, n);
      });
      return;
    case Delivery::CloseHalfWay:
      response.set_content_provider(size, kPackageType,
                                    [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // For a 10-byte body, half is 5: one write of 5 bytes, then
                                      // false at offset 5 drops the connection.
                                      const std::size_t half = body->size() / 2;
                                      if (offset >= half) {
                                        return false;  // drops the connection
                                      }
                                      return sink.write(body->data() + offset, std::min(kChunk, half - offset));
                                    });
      return;
    case Delivery::Gated: {
      const auto gate = static_cast<std::size_t>(package.gateBytes);
      response.set_content_provider(size, kPackageType,
                                    [this, body, gate](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // Writes stop exactly at gate, so offset reaches it
                                      // precisely. For gateBytes 100000 and a 200000-byte body:
                                      // 65536 bytes, then 34464, then a wait at offset 100000,
                                      // then the rest in kChunk pieces.
                                      if (offset == gate) {
                                        WaitForGate();
                                      }
                                      const std::size_t limit = offset < gate ? gate : body->size();
                                      return sink.write(body->data() + offset, std::min(kChunk, limit - offset));
                                    });
      return;
    }
    case Delivery::Endless:
      // HEAD gets the real body, so its Content-Length reflects the package; only GET streams
      // endlessly.
      if (request.method == "HEAD") {
        response.set_content(*body, kPackageType);
        return;
      }
      response.set_chunked_content_provider(kPackageType, EndlessProvider(package.body));
      return;
    case Delivery::Announced:
      // Content-Length is announcedSize. Past the real body, 'a' filler is sent until the
      // announced length is reached.
      response.set_content_provider(
          package.announcedSize, kPackageType, [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset < body->size()) {
              return sink.write(body->data() + offset, std::min({kChunk, length, body->size() - offset}));
            }
            const std::string filler(std::min(kChunk, length), 'a');
            return sink.write(filler.data(), filler.size());
          });
      return;
    case Delivery::UnreadableHead:
      // Only GET gets the oversized header, so a HEAD request still reads normally.
      if (request.method == "GET") {
        // Far beyond what an HTTP client takes for one header line.
        response.set_header("X-Padding", std::string(400 * 1024, 'p'));
      }
      response.set_content(*body, kPackageType);
      return;
  }
}

}  // namespace ridor::test
