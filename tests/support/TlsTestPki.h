#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ridor::test {

// Certificates made for one test run: a test CA that the client is told to
// trust, a server certificate it signed for the given host names, and a
// second server certificate for the same names from a CA nobody trusts. All
// keys are P-256; the PEM files live in a temporary folder removed with the
// object.
class TlsTestPki {
 public:
  explicit TlsTestPki(const QStringList& hostNames);
  TlsTestPki(const TlsTestPki&) = delete;
  TlsTestPki& operator=(const TlsTestPki&) = delete;

  [[nodiscard]] bool IsValid() const { return m_valid; }
  [[nodiscard]] QString TrustedCaFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
  [[nodiscard]] QString ServerCertFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
  [[nodiscard]] QString ServerKeyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }
  [[nodiscard]] QString ForeignCertFile() const { return m_dir.filePath(QStringLiteral("foreign.pem")); }
  [[nodiscard]] QString ForeignKeyFile() const { return m_dir.filePath(QStringLiteral("foreign.key")); }

 private:
  QTemporaryDir m_dir;
  bool m_valid = false;
};

}  // namespace ridor::test
