#include "support/TlsTestPki.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace ridor::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key NewKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) {
    return false;
  }
  const bool ok = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

// A certificate for key, signed by issuerKey as issuer (itself when null).
Cert MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
              const QString& subjectAltNames) {
  Cert cert(X509_new(), &X509_free);
  if (!cert) {
    return cert;
  }
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  if (issuer == nullptr) {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames.toLatin1().constData());
  }
  if (!ok || X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) == 0) {
    cert.reset();
  }
  return cert;
}

bool WritePem(const QString& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool ok = cert != nullptr ? PEM_write_X509(file, cert) == 1
                                  : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

TlsTestPki::TlsTestPki(const QStringList& hostNames) {
  if (!m_dir.isValid()) {
    return;
  }
  QStringList names;
  for (const QString& host : hostNames) {
    names << QStringLiteral("DNS:") + host;
  }
  const QString san = names.join(u',');
  const Key caKey = NewKey();
  const Key foreignCaKey = NewKey();
  const Key serverKey = NewKey();
  const Key foreignKey = NewKey();
  if (!caKey || !foreignCaKey || !serverKey || !foreignKey) {
    return;
  }
  const Cert ca = MakeCert(caKey.get(), "Ridor Test CA", nullptr, nullptr, 1, {});
  const Cert foreignCa = MakeCert(foreignCaKey.get(), "Unknown Test CA", nullptr, nullptr, 2, {});
  if (!ca || !foreignCa) {
    return;
  }
  const QByteArray cn = hostNames.value(0).toLatin1();
  const Cert server = MakeCert(serverKey.get(), cn.constData(), ca.get(), caKey.get(), 3, san);
  const Cert foreign = MakeCert(foreignKey.get(), cn.constData(), foreignCa.get(), foreignCaKey.get(), 4, san);
  if (!server || !foreign) {
    return;
  }
  m_valid = WritePem(TrustedCaFile(), ca.get(), nullptr) && WritePem(ServerCertFile(), server.get(), nullptr) &&
            WritePem(ServerKeyFile(), nullptr, serverKey.get()) &&
            WritePem(ForeignCertFile(), foreign.get(), nullptr) &&
            WritePem(ForeignKeyFile(), nullptr, foreignKey.get());
}

}  // namespace ridor::test
