#pragma once

#include "sign-file/FileSigner.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ridor::test {

// Certificates made for one test run: a test CA that the client is told to
// trust, a server certificate it signed for the given host names, and a
// second server certificate for the same names from a CA nobody trusts. All
// keys are P-256; the PEM files live in a temporary folder removed with the
// object. Made with TestPki, like the code-signing certificates.
class TlsTestPki {
 public:
  explicit TlsTestPki(const QStringList& hostNames);
  TlsTestPki(const TlsTestPki&) = delete;
  TlsTestPki& operator=(const TlsTestPki&) = delete;

  [[nodiscard]] bool IsValid() const { return m_valid; }
  [[nodiscard]] QString TrustedCaFile() const { return m_caFile; }
  [[nodiscard]] QString ServerCertFile() const { return m_server.certFile; }
  [[nodiscard]] QString ServerKeyFile() const { return m_server.keyFile; }
  [[nodiscard]] QString ForeignCertFile() const { return m_foreign.certFile; }
  [[nodiscard]] QString ForeignKeyFile() const { return m_foreign.keyFile; }

 private:
  QTemporaryDir m_dir;
  QString m_caFile;
  SigningKey m_server;
  SigningKey m_foreign;
  bool m_valid = false;
};

}  // namespace ridor::test
