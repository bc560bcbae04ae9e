#include "support/TestPki.h"

#include <QDir>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace ridor {

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

struct Authority {
  CertPtr cert;
  KeyPtr key;
  QString file;
};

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

// Makes a certificate for a new key; issuer null means self-signed.
bool Issue(const QString& cn, const QString& org, int fromDays, int toDays, const Authority* issuer,
           const std::vector<std::pair<int, const char*>>& extensions, Authority* out) {
  out->key.reset(EVP_EC_gen("P-256"));
  out->cert.reset(X509_new());
  X509* cert = out->cert.get();
  if (!out->key || !cert || X509_set_version(cert, 2) != 1) {
    return false;
  }
  unsigned char serial[16];
  RAND_bytes(serial, sizeof(serial));
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(fromDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(toDays) * 86400);
  X509_NAME* name = X509_get_subject_name(cert);
  const QByteArray orgUtf8 = org.toUtf8();
  const QByteArray cnUtf8 = cn.toUtf8();
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(orgUtf8.constData()),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cnUtf8.constData()),
                             -1, -1, 0);
  X509* issuerCert = issuer != nullptr ? issuer->cert.get() : cert;
  EVP_PKEY* issuerKey = issuer != nullptr ? issuer->key.get() : out->key.get();
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  X509_set_pubkey(cert, out->key.get());
  for (const auto& [nid, value] : extensions) {
    if (!AddExtension(cert, issuerCert, nid, value)) {
      return false;
    }
  }
  return X509_sign(cert, issuerKey, EVP_sha256()) > 0;
}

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

bool MakeCa(const QString& folder, const QString& name, const Authority* issuer, Authority* out) {
  const std::vector<std::pair<int, const char*>> extensions = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,keyCertSign,cRLSign"},
      {NID_subject_key_identifier, "hash"},
      {NID_authority_key_identifier, "keyid:always"},
  };
  out->file = folder + QStringLiteral("/%1.crt").arg(name);
  return Issue(name, QStringLiteral("Durorir Test PKI"), -2, 3650, issuer, extensions, out) &&
         WritePem(out->file, out->cert.get(), nullptr);
}

}  // namespace

struct TestPki::Impl {
  QString folder;
  Authority root;
  Authority intermediate;
  Authority unknownRoot;
  bool ok = false;
};

TestPki::TestPki(const QString& folder) : m_impl(std::make_unique<Impl>()) {
  m_impl->folder = folder;
  QDir().mkpath(folder);
  m_impl->ok = MakeCa(folder, QStringLiteral("Durorir Test Root CA"), nullptr, &m_impl->root) &&
               MakeCa(folder, QStringLiteral("Durorir Test Code Signing CA"), &m_impl->root, &m_impl->intermediate) &&
               MakeCa(folder, QStringLiteral("Unknown Root CA"), nullptr, &m_impl->unknownRoot);
}

TestPki::~TestPki() = default;

bool TestPki::ok() const { return m_impl->ok; }

QString TestPki::RootCaFile() const { return m_impl->root.file; }

CodeSignatureTrust TestPki::Trust() const {
  CodeSignatureTrust trust;
  trust.useSystemStore = false;
  trust.caFiles << RootCaFile();
  return trust;
}

SigningKey TestPki::Leaf(const QString& name, const LeafOptions& options) {
  std::vector<std::pair<int, const char*>> extensions = {
      {NID_basic_constraints, "critical,CA:FALSE"},
      {NID_key_usage, "critical,digitalSignature"},
      {NID_subject_key_identifier, "hash"},
      {NID_authority_key_identifier, "keyid:always"},
  };
  if (options.usage == Usage::CodeSigning) {
    extensions.emplace_back(NID_ext_key_usage, "codeSigning");
  } else if (options.usage == Usage::ServerAuth) {
    extensions.emplace_back(NID_ext_key_usage, "serverAuth");
  }
  const Authority* issuer = options.issuer == Issuer::Intermediate ? &m_impl->intermediate
                            : options.issuer == Issuer::Root       ? &m_impl->root
                                                                   : &m_impl->unknownRoot;
  Authority leaf;
  SigningKey key;
  key.certFile = m_impl->folder + QStringLiteral("/%1.crt").arg(name);
  key.keyFile = m_impl->folder + QStringLiteral("/%1.key").arg(name);
  if (!Issue(options.commonName, options.organization, options.validFromDays, options.validToDays, issuer,
             extensions, &leaf) ||
      !WritePem(key.certFile, leaf.cert.get(), nullptr) || !WritePem(key.keyFile, nullptr, leaf.key.get())) {
    return {};
  }
  if (options.issuer == Issuer::Intermediate) {
    key.chainFiles << m_impl->intermediate.file;
  }
  return key;
}

}  // namespace ridor
