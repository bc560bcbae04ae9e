/*
 * Produces a detached CMS signature over a file with one or more signers through OpenSSL, and
 * appends it as a DER block followed by a fixed-size trailer that records the block's length.
 * SignFile refuses a file that already ends in a trailer; otherwise it signs the whole current
 * content and appends the block and trailer. StripSignatureBlock reads the trailer and truncates
 * the file to where the block began, restoring the unsigned bytes, which is what a fresh signature
 * must cover. OpenSSL objects are held in unique_ptrs with freeing deleters, so every early return
 * releases them.
 */
#include "sign-file/FileSigner.h"

#include "platform/CodeSignatureTrailer.h"
#include "platform/FileAppend.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

namespace ridor {

namespace {

// BIO_free_all also frees any BIOs chained behind this one.
struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;

// Drains OpenSSL's error queue oldest first, joining the messages with "; ". It returns an empty
// string when the queue is empty. Each message is cut to the 256-byte buffer.
QString OpenSslErrors() {
  QString text;
  while (unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof(buffer));
    text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromUtf8(buffer);
  }
  return text;
}

// Returns a null pointer when the file cannot be opened; the path is converted with QFile's local
// file name encoding.
BioPtr OpenRead(const QString& path) { return BioPtr(BIO_new_file(QFile::encodeName(path).constData(), "rb")); }

// Reads PEM certificates one after another until one fails to parse. The result is empty for a
// file that cannot be opened or that holds no certificate.
std::vector<CertPtr> ReadCerts(const QString& path) {
  std::vector<CertPtr> certs;
  BioPtr in = OpenRead(path);
  while (in) {
    CertPtr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert) {
      break;
    }
    certs.push_back(std::move(cert));
  }
  ERR_clear_error();  // the end of the file reads as an error
  return certs;
}

}  // namespace

QByteArray MakeDetachedSignature(const QString& path, const std::vector<SigningKey>& signers, QString* error,
                                 const char* digest) {
  // Clears errors left by earlier calls, so OpenSslErrors reports only this call's failures.
  ERR_clear_error();
  // CMS_PARTIAL keeps the structure open, so signers can be added one by one before CMS_final.
  // CMS_DETACHED leaves the content out of the block, and CMS_BINARY signs the bytes without MIME
  // line-ending conversion.
  const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  // Looks up the digest by name, for example "sha256". An unknown name gives nullptr and fails
  // here.
  const EVP_MD* md = EVP_get_digestbyname(digest);
  if (!cms || md == nullptr) {
    *error = QStringLiteral("cannot start a signature: %1").arg(OpenSslErrors());
    return {};
  }
  for (const SigningKey& signer : signers) {
    std::vector<CertPtr> certs = ReadCerts(signer.certFile);
    BioPtr keyIn = OpenRead(signer.keyFile);
    std::unique_ptr<EVP_PKEY, KeyFree> key(keyIn ? PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr)
                                                 : nullptr);
    if (certs.empty() || !key) {
      *error = QStringLiteral("cannot read the certificate %1 or the key %2").arg(signer.certFile, signer.keyFile);
      return {};
    }
    // Only the first certificate of certFile becomes the signer certificate; any further ones in
    // that file are not added.
    if (CMS_add1_signer(cms.get(), certs.front().get(), key.get(), md, flags) == nullptr) {
      *error = QStringLiteral("cannot add the signer %1: %2").arg(signer.certFile, OpenSslErrors());
      return {};
    }
    for (const QString& chainFile : signer.chainFiles) {
      std::vector<CertPtr> chain = ReadCerts(chainFile);
      if (chain.empty()) {
        *error = QStringLiteral("cannot read the chain file %1").arg(chainFile);
        return {};
      }
      for (const CertPtr& cert : chain) {
        CMS_add1_cert(cms.get(), cert.get());  // 0 for a certificate already present: harmless
      }
    }
  }
  // Clears errors queued while reading certificates and adding duplicates, before the signing step
  // reports its own.
  ERR_clear_error();
  BioPtr content = OpenRead(path);
  if (!content) {
    *error = QStringLiteral("cannot open %1").arg(path);
    return {};
  }
  // Without a signer there is nothing to digest: the structure stays as it is
  // (a block with an empty signer list, which tests need).
  if (!signers.empty() && CMS_final(cms.get(), content.get(), nullptr, flags) != 1) {
    *error = QStringLiteral("cannot sign %1: %2").arg(path, OpenSslErrors());
    return {};
  }
  // The DER encoding is written into a memory BIO.
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1) {
    *error = QStringLiteral("cannot encode the signature: %1").arg(OpenSslErrors());
    return {};
  }
  char* bytes = nullptr;
  const long length = BIO_get_mem_data(out.get(), &bytes);
  // The pointer refers to the BIO's own memory, so the bytes are copied into the QByteArray before
  // out is freed.
  return QByteArray(bytes, static_cast<qsizetype>(length));
}

bool AppendSignatureBlock(const QString& path, const QByteArray& der, QString* error) {
  char trailer[kCodeSignatureTrailerSize];
  // The trailer records the DER length, which lets readers find the block's start from the end of
  // the file.
  MakeCodeSignatureTrailer(static_cast<std::uint64_t>(der.size()), trailer);
  // The block and its trailer are appended together as one buffer.
  if (!AppendWhole(path, der + QByteArray(trailer, sizeof(trailer)))) {
    *error = QStringLiteral("cannot write to %1").arg(path);
    return false;
  }
  return true;
}

namespace {

// The length of the block the file's trailer announces; nullopt when the file
// ends in no trailer.
std::optional<std::uint64_t> BlockLength(QFile& file) {
  char trailer[kCodeSignatureTrailerSize];
  // A file shorter than the trailer, a failed seek or a short read all count as having no trailer;
  // otherwise the parser decides.
  if (file.size() < kCodeSignatureTrailerSize || !file.seek(file.size() - kCodeSignatureTrailerSize) ||
      file.read(trailer, sizeof(trailer)) != kCodeSignatureTrailerSize) {
    return std::nullopt;
  }
  return ParseCodeSignatureTrailer(trailer);
}

}  // namespace

bool SignFile(const QString& path, const SigningKey& key, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot open %1").arg(path);
    return false;
  }
  // A file that already ends in a trailer is refused, so blocks never stack.
  if (BlockLength(file)) {
    *error = QStringLiteral("%1 already carries a signature block").arg(path);
    return false;
  }
  // The file is closed before MakeDetachedSignature opens it for reading and AppendSignatureBlock
  // writes to it.
  file.close();
  const QByteArray der = MakeDetachedSignature(path, {key}, error);
  return !der.isEmpty() && AppendSignatureBlock(path, der, error);
}

bool StripSignatureBlock(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    *error = QStringLiteral("cannot open %1").arg(path);
    return false;
  }
  const std::optional<std::uint64_t> length = BlockLength(file);
  const qint64 blockEnd = file.size() - kCodeSignatureTrailerSize;
  // A length larger than the bytes before the trailer is treated as no block. For example, a
  // 1000-byte file with trailer size T needs a length of at most 1000 - T.
  if (!length || *length > static_cast<std::uint64_t>(blockEnd)) {
    *error = QStringLiteral("%1 carries no signature block").arg(path);
    return false;
  }
  // Truncating to blockEnd minus the length removes the block and the trailer together.
  if (!file.resize(blockEnd - static_cast<qint64>(*length))) {
    *error = QStringLiteral("cannot shorten %1").arg(path);
    return false;
  }
  return true;
}

}  // namespace ridor
