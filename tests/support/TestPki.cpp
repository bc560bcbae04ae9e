/*
 * Builds a small certificate hierarchy in a folder with OpenSSL and hands out code-signing or TLS
 * certificates from it. The constructor makes three CAs first (a root, an intermediate signed by
 * it, and an unrelated self-signed root) and keeps their keys in memory in Impl. Leaf() and
 * Intermediate() then sign new certificates with those keys, and every certificate is written as a
 * PEM file. Issue() fills in and signs one certificate, WritePem() writes a certificate or a
 * private key, and MakeCa() adds the CA extensions.
 */
#include "support/TestPki.h"

#include <QDir>
#include <QFile>

#include <map>
#include <utility>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace ridor {

namespace {

// Deleters that let unique_ptr free OpenSSL objects, so an early return from Issue() cannot leak
// them.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// A certificate together with its private key; file is the PEM path of the certificate, and only
// CAs made by MakeCa() set it.
struct Authority {
  CertPtr cert;
  KeyPtr key;
  QString file;
};

// The context names the issuer so that authorityKeyIdentifier can copy the issuer's subject key
// identifier. The extension is freed here because X509_add_ext() adds a copy.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) {
    return false;
  }
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

using Extensions = std::vector<std::pair<int, const char*>>;

// What a certificate is made of besides its names and extensions.
struct Shape {
  // Validity in days from now: by default it starts two days ago (-2 × 86400 seconds) and ends
  // about ten years ahead.
  int fromDays = -2;
  int toDays = 3650;
  int rsaBits = 0;  // 0: P-256
  const char* digest = "sha256";
};

// Usage::None gives nullptr, and callers then add no extendedKeyUsage extension at all.
const char* UsageValue(TestPki::Usage usage) {
  switch (usage) {
    case TestPki::Usage::CodeSigning:
      return "codeSigning";
    case TestPki::Usage::ServerAuth:
      return "serverAuth";
    case TestPki::Usage::Any:
      return "anyExtendedKeyUsage";
    case TestPki::Usage::None:
      break;
  }
  return nullptr;
}

// Makes a certificate for a new key; issuer null means self-signed.
bool Issue(const QString& cn, const QString& org, const Shape& shape, const Authority* issuer,
           const Extensions& extensions, Authority* out) {
  // On a failed return, out may hold a key and a half-built certificate; callers only check the
  // result.
  out->key.reset(shape.rsaBits > 0 ? EVP_RSA_gen(static_cast<unsigned>(shape.rsaBits)) : EVP_EC_gen("P-256"));
  out->cert.reset(X509_new());
  X509* cert = out->cert.get();
  // Version value 2 means an X.509 v3 certificate, which extensions require.
  if (!out->key || !cert || X509_set_version(cert, 2) != 1) {
    return false;
  }
  unsigned char serial[16];
  RAND_bytes(serial, sizeof(serial));
  // Clearing the top bit keeps the 128-bit serial a positive ASN.1 integer.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(shape.fromDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(shape.toDays) * 86400);
  X509_NAME* name = X509_get_subject_name(cert);
  const QByteArray orgUtf8 = org.toUtf8();
  const QByteArray cnUtf8 = cn.toUtf8();
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(orgUtf8.constData()), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cnUtf8.constData()), -1,
                             -1, 0);
  // When issuer is null, the certificate signs itself with its own new key, and its issuer name
  // equals its subject.
  X509* issuerCert = issuer != nullptr ? issuer->cert.get() : cert;
  EVP_PKEY* issuerKey = issuer != nullptr ? issuer->key.get() : out->key.get();
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  // The public key must be set before the extension loop, because subjectKeyIdentifier "hash" is
  // computed from it.
  X509_set_pubkey(cert, out->key.get());
  // Extensions are added in list order. For a self-signed certificate, the subject key identifier
  // is therefore already present when authorityKeyIdentifier "keyid:always" looks it up on the
  // same certificate.
  for (const auto& [nid, value] : extensions) {
    if (!AddExtension(cert, issuerCert, nid, value)) {
      return false;
    }
  }
  const EVP_MD* digest = EVP_get_digestbyname(shape.digest);
  // An unknown digest name, such as a misspelled option, makes the whole issue fail rather than
  // fall back to a default.
  return digest != nullptr && X509_sign(cert, issuerKey, digest) > 0;
}

// Writes cert when it is given and otherwise key, as an unencrypted PEM private key; the file is
// truncated first.
bool WritePem(const QString& path, X509* cert, EVP_PKEY* key) {
  BIO* out = BIO_new_file(QFile::encodeName(path).constData(), "wb");
  if (out == nullptr) {
    return false;
  }
  const bool ok = cert != nullptr ? PEM_write_bio_X509(out, cert) == 1
                                  : PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  BIO_free(out);
  return ok;
}

// A CA certificate's common name is its name, and only its certificate goes to folder/name.crt.
// Its key stays in out so that later leaves can be signed with it.
bool MakeCa(const QString& folder, const QString& name, const Authority* issuer, Authority* out,
            const TestPki::CaOptions& options = {}) {
  Extensions extensions = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,keyCertSign,cRLSign"},
      {NID_subject_key_identifier, "hash"},
      {NID_authority_key_identifier, "keyid:always"},
  };
  if (const char* usage = UsageValue(options.usage)) {
    extensions.emplace_back(NID_ext_key_usage, usage);
  }
  Shape shape;
  shape.rsaBits = options.rsaBits;
  out->file = folder + QStringLiteral("/%1.crt").arg(name);
  return Issue(name, QStringLiteral("Durorir Test PKI"), shape, issuer, extensions, out) &&
         WritePem(out->file, out->cert.get(), nullptr);
}

}  // namespace

// The three standard CAs are always made by the constructor; intermediates holds the extra ones,
// keyed by the name passed to Intermediate().
struct TestPki::Impl {
  QString folder;
  Authority root;
  Authority intermediate;
  Authority unknownRoot;
  std::map<QString, Authority> intermediates;  // made by Intermediate(), by name
  bool ok = false;
};

TestPki::TestPki(const QString& folder) : m_impl(std::make_unique<Impl>()) {
  m_impl->folder = folder;
  QDir().mkpath(folder);
  // Short-circuit order: the code-signing intermediate needs the root's key, and once one step
  // fails, no later CA is made and ok stays false.
  m_impl->ok = MakeCa(folder, QStringLiteral("Durorir Test Root CA"), nullptr, &m_impl->root) &&
               MakeCa(folder, QStringLiteral("Durorir Test Code Signing CA"), &m_impl->root, &m_impl->intermediate) &&
               MakeCa(folder, QStringLiteral("Unknown Root CA"), nullptr, &m_impl->unknownRoot);
}

TestPki::~TestPki() = default;

bool TestPki::Ok() const { return m_impl->ok; }

QString TestPki::RootCaFile() const { return m_impl->root.file; }

// Only the root goes into caFiles. A leaf issued by an intermediate therefore verifies only when
// its chainFiles supply that intermediate.
CodeSignatureTrust TestPki::Trust() const {
  CodeSignatureTrust trust;
  trust.useSystemStore = false;
  trust.caFiles << RootCaFile();
  return trust;
}

bool TestPki::Intermediate(const QString& name, const CaOptions& options) {
  Authority ca;
  if (!MakeCa(m_impl->folder, name, &m_impl->root, &ca, options)) {
    return false;
  }
  // The same name again replaces the earlier CA and overwrites its .crt file.
  m_impl->intermediates[name] = std::move(ca);
  return true;
}

SigningKey TestPki::Leaf(const QString& name, const LeafOptions& options) {
  // With options.ca, the leaf also gets keyCertSign, so it could act as an issuer.
  Extensions extensions = {
      {NID_basic_constraints, options.ca ? "critical,CA:TRUE" : "critical,CA:FALSE"},
      {NID_key_usage, options.ca ? "critical,digitalSignature,keyCertSign" : "critical,digitalSignature"},
      {NID_subject_key_identifier, "hash"},
      {NID_authority_key_identifier, "keyid:always"},
  };
  if (const char* usage = UsageValue(options.usage)) {
    extensions.emplace_back(NID_ext_key_usage, usage);
  }
  QStringList dnsNames;
  for (const QString& host : options.dnsNames) {
    dnsNames << QStringLiteral("DNS:") + host;
  }
  // subjectAltName must outlive the Issue() call below, because extensions keeps only a pointer
  // into its bytes. For dnsNames {"a.example", "b.example"} it reads
  // "DNS:a.example,DNS:b.example".
  const QByteArray subjectAltName = dnsNames.join(u',').toLatin1();
  if (!subjectAltName.isEmpty()) {
    extensions.emplace_back(NID_subject_alt_name, subjectAltName.constData());
  }
  // Issuer::UnknownRoot is the fallback, so any issuer value other than Root or Intermediate signs
  // with the untrusted root.
  const Authority* issuer = &m_impl->unknownRoot;
  if (options.issuer == Issuer::Root) {
    issuer = &m_impl->root;
  } else if (options.issuer == Issuer::Intermediate) {
    const auto named = m_impl->intermediates.find(options.intermediate);
    // A named intermediate that Intermediate() never made gives an empty SigningKey instead of
    // silently using the standard one.
    if (!options.intermediate.isEmpty() && named == m_impl->intermediates.end()) {
      return {};
    }
    issuer = options.intermediate.isEmpty() ? &m_impl->intermediate : &named->second;
  }
  Shape shape;
  shape.fromDays = options.validFromDays;
  shape.toDays = options.validToDays;
  shape.rsaBits = options.rsaBits;
  shape.digest = options.digest;
  Authority leaf;
  SigningKey key;
  key.certFile = m_impl->folder + QStringLiteral("/%1.crt").arg(name);
  key.keyFile = m_impl->folder + QStringLiteral("/%1.key").arg(name);
  if (!Issue(options.commonName, options.organization, shape, issuer, extensions, &leaf) ||
      !WritePem(key.certFile, leaf.cert.get(), nullptr) || !WritePem(key.keyFile, nullptr, leaf.key.get())) {
    return {};
  }
  // A root-issued or unknown-root leaf gets no chain file, since its issuer is itself the top of
  // the chain.
  if (options.issuer == Issuer::Intermediate) {
    key.chainFiles << issuer->file;
  }
  return key;
}

}  // namespace ridor
