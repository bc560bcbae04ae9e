// sign-file: appends a code signature block to files, or verifies one.
//
//   sign-file --cert CERT.pem --key KEY.pem [--chain CHAIN.pem]... FILE...
//   sign-file --verify [--ca CA.pem]... [--no-system-store] FILE...
//   sign-file --strip FILE...
//
// Exit status 0 when every file was signed or verified, 1 otherwise, 2 on a
// usage error.
#include "platform/CodeSignature.h"
#include "shell/DefaultCodeSignatureTrust.h"
#include "sign-file/FileSigner.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// Prints the three accepted forms to stderr and returns 2, which main passes straight through as
// the usage-error exit status.
int Usage() {
  std::fputs(
      "usage: sign-file --cert CERT.pem --key KEY.pem [--chain CHAIN.pem]... FILE...\n"
      "       sign-file --verify [--ca CA.pem]... [--no-system-store] FILE...\n"
      "       sign-file --strip FILE...\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ridor::SigningKey key;
  // Verification starts from what the program itself trusts.
  ridor::CodeSignatureTrust trust = ridor::DefaultCodeSignatureTrust();
  bool verify = false;
  bool strip = false;
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    // Options that take a value need a following argument; a trailing "--cert" with nothing after
    // it fails this test, falls to the "--" branch below and becomes a usage error instead of
    // reading past argv.
    const bool hasValue = i + 1 < argc;
    if (arg == QLatin1String("--verify")) {
      verify = true;
    } else if (arg == QLatin1String("--strip")) {
      strip = true;
    } else if (arg == QLatin1String("--no-system-store")) {
      // Only verification reads trust, so this flag and --ca have no effect when signing or
      // stripping.
      trust.useSystemStore = false;
    } else if (arg == QLatin1String("--cert") && hasValue) {
      key.certFile = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == QLatin1String("--key") && hasValue) {
      key.keyFile = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == QLatin1String("--chain") && hasValue) {
      key.chainFiles << QString::fromLocal8Bit(argv[++i]);
    } else if (arg == QLatin1String("--ca") && hasValue) {
      trust.caFiles << QString::fromLocal8Bit(argv[++i]);
    } else if (arg.startsWith(QLatin1String("--"))) {
      return Usage();
    } else {
      files << arg;
    }
  }
  // Signing is the mode when neither --verify nor --strip is given; the chain is optional but cert
  // and key are not.
  const bool sign = !verify && !strip;
  // For example "--verify --strip a.bin" or "--cert c.pem a.bin" without --key exits 2 here
  // without opening any file.
  if (files.isEmpty() || (verify && strip) || (sign && (key.certFile.isEmpty() || key.keyFile.isEmpty()))) {
    return Usage();
  }
  int status = 0;
  // Files are handled one by one; a failure sets status to 1 but the loop goes on, so one bad file
  // does not stop the rest.
  for (const QString& file : files) {
    if (verify) {
      const ridor::CodeSignatureResult result = ridor::VerifyCodeSignature(file, trust);
      if (result.ok) {
        std::printf("%s: verified, signed by %s\n", qPrintable(file), qPrintable(result.signer.subject));
      } else {
        std::printf("%s: does not verify: %s\n", qPrintable(file), qPrintable(result.failure));
        status = 1;
      }
    } else if (strip) {
      QString error;
      if (ridor::StripSignatureBlock(file, &error)) {
        std::printf("%s: signature removed\n", qPrintable(file));
      } else {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
        status = 1;
      }
    } else {
      QString error;
      if (ridor::SignFile(file, key, &error)) {
        std::printf("%s: signed\n", qPrintable(file));
      } else {
        std::fprintf(stderr, "%s: not signed: %s\n", qPrintable(file), qPrintable(error));
        status = 1;
      }
    }
  }
  // Stays 0 only if every file succeeded.
  return status;
}
