#pragma once

#include "platform/CodeSignature.h"
#include "sign-file/FileSigner.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace ridor {

// A throw-away public-key infrastructure made at test time inside a folder the
// test owns: a root CA that the test trusts, an intermediate CA below it, and an
// unrelated root that nobody trusts. Code-signing and TLS server certificates
// (TlsTestPki) both come from here. Leaf certificates and further
// intermediates of any shape are issued on demand; keys are P-256 unless a test
// asks for RSA, so making them is quick. Not thread-safe.
class TestPki {
 public:
  // The extended key usage a certificate carries: code signing, none (no
  // extension), TLS servers only, or anyExtendedKeyUsage.
  enum class Usage { CodeSigning, None, ServerAuth, Any };
  enum class Issuer { Intermediate, Root, UnknownRoot };

  struct LeafOptions {
    QString commonName = QStringLiteral("Durorir Test Publisher");
    QString organization = QStringLiteral("Durorir Test Vendor");
    Usage usage = Usage::CodeSigning;
    Issuer issuer = Issuer::Intermediate;
    // With Issuer::Intermediate: the name of an intermediate made with
    // Intermediate(); empty means the standard one.
    QString intermediate;
    int validFromDays = -1;  // relative to now
    int validToDays = 365;
    int rsaBits = 0;                // 0: a P-256 key; otherwise an RSA key of that size
    bool ca = false;                // basicConstraints CA:TRUE (and keyCertSign) on the leaf
    const char* digest = "sha256";  // what the issuer signs the certificate with
    QStringList dnsNames;           // the subjectAltName's host names; no extension when empty
  };

  struct CaOptions {
    Usage usage = Usage::None;
    int rsaBits = 0;  // 0: a P-256 key; otherwise an RSA key of that size
  };

  // The subject text VerifyCodeSignature reports for a leaf with default names.
  static QString DefaultSubject() { return QStringLiteral("CN=Durorir Test Publisher,O=Durorir Test Vendor"); }

  // Makes the CAs in folder; Ok() tells whether that worked.
  explicit TestPki(const QString& folder);
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  bool Ok() const;
  // PEM of the trusted root.
  QString RootCaFile() const;
  // Trust in the test root only (the machine's store is left out).
  CodeSignatureTrust Trust() const;

  // Makes a further intermediate CA below the root, named name (file
  // name.crt in the folder), for leaves that name it. False when that failed.
  bool Intermediate(const QString& name, const CaOptions& options);

  // Issues a leaf certificate and key named name (files name.crt and name.key
  // in the folder). The key's chain lists the intermediate when it issued the
  // leaf. An empty certFile means the leaf could not be made.
  SigningKey Leaf(const QString& name, const LeafOptions& options);
  SigningKey Leaf(const QString& name) { return Leaf(name, LeafOptions{}); }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace ridor
