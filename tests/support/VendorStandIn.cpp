#include "support/VendorStandIn.h"

#include "app/BuildSettings.h"

#include <QCryptographicHash>
#include <QUrl>

namespace ridor::test {

namespace {
const std::string kCataloguePrefix = "/en/wp-json/rerudu/wpdm/installer/";
}

VendorStandIn::VendorStandIn() : VendorStandIn(Options{}) {}

VendorStandIn::VendorStandIn(const Options& options) : m_pki(HostNames()) {
  TlsTestServer::Options serverOptions;
  const bool trusted = options.certificate == Certificate::Trusted;
  serverOptions.certFile = trusted ? m_pki.ServerCertFile() : m_pki.ForeignCertFile();
  serverOptions.keyFile = trusted ? m_pki.ServerKeyFile() : m_pki.ForeignKeyFile();
  serverOptions.tls13Only = options.tls13Only;
  m_server = std::make_unique<TlsTestServer>(serverOptions);
  // Every catalogue request, whatever the model's characters: the raw target
  // is taken apart by hand so that an escaped slash stays inside the model.
  m_server->Http().Get(kCataloguePrefix + ".*",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         HandleCatalogue(request, response);
                       });
}

VendorStandIn::~VendorStandIn() {
  SetHttpTestRouting(nullptr);
  m_server->Stop();
}

QStringList VendorStandIn::HostNames() {
  return {QString::fromLatin1(settings::CatalogueHost), QStringLiteral("downloads.durorir.example"),
          QStringLiteral("cdn.durorir.example")};
}

bool VendorStandIn::Start() {
  if (!m_pki.IsValid() || m_server->Start() == 0) {
    return false;
  }
  auto routing = std::make_shared<HttpTestRouting>();
  routing->caFile = m_pki.TrustedCaFile();
  for (const QString& host : HostNames()) {
    routing->loopbackPorts.append({host, m_server->Port()});
  }
  SetHttpTestRouting(routing);
  return true;
}

void VendorStandIn::SetCatalogue(const QString& model, const QByteArray& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_catalogues[model] = body;
}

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
  const Fault fault = m_fault.load();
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
    body = found != m_catalogues.end() ? found->second
                                        : QByteArray(R"({"status":"Failed","message":"Unknown model"})");
  }
  switch (fault) {
    case Fault::EmptyBody:
      response.set_content("", "application/json");
      return;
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
    case Fault::None:
    case Fault::NotFound:
      break;
  }
  response.set_content(body.toStdString(), "application/json");
}

}  // namespace ridor::test
