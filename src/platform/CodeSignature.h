#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ridor {

// The roots a code signature may lead to.
struct CodeSignatureTrust {
  // The operating system's trust store (OpenSSL's default certificate paths).
  bool useSystemStore = true;
  // PEM files of further trusted CAs. A file that cannot be read makes every
  // verification fail rather than silently trusting less than configured.
  QStringList caFiles;
};

// Who signed a file: enough to tell whether two files come from the same
// publisher.
struct SignerIdentity {
  QString subject;         // the signer certificate's subject, one line (RFC 2253)
  QString issuer;          // its issuer's subject, same form
  QString keyFingerprint;  // SHA-256 of the signer's public key (DER SubjectPublicKeyInfo), hex
};

struct CodeSignatureResult {
  bool ok = false;
  SignerIdentity signer;  // set only when ok
  QString failure;        // why the file does not verify, for the log; empty when ok
};

// Verifies the signature block appended to the file at path (see
// platform/CodeSignatureTrailer.h). The file verifies only when it carries
// exactly one well-formed detached signature by exactly one signer whose digest
// (SHA-256 or better) covers every byte before the block, whose certificate is
// valid now, is not a CA, carries the code-signing extended key usage and
// chains to a root of trust through CAs that do not exclude code signing, with
// keys of at least 2048-bit RSA or 256-bit EC and certificates signed with
// SHA-256 or better throughout. Anything else, including any read or parse
// error, is "does not verify". The file is read in pieces, never whole. The
// caller says what it trusts (the program's own trust is
// shell/DefaultCodeSignatureTrust.h). Callable from any thread.
CodeSignatureResult VerifyCodeSignature(const QString& path, const CodeSignatureTrust& trust);

// True when both identities name the same publisher: the same certificate
// subject issued by the same CA. The key may differ, so a publisher that
// renews its certificate with a new key stays the same publisher. Empty
// identities (from files that did not verify) are nobody's publisher.
bool SamePublisher(const SignerIdentity& a, const SignerIdentity& b);

// A file checked against the publisher of a reference file (the running
// program): the file must verify, the reference must verify, and both must
// carry one publisher (SamePublisher). The reference is checked only when the
// file verifies. Callers log the step that failed in their own words. Any
// thread.
struct PublisherMatch {
  CodeSignatureResult file;
  CodeSignatureResult reference;
  bool samePublisher = false;
};
PublisherMatch VerifyWithPublisherOf(const QString& path, const QString& reference, const CodeSignatureTrust& trust);

}  // namespace ridor
