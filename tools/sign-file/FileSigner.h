#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace ridor {

// One signer: its certificate, its private key and the intermediate CA
// certificates that lead from it towards the root, all PEM files. The
// intermediates travel inside the signature so that a verifier needs only the
// root.
struct SigningKey {
  QString certFile;
  QString keyFile;
  QStringList chainFiles;
};

// A detached CMS signature (DER) over every byte of the file at path, made
// with the given digest ("sha256" unless a test wants another). The list
// normally holds one signer; any count is accepted so that tests can make
// blocks with none or several. The file is read in pieces. On failure returns
// an empty array and sets error.
QByteArray MakeDetachedSignature(const QString& path, const std::vector<SigningKey>& signers, QString* error,
                                 const char* digest = "sha256");

// Appends a signature block (DER, then the trailer) to the file.
bool AppendSignatureBlock(const QString& path, const QByteArray& der, QString* error);

// Signs the file in place: its bytes stay as they are and the block is
// appended. A file that already ends with a signature block is refused, so a
// file is never signed over its own signature by mistake.
bool SignFile(const QString& path, const SigningKey& key, QString* error);

// Removes the signature block from the end of the file, leaving its own bytes
// (to sign it again, with a renewed certificate for instance). A file without
// a block is refused.
bool StripSignatureBlock(const QString& path, QString* error);

}  // namespace ridor
