#pragma once

#include "platform/DebugOutput.h"
#include "sign-file/FileSigner.h"
#include "support/FileShelf.h"
#include "support/PublisherKeys.h"
#include "support/TestPki.h"
#include "support/VendorStandIn.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace ridor::test {

// What a self-update test runs in: a private temporary folder set as TMPDIR
// (the program's working folder is created below it), the vendor's stand-in
// serving catalogues and the files of a FileShelf, and the debugger output
// kept quiet. Restores TMPDIR and the debugger output when it goes.
class SelfUpdateWorld {
 public:
  SelfUpdateWorld() {
    if (m_temp.isValid()) {
      ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    }
    SetDebugOutputSink([](const QString&) {});
    m_shelf.Serve(m_vendor);
    m_started = m_vendor.Start();
  }
  ~SelfUpdateWorld() {
    SetDebugOutputSink({});
    ::unsetenv("TMPDIR");
  }
  SelfUpdateWorld(const SelfUpdateWorld&) = delete;
  SelfUpdateWorld& operator=(const SelfUpdateWorld&) = delete;

  [[nodiscard]] bool Ok() const { return m_temp.isValid() && m_started; }

  VendorStandIn& Vendor() { return m_vendor; }
  FileShelf& Shelf() { return m_shelf; }

  // A path in the temporary folder, and one in the program's working folder.
  [[nodiscard]] QString Path(const QString& name) const { return m_temp.filePath(name); }
  [[nodiscard]] QString WorkingFile(const QString& name) const {
    return m_temp.filePath(QStringLiteral("RidorirOzoraz/") + name);
  }

  // A catalogue with this "installer" array, and serving it for a model.
  static QByteArray CatalogueOffering(const QByteArray& installers) {
    return R"({"status":"Success","result":{"Driver":[],"Software":[]},"installer":)" + installers + "}";
  }
  void Offer(const QString& model, const QByteArray& installers) {
    m_vendor.SetCatalogue(model, CatalogueOffering(installers));
  }

  // Writes a small shell program named name into the temporary folder, signed
  // with key when it has a certificate; returns its bytes (empty on failure).
  QByteArray WriteProgram(const QString& name, const SigningKey& key, const QByteArray& text) {
    const QString path = Path(name);
    {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
      }
      file.write("#!/bin/sh\n# " + text + "\nexit 0\n");
    }
    QString error;
    if (!key.certFile.isEmpty() && !SignFile(path, key, &error)) {
      return {};
    }
    return Read(path);
  }

  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QTemporaryDir m_temp;
  VendorStandIn m_vendor;
  FileShelf m_shelf;
  bool m_started = false;
};

}  // namespace ridor::test
