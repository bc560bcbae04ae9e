/*
 * Makes a trusted and an untrusted TLS server certificate for the same host names, using TestPki
 * inside the object's temporary folder.
 */
#include "support/TlsTestPki.h"

#include "support/TestPki.h"

namespace ridor::test {

TlsTestPki::TlsTestPki(const QStringList& hostNames) {
  if (!m_dir.isValid()) {
    return;
  }
  TestPki pki(m_dir.path());
  if (!pki.Ok()) {
    return;
  }
  TestPki::LeafOptions trusted;
  // The first host name becomes the common name; an empty list gives an empty one.
  trusted.commonName = hostNames.value(0);
  trusted.usage = TestPki::Usage::ServerAuth;
  trusted.issuer = TestPki::Issuer::Root;
  trusted.dnsNames = hostNames;
  // foreign differs from trusted only in its issuer, so a client can reject it only on trust.
  TestPki::LeafOptions foreign = trusted;
  foreign.issuer = TestPki::Issuer::UnknownRoot;
  m_server = pki.Leaf(QStringLiteral("server"), trusted);
  m_foreign = pki.Leaf(QStringLiteral("foreign"), foreign);
  m_caFile = pki.RootCaFile();
  m_valid = !m_server.certFile.isEmpty() && !m_foreign.certFile.isEmpty();
}

}  // namespace ridor::test
