#include "platform/CodeSignature.h"

#include "platform/CodeSignatureTrailer.h"
#include "platform/linux/UniqueFd.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace ridor {

namespace {

// A CMS block with a certificate chain is a few kilobytes; anything near this
// size is not one of ours and is refused before it is read.
constexpr std::uint64_t kMaxSignatureBlock = 1024 * 1024;

struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct CertsFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Reads exactly length bytes at offset; false on a read error or a short file.
bool ReadAt(int fd, off_t offset, char* out, std::size_t length) {
  while (length > 0) {
    const ssize_t got = ::pread(fd, out, length, offset);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    out += got;
    offset += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// A source BIO over the byte range [pos, end) of an open file, read with
// pread in the pieces the CMS digest asks for. A file that ends early or a
// read error is a read error (-1), never a quiet end of data.
struct FileRange {
  int fd = -1;
  off_t pos = 0;
  off_t end = 0;
};

int RangeRead(BIO* bio, char* out, int size) {
  auto* range = static_cast<FileRange*>(BIO_get_data(bio));
  if (size <= 0 || range->pos >= range->end) {
    return 0;
  }
  const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size, range->end - range->pos));
  for (;;) {
    const ssize_t got = ::pread(range->fd, out, want, range->pos);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return -1;
    }
    range->pos += got;
    return static_cast<int>(got);
  }
}

long RangeCtrl(BIO* bio, int cmd, long, void*) {
  auto* range = static_cast<FileRange*>(BIO_get_data(bio));
  switch (cmd) {
    case BIO_CTRL_EOF:
      return range->pos >= range->end ? 1 : 0;
    case BIO_CTRL_FLUSH:
      return 1;
    default:
      return 0;
  }
}

const BIO_METHOD* FileRangeMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ridor file range");
    if (m != nullptr) {
      BIO_meth_set_read(m, RangeRead);
      BIO_meth_set_ctrl(m, RangeCtrl);
    }
    return m;
  }();
  return method;
}

// Everything OpenSSL queued on this thread, oldest first, and the queue
// emptied.
QString TakeOpenSslErrors() {
  QString text;
  const char* data = nullptr;
  int flags = 0;
  while (unsigned long e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    if (!text.isEmpty()) {
      text += QStringLiteral("; ");
    }
    const char* reason = ERR_reason_error_string(e);
    text += reason != nullptr ? QString::fromUtf8(reason) : QStringLiteral("error %1").arg(e);
    if ((flags & ERR_TXT_STRING) != 0 && data != nullptr && *data != '\0') {
      text += QStringLiteral(" (%1)").arg(QString::fromUtf8(data));
    }
  }
  return text;
}

QString NameText(const X509_NAME* name) {
  BioPtr mem(BIO_new(BIO_s_mem()));
  if (!mem || X509_NAME_print_ex(mem.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
    return {};
  }
  char* bytes = nullptr;
  const long length = BIO_get_mem_data(mem.get(), &bytes);
  return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

QString KeyFingerprint(const X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_pubkey_digest(cert, EVP_sha256(), md, &length) != 1) {
    return {};
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(length)).toHex());
}

// The signer certificate must be meant for signing code: the extended key
// usage extension must be present and name code signing. OpenSSL treats a
// certificate without the extension as good for every use; that is not enough
// here. A key usage extension, when present, must allow digital signatures.
// A CA certificate is never a signer: its key issues certificates, and a file
// signed with it would make every certificate below it a publisher's peer.
QString CheckSignerUsage(X509* signer) {
  const std::uint32_t flags = X509_get_extension_flags(signer);
  if ((flags & EXFLAG_INVALID) != 0) {
    return QStringLiteral("the signer certificate has invalid extensions");
  }
  if (X509_check_ca(signer) != 0) {
    return QStringLiteral("the signer certificate is a CA certificate");
  }
  if ((flags & EXFLAG_XKUSAGE) == 0) {
    return QStringLiteral("the signer certificate has no extended key usage");
  }
  if ((X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0) {
    return QStringLiteral("the signer certificate is not for code signing");
  }
  if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) == 0) {
    return QStringLiteral("the signer certificate's key usage does not allow signing");
  }
  return {};
}

// At least 2048-bit RSA or 256-bit EC (Ed25519 and Ed448 are stronger than
// that); every other kind of key, DSA among them, is refused.
QString CheckKeyStrength(X509* cert, const QString& who) {
  EVP_PKEY* key = X509_get0_pubkey(cert);
  if (key == nullptr) {
    return QStringLiteral("%1 has no usable public key").arg(who);
  }
  const int bits = EVP_PKEY_get_bits(key);
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
      return bits >= 2048 ? QString() : QStringLiteral("%1 has a %2-bit RSA key, below 2048 bits").arg(who).arg(bits);
    case EVP_PKEY_EC:
      return bits >= 256 ? QString() : QStringLiteral("%1 has a %2-bit EC key, below 256 bits").arg(who).arg(bits);
    case EVP_PKEY_ED25519:
    case EVP_PKEY_ED448:
      return {};
    default:
      return QStringLiteral("%1 has a key of a kind not accepted").arg(who);
  }
}

// Every certificate of the verified chain, signer first and trust anchor
// last, must be fit for code: strong keys throughout, certificates signed
// with SHA-256 or better, and the code-signing purpose along the whole
// chain. OpenSSL checks neither of the first two unless a security level is
// set, and it has no code-signing purpose of its own (before 3.4), so with
// the purpose check off an intermediate limited to TLS servers could issue
// publishers. A CA that names extended key usages must name code signing or
// anyExtendedKeyUsage; a CA without the extension is not limited.
QString CheckChain(STACK_OF(X509) * chain) {
  const int count = sk_X509_num(chain);
  for (int i = 0; i < count; ++i) {
    X509* cert = sk_X509_value(chain, i);
    const QString who = i == 0 ? QStringLiteral("the signer certificate")
                               : QStringLiteral("the CA certificate %1").arg(NameText(X509_get_subject_name(cert)));
    if (const QString weak = CheckKeyStrength(cert, who); !weak.isEmpty()) {
      return weak;
    }
    // The trust anchor's self-signature proves nothing (it is trusted for
    // being in the store), so its digest is not judged.
    if (i < count - 1) {
      int securityBits = 0;
      if (X509_get_signature_info(cert, nullptr, nullptr, &securityBits, nullptr) != 1 || securityBits < 128) {
        return QStringLiteral("%1 is signed with a digest weaker than SHA-256").arg(who);
      }
    }
    if (i > 0 && (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) != 0 &&
        (X509_get_extended_key_usage(cert) & (XKU_CODE_SIGN | XKU_ANYEKU)) == 0) {
      return QStringLiteral("%1 may not issue code-signing certificates (its extended key usage excludes code signing)")
          .arg(who);
    }
  }
  return {};
}

bool StrongDigest(CMS_SignerInfo* info) {
  X509_ALGOR* digest = nullptr;
  CMS_SignerInfo_get0_algs(info, nullptr, nullptr, &digest, nullptr);
  if (digest == nullptr) {
    return false;
  }
  const ASN1_OBJECT* object = nullptr;
  X509_ALGOR_get0(&object, nullptr, nullptr, digest);
  const int nid = OBJ_obj2nid(object);
  return nid == NID_sha256 || nid == NID_sha384 || nid == NID_sha512;
}

CodeSignatureResult Fail(QString why) {
  CodeSignatureResult result;
  result.failure = std::move(why);
  ERR_clear_error();
  return result;
}

}  // namespace

CodeSignatureResult VerifyCodeSignature(const QString& path, const CodeSignatureTrust& trust) {
  ERR_clear_error();
  // Every read below goes through this one descriptor, so the bytes checked
  // are those of one file even if the name is replaced meanwhile.
  const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return Fail(QStringLiteral("cannot open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Fail(QStringLiteral("not a regular file"));
  }
  const off_t size = st.st_size;
  char trailer[kCodeSignatureTrailerSize];
  if (size < kCodeSignatureTrailerSize ||
      !ReadAt(fd.get(), size - kCodeSignatureTrailerSize, trailer, sizeof(trailer))) {
    return Fail(QStringLiteral("the file carries no signature"));
  }
  const std::optional<std::uint64_t> blockLength = ParseCodeSignatureTrailer(trailer);
  if (!blockLength) {
    return Fail(QStringLiteral("the file carries no signature"));
  }
  if (*blockLength == 0) {
    return Fail(QStringLiteral("the signature block is empty"));
  }
  if (*blockLength > static_cast<std::uint64_t>(size - kCodeSignatureTrailerSize)) {
    return Fail(QStringLiteral("the signature block is longer than the file"));
  }
  if (*blockLength > kMaxSignatureBlock) {
    return Fail(QStringLiteral("the signature block is too large"));
  }
  const off_t contentLength = size - kCodeSignatureTrailerSize - static_cast<off_t>(*blockLength);

  std::vector<unsigned char> block(static_cast<std::size_t>(*blockLength));
  if (!ReadAt(fd.get(), contentLength, reinterpret_cast<char*>(block.data()), block.size())) {
    return Fail(QStringLiteral("the signature block cannot be read"));
  }
  const unsigned char* parse = block.data();
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &parse, static_cast<long>(block.size())));
  if (!cms || parse != block.data() + block.size()) {
    return Fail(QStringLiteral("the signature block is not a well-formed signature"));
  }
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      OBJ_obj2nid(CMS_get0_eContentType(cms.get())) != NID_pkcs7_data) {
    return Fail(QStringLiteral("the signature block is not signed data"));
  }
  // The signature must cover the file's bytes, not carry content of its own.
  if (CMS_is_detached(cms.get()) != 1) {
    return Fail(QStringLiteral("the signature block carries content of its own"));
  }
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  const int signerCount = infos != nullptr ? sk_CMS_SignerInfo_num(infos) : 0;
  if (signerCount <= 0) {
    return Fail(QStringLiteral("the signature names no signer"));
  }
  // One file, one publisher: with several signers there is no single identity
  // to compare, so such a file is refused.
  if (signerCount > 1) {
    return Fail(QStringLiteral("the signature names more than one signer"));
  }
  CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, 0);
  if (!StrongDigest(info)) {
    return Fail(QStringLiteral("the signature uses a digest weaker than SHA-256"));
  }
  if (CMS_set1_signers_certs(cms.get(), nullptr, 0) < 0) {
    return Fail(QStringLiteral("the signer certificate is missing: %1").arg(TakeOpenSslErrors()));
  }
  X509* signer = nullptr;
  CMS_SignerInfo_get0_algs(info, nullptr, &signer, nullptr, nullptr);
  if (signer == nullptr) {
    return Fail(QStringLiteral("the signer certificate is missing"));
  }
  if (const QString usage = CheckSignerUsage(signer); !usage.isEmpty()) {
    return Fail(usage);
  }

  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) {
    return Fail(QStringLiteral("out of memory"));
  }
  if (trust.useSystemStore && X509_STORE_set_default_paths(store.get()) != 1) {
    return Fail(QStringLiteral("the system trust store cannot be loaded: %1").arg(TakeOpenSslErrors()));
  }
  for (const QString& caFile : trust.caFiles) {
    if (X509_STORE_load_file(store.get(), QFile::encodeName(caFile).constData()) != 1) {
      return Fail(QStringLiteral("the trusted CA file %1 cannot be loaded: %2").arg(caFile, TakeOpenSslErrors()));
    }
  }
  // The code-signing purpose is checked on the chain below; OpenSSL's own
  // purposes know only S/MIME and TLS, so its purpose check is switched off.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);

  // The chain is built and checked here rather than inside CMS_verify, so
  // that the chain OpenSSL accepted is the one whose certificates are judged.
  // It is checked before the content, so a refused signer costs no read of
  // the file.
  std::unique_ptr<STACK_OF(X509), CertsFree> carried(CMS_get1_certs(cms.get()));
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> chainCtx(X509_STORE_CTX_new());
  if (!chainCtx || X509_STORE_CTX_init(chainCtx.get(), store.get(), signer, carried.get()) != 1) {
    return Fail(QStringLiteral("out of memory"));
  }
  if (X509_verify_cert(chainCtx.get()) != 1) {
    return Fail(QStringLiteral("the certificate chain does not verify: %1")
                    .arg(QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(chainCtx.get())))));
  }
  if (const QString chain = CheckChain(X509_STORE_CTX_get0_chain(chainCtx.get())); !chain.isEmpty()) {
    return Fail(chain);
  }

  FileRange range{fd.get(), 0, contentLength};
  BioPtr content(BIO_new(FileRangeMethod()));
  if (!content) {
    return Fail(QStringLiteral("out of memory"));
  }
  BIO_set_data(content.get(), &range);
  BIO_set_init(content.get(), 1);
  if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    return Fail(QStringLiteral("the signature does not verify: %1").arg(TakeOpenSslErrors()));
  }
  if (range.pos != contentLength) {
    return Fail(QStringLiteral("the file could not be read to its end"));
  }

  CodeSignatureResult result;
  result.ok = true;
  result.signer.subject = NameText(X509_get_subject_name(signer));
  result.signer.issuer = NameText(X509_get_issuer_name(signer));
  result.signer.keyFingerprint = KeyFingerprint(signer);
  ERR_clear_error();
  return result;
}

bool SamePublisher(const SignerIdentity& a, const SignerIdentity& b) {
  if (a.subject.isEmpty() || a.issuer.isEmpty()) {
    return false;
  }
  return a.subject == b.subject && a.issuer == b.issuer;
}

PublisherMatch VerifyWithPublisherOf(const QString& path, const QString& reference, const CodeSignatureTrust& trust) {
  PublisherMatch match;
  match.file = VerifyCodeSignature(path, trust);
  if (match.file.ok) {
    match.reference = VerifyCodeSignature(reference, trust);
    match.samePublisher = match.reference.ok && SamePublisher(match.file.signer, match.reference.signer);
  }
  return match;
}

}  // namespace ridor
