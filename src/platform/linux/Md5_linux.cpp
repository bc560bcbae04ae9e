/*
 * Computes the MD5 digest of a byte array through OpenSSL's EVP interface, or returns an empty
 * array when any step fails.
 */
#include "platform/Md5.h"

#include <openssl/evp.h>

#include <memory>

namespace ridor {

QByteArray Md5Digest(const QByteArray& bytes) {
  // The context is freed on every return.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context) {
    return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.constData(), static_cast<std::size_t>(bytes.size())) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return {};
  }
  // length is what EVP_DigestFinal_ex wrote, 16 for MD5, not the buffer's EVP_MAX_MD_SIZE.
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

}  // namespace ridor
