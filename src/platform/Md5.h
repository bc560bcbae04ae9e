#pragma once

#include <QByteArray>

namespace ridor {

// The 16-byte MD5 digest of bytes; empty when the digest cannot be computed.
// Any thread.
QByteArray Md5Digest(const QByteArray& bytes);

}  // namespace ridor
