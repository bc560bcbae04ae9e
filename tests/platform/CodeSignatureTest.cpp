/*
 * Tests appended code signatures: a file's own bytes are followed by a detached CMS block and a
 * fixed-size trailer that announces the block's length and ends with kCodeSignatureMagic, and
 * VerifyCodeSignature checks all of it against a CodeSignatureTrust. One TestPki, built in
 * SetUpTestSuite, serves every test, while each test writes its files into its own temporary
 * directory through m_dir. The failure table builds one doubtful file per case at a shared path
 * and expects a failure text holding the case's reason and no signer. Other tests check that
 * signed scripts and ELF programs still run, that large files and concurrent checks verify, how
 * SamePublisher matches signers, and that the sign-file tool signs, verifies and strips.
 */
#include "platform/CodeSignature.h"
#include "platform/CodeSignatureTrailer.h"
#include "sign-file/FileSigner.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ridor {
namespace {

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_* inside a void helper returns only from the helper, so the calling test goes on after a
// failed write.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The announced length need not match any real block, which lets cases lie about the block's size.
QByteArray Trailer(std::uint64_t length) {
  char trailer[kCodeSignatureTrailerSize];
  MakeCodeSignatureTrailer(length, trailer);
  return QByteArray(trailer, sizeof(trailer));
}

// One PKI for the whole suite: making keys is the slow part.
// Helpers are public: the failure table's builders use them.
class CodeSignatureTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // The PKI's files live in s_dir, so the directory is made first and must outlive s_pki.
    s_dir = std::make_unique<QTemporaryDir>();
    s_pki = std::make_unique<TestPki>(s_dir->filePath("pki"));
    ASSERT_TRUE(s_pki->Ok());
    // The default publisher leaf; an empty certFile is how a failed Leaf call shows.
    s_publisher = s_pki->Leaf("publisher");
    ASSERT_FALSE(s_publisher.certFile.isEmpty());
  }
  static void TearDownTestSuite() {
    // Resets in reverse order of creation so the PKI object goes before the directory holding its
    // files.
    s_pki.reset();
    s_dir.reset();
  }

  // Makes an intermediate CA below the trusted root once; returns its name
  // for LeafOptions::intermediate.
  static QString MakeIntermediate(const QString& name, const TestPki::CaOptions& options) {
    // EXPECT rather than ASSERT: a failure is logged with the name, and the name is still
    // returned, so the case that uses it fails later at verification.
    EXPECT_TRUE(s_pki->Intermediate(name, options)) << name.toStdString();
    return name;
  }

  static SigningKey MakeLeaf(const QString& name, TestPki::LeafOptions options = {}) {
    // An empty certFile marks a leaf that could not be made.
    SigningKey key = s_pki->Leaf(name, options);
    EXPECT_FALSE(key.certFile.isEmpty()) << name.toStdString();
    return key;
  }

  // Paths in the per-test directory, so tests reusing a name such as "setup.sh" never collide.
  QString Path(const QString& name) const { return m_dir.filePath(name); }

  // Writes content to a new file and signs it in place.
  QString Signed(const QString& name, const QByteArray& content, const SigningKey& key = s_publisher) {
    const QString path = Path(name);
    WriteAll(path, content);
    QString error;
    // The path is returned even when signing failed; the caller's later verification then fails
    // too.
    EXPECT_TRUE(SignFile(path, key, &error)) << error.toStdString();
    return path;
  }

  // Shared by all tests of the suite and by the failure-table builders outside the class, hence
  // public.
  static inline std::unique_ptr<QTemporaryDir> s_dir;
  static inline std::unique_ptr<TestPki> s_pki;
  static inline SigningKey s_publisher;

 protected:
  // Made fresh for each test and removed with the fixture.
  QTemporaryDir m_dir;
};

// A real shell script, so the signed copy can be run; it prints its first argument.
const QByteArray kContent = "#!/bin/sh\necho signed script ran \"$1\"\nexit 0\n";

TEST_F(CodeSignatureTest, ValidSignatureVerifiesAndNamesTheSigner) {
  const QString path = Signed("setup.sh", kContent);
  const QByteArray bytes = ReadAll(path);
  // The file's own bytes come first, untouched.
  EXPECT_EQ(bytes.left(kContent.size()), kContent);
  // The file has to end in the magic, so a signature block is located from the end of the file.
  EXPECT_TRUE(bytes.endsWith(QByteArray(kCodeSignatureMagic, sizeof(kCodeSignatureMagic))));

  const CodeSignatureResult result = VerifyCodeSignature(path, s_pki->Trust());
  ASSERT_TRUE(result.ok) << result.failure.toStdString();
  EXPECT_TRUE(result.failure.isEmpty());
  EXPECT_EQ(result.signer.subject, TestPki::DefaultSubject());
  EXPECT_EQ(result.signer.issuer, "CN=Durorir Test Code Signing CA,O=Durorir Test PKI");
  // The fingerprint is checked only for its length of 64 characters, not its value.
  EXPECT_EQ(result.signer.keyFingerprint.size(), 64);
}

TEST_F(CodeSignatureTest, OtherValidShapesVerify) {
  // An empty file, a leaf issued straight by the root, and the machine's
  // store in addition to the test root.
  const QString empty = Signed("empty", QByteArray());
  EXPECT_TRUE(VerifyCodeSignature(empty, s_pki->Trust()).ok);

  TestPki::LeafOptions byRoot;
  byRoot.issuer = TestPki::Issuer::Root;
  const QString direct = Signed("direct", kContent, MakeLeaf("by-root", byRoot));
  const CodeSignatureResult result = VerifyCodeSignature(direct, s_pki->Trust());
  EXPECT_TRUE(result.ok) << result.failure.toStdString();
  EXPECT_EQ(result.signer.issuer, "CN=Durorir Test Root CA,O=Durorir Test PKI");

  // Adding the machine's store must not stop the test root from being used.
  CodeSignatureTrust withSystem = s_pki->Trust();
  withSystem.useSystemStore = true;
  EXPECT_TRUE(VerifyCodeSignature(direct, withSystem).ok);

  // Strong chains of other shapes: intermediates that name code signing or
  // any usage, and RSA keys of 2048 bits.
  struct Shape {
    const char* name;
    TestPki::CaOptions intermediate;
    int leafRsaBits;
  };
  // The RSA-2048 intermediate has no extended key usage (Usage::None); the failure table's
  // RSA-1024 intermediate differs from it only in key size.
  const std::vector<Shape> shapes = {
      {"code-signing intermediate", {TestPki::Usage::CodeSigning, 0}, 0},
      {"any-usage intermediate", {TestPki::Usage::Any, 0}, 0},
      {"RSA-2048 intermediate and signer", {TestPki::Usage::None, 2048}, 2048},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TestPki::LeafOptions options;
    // The intermediate is named after the shape, so its issuer name below is CN=<shape name>.
    options.intermediate = MakeIntermediate(QString::fromLatin1(shape.name), shape.intermediate);
    options.rsaBits = shape.leafRsaBits;
    // Every shape reuses the file name "shape"; WriteAll truncates, so each pass signs a fresh
    // copy.
    const QString file = Signed("shape", kContent, MakeLeaf(QStringLiteral("leaf of ") + shape.name, options));
    const CodeSignatureResult shaped = VerifyCodeSignature(file, s_pki->Trust());
    EXPECT_TRUE(shaped.ok) << shaped.failure.toStdString();
    EXPECT_EQ(shaped.signer.issuer, QStringLiteral("CN=%1,O=Durorir Test PKI").arg(shape.name));
  }
}

// One row of the failure table: a builder that writes the file at the given path, and a piece of
// text that the failure message must contain.
struct FailureCase {
  const char* name;
  // Builds the file to check at path.
  std::function<void(CodeSignatureTest& t, const QString& path)> build;
  const char* reason;  // part of the failure text
};

// Writes content, block and trailer with any announced length. Example: block "xyz" announced as
// kContent.size() + 4 claims one byte more than the kContent.size() + 3 bytes in front of the
// trailer.
void WithBlock(const QString& path, const QByteArray& block, std::uint64_t announced) {
  WriteAll(path, kContent + block + Trailer(announced));
}

void SignedBy(CodeSignatureTest& t, const QString& path, const SigningKey& key) {
  // Signs a separate "source" file and copies its bytes, so the checked path always gets a full,
  // freshly signed file.
  const QByteArray bytes = ReadAll(t.Signed("source", kContent, key));
  WriteAll(path, bytes);
}

void SignedThen(CodeSignatureTest& t, const QString& path, const std::function<void(QByteArray&)>& change) {
  // Lets a case damage an otherwise valid signed file before it is written to the path.
  QByteArray bytes = ReadAll(t.Signed("source", kContent, CodeSignatureTest::s_publisher));
  change(bytes);
  WriteAll(path, bytes);
}

QByteArray BlockOf(const QString& contentPath, const std::vector<SigningKey>& signers, const char* digest = "sha256") {
  QString error;
  // An empty signer list gives a block with no signer at all; digest picks the message digest used
  // by that block.
  const QByteArray der = MakeDetachedSignature(contentPath, signers, &error, digest);
  EXPECT_FALSE(der.isEmpty()) << error.toStdString();
  return der;
}

TEST_F(CodeSignatureTest, EveryDoubtfulFileFails) {
  using T = TestPki;
  const std::vector<FailureCase> cases = {
      {"unsigned", [](auto&, const QString& p) { WriteAll(p, kContent); }, "no signature"},
      {"shorter than a trailer", [](auto&, const QString& p) { WriteAll(p, "#!"); }, "no signature"},
      {"block of length 0", [](auto&, const QString& p) { WithBlock(p, {}, 0); }, "empty"},
      {"block longer than the file",
       [](auto&, const QString& p) { WithBlock(p, "xyz", static_cast<std::uint64_t>(kContent.size()) + 4); },
       "longer than the file"},
      {"block length beyond 64-bit file offsets", [](auto&, const QString& p) { WithBlock(p, "xyz", ~0ULL); },
       "longer than the file"},
      {"block is not CMS", [](auto&, const QString& p) { WithBlock(p, QByteArray(100, 'z'), 100); },
       "not a well-formed"},
      {"garbage after the trailer",
       [](auto& t, const QString& p) { SignedThen(t, p, [](QByteArray& b) { b += "\n"; }); }, "no signature"},
      {"last byte cut off", [](auto& t, const QString& p) { SignedThen(t, p, [](QByteArray& b) { b.chop(1); }); },
       "no signature"},
      {"cut in half",
       [](auto& t, const QString& p) { SignedThen(t, p, [](QByteArray& b) { b.truncate(b.size() / 2); }); },
       "no signature"},
      {"first byte altered", [](auto& t, const QString& p) { SignedThen(t, p, [](QByteArray& b) { b[0] = '#' + 1; }); },
       "does not verify"},
      {"last content byte altered",
       [](auto& t, const QString& p) { SignedThen(t, p, [](QByteArray& b) { b[kContent.size() - 1] = 'X'; }); },
       "does not verify"},
      {"content byte removed",
       [](auto& t, const QString& p) { SignedThen(t, p, [](QByteArray& b) { b.remove(3, 1); }); }, "does not verify"},
      {"signature value altered",
       [](auto& t, const QString& p) {
         // The byte just before the trailer is the block's last byte, which this case treats as
         // part of the signature value; flipping one bit must break it.
         SignedThen(t, p, [](QByteArray& b) { b[b.size() - kCodeSignatureTrailerSize - 1] ^= 0x01; });
       },
       "does not verify"},
      {"no signer",
       [](auto& t, const QString& p) {
         // The content is signed from a separate plain file, so the block is detached and appended
         // by WithBlock.
         WriteAll(t.Path("plain"), kContent);
         const QByteArray der = BlockOf(t.Path("plain"), {});
         WithBlock(p, der, static_cast<std::uint64_t>(der.size()));
       },
       "no signer"},
      {"two signers",
       [](auto& t, const QString& p) {
         WriteAll(t.Path("plain"), kContent);
         // A second, freshly made leaf joins the publisher in one block.
         const QByteArray der = BlockOf(t.Path("plain"), {t.s_publisher, t.MakeLeaf("second")});
         WithBlock(p, der, static_cast<std::uint64_t>(der.size()));
       },
       "more than one signer"},
      {"SHA-1 digest",
       [](auto& t, const QString& p) {
         WriteAll(t.Path("plain"), kContent);
         // Only the message digest drops to SHA-1; the signer's certificate stays strong.
         const QByteArray der = BlockOf(t.Path("plain"), {t.s_publisher}, "sha1");
         WithBlock(p, der, static_cast<std::uint64_t>(der.size()));
       },
       "weaker than SHA-256"},
      {"signature carries its own content",
       [](auto& t, const QString& p) {
         WriteAll(t.Path("plain"), kContent);
         QProcess openssl;
         // -nodetach embeds the content inside the CMS block, which must be refused even though
         // the embedded content matches the file.
         openssl.start("openssl", {"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md", "sha256", "-in",
                                   t.Path("plain"), "-signer", t.s_publisher.certFile, "-inkey", t.s_publisher.keyFile,
                                   "-certfile", t.s_publisher.chainFiles.value(0), "-out", t.Path("attached.der")});
         // Waits up to 60 seconds; an ASSERT here ends only this builder, not the test.
         ASSERT_TRUE(openssl.waitForFinished(60000));
         ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
         const QByteArray der = ReadAll(t.Path("attached.der"));
         WithBlock(p, der, static_cast<std::uint64_t>(der.size()));
       },
       "content of its own"},
      {"unknown CA",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         // The leaf chains to a root that is not in s_pki->Trust().
         o.issuer = T::Issuer::UnknownRoot;
         SignedBy(t, p, t.MakeLeaf("unknown-ca", o));
       },
       "unable to get local issuer certificate"},
      {"intermediate left out",
       [](auto& t, const QString& p) {
         SigningKey key = t.s_publisher;
         // With no chain files the intermediate is left out of the block, and the trust holds only
         // the root, so no chain can be built.
         key.chainFiles.clear();
         SignedBy(t, p, key);
       },
       "unable to get local issuer certificate"},
      {"expired certificate",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         // Validity given as day offsets: from 30 days back to one day back, so the certificate
         // has already expired.
         o.validFromDays = -30;
         o.validToDays = -1;
         SignedBy(t, p, t.MakeLeaf("expired", o));
       },
       "expired"},
      {"certificate not yet valid",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         // Validity starts two days ahead, so the certificate is not valid yet.
         o.validFromDays = 2;
         o.validToDays = 30;
         SignedBy(t, p, t.MakeLeaf("future", o));
       },
       "not yet valid"},
      {"no extended key usage",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         // A leaf without any extended key usage is refused, unlike an intermediate without one.
         o.usage = T::Usage::None;
         SignedBy(t, p, t.MakeLeaf("no-eku", o));
       },
       "no extended key usage"},
      {"server authentication only",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         o.usage = T::Usage::ServerAuth;
         SignedBy(t, p, t.MakeLeaf("server-auth", o));
       },
       "not for code signing"},
      // Weak chains: each would sign code for anyone who holds a key that
      // was never meant for it.
      {"issued by an intermediate for TLS servers only",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         // The intermediate is limited to TLS server authentication, so its leaf must be refused
         // even though the leaf itself is marked for code signing.
         o.intermediate = t.MakeIntermediate("TLS Server CA", {T::Usage::ServerAuth});
         SignedBy(t, p, t.MakeLeaf("under-tls-ca", o));
       },
       "CN=TLS Server CA,O=Durorir Test PKI may not issue code-signing certificates"},
      {"RSA-1024 signer",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         o.rsaBits = 1024;
         SignedBy(t, p, t.MakeLeaf("rsa-1024", o));
       },
       "the signer certificate has a 1024-bit RSA key"},
      {"RSA-1024 intermediate",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         // Same shape as the accepted RSA-2048 intermediate, with a 1024-bit key.
         o.intermediate = t.MakeIntermediate("Weak Key CA", {T::Usage::None, 1024});
         SignedBy(t, p, t.MakeLeaf("under-weak-ca", o));
       },
       "CN=Weak Key CA,O=Durorir Test PKI has a 1024-bit RSA key"},
      {"signer certificate signed with SHA-1",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         o.digest = "sha1";
         SignedBy(t, p, t.MakeLeaf("sha1-certificate", o));
       },
       "the signer certificate is signed with a digest weaker than SHA-256"},
      {"a CA certificate as the signer",
       [](auto& t, const QString& p) {
         T::LeafOptions o;
         // A certificate marked as a CA cannot serve as the signer.
         o.ca = true;
         SignedBy(t, p, t.MakeLeaf("ca-signer", o));
       },
       "the signer certificate is a CA certificate"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same path; WriteAll truncates, so nothing carries over from the case
    // before.
    const QString path = Path("checked");
    c.build(*this, path);
    const CodeSignatureResult result = VerifyCodeSignature(path, s_pki->Trust());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failure.contains(QLatin1String(c.reason))) << result.failure.toStdString();
    // A failed check reports no signer, even when the signature itself is fine and only the chain
    // is refused.
    EXPECT_TRUE(result.signer.subject.isEmpty());
  }
}

TEST_F(CodeSignatureTest, TrustThatDoesNotHoldTheRootFails) {
  const QString path = Signed("setup.sh", kContent);
  struct TrustCase {
    const char* name;
    CodeSignatureTrust trust;
    const char* reason;
  };
  // Neither roots nor the machine's store, so no chain can end anywhere.
  CodeSignatureTrust nothing;
  nothing.useSystemStore = false;
  // Left as default-constructed for the machine's store alone, which holds no test root.
  CodeSignatureTrust systemOnly;
  CodeSignatureTrust missingFile = s_pki->Trust();
  // One unreadable CA file fails the whole check even though the real root is still listed.
  missingFile.caFiles << m_dir.filePath("no-such-ca.pem");
  const std::vector<TrustCase> cases = {
      {"no roots at all", nothing, "unable to get local issuer certificate"},
      {"the machine's store alone", systemOnly, "unable to get local issuer certificate"},
      {"a CA file that cannot be read", missingFile, "cannot be loaded"},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CodeSignatureResult result = VerifyCodeSignature(path, c.trust);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failure.contains(QLatin1String(c.reason))) << result.failure.toStdString();
  }
  // A missing path and a directory must both fail rather than pass as unsigned or empty files.
  EXPECT_FALSE(VerifyCodeSignature(m_dir.filePath("missing"), s_pki->Trust()).ok);
  EXPECT_FALSE(VerifyCodeSignature(m_dir.path(), s_pki->Trust()).ok);
}

TEST_F(CodeSignatureTest, SignedScriptsAndProgramsStillRun) {
  const QString script = Signed("install.sh", kContent);
  ASSERT_TRUE(VerifyCodeSignature(script, s_pki->Trust()).ok);
  QProcess sh;
  // Run through sh with argument "now"; the appended block must not change what the script prints.
  sh.start("sh", {script, "now"});
  ASSERT_TRUE(sh.waitForFinished(60000));
  EXPECT_EQ(sh.exitCode(), 0);
  EXPECT_EQ(sh.readAllStandardOutput(), "signed script ran now\n");

  // Started as a program through its #! line.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess direct;
  direct.start(script, {"directly"});
  ASSERT_TRUE(direct.waitForFinished(60000));
  EXPECT_EQ(direct.readAllStandardOutput(), "signed script ran directly\n");

  // An ELF program with the block appended.
  const QString program = Signed("echo", ReadAll("/bin/echo"));
  ASSERT_TRUE(VerifyCodeSignature(program, s_pki->Trust()).ok);
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess elf;
  elf.start(program, {"still", "runs"});
  ASSERT_TRUE(elf.waitForFinished(60000));
  EXPECT_EQ(elf.exitCode(), 0);
  EXPECT_EQ(elf.readAllStandardOutput(), "still runs\n");
}

TEST_F(CodeSignatureTest, LargeFileVerifiesAndOneFlippedByteFails) {
  // 20 MiB of content, written in 1 MiB chunks.
  const qint64 size = 20 * 1024 * 1024;
  const QString path = Path("large.bin");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray chunk(1024 * 1024, '\0');
    for (qint64 written = 0; written < size; written += chunk.size()) {
      for (qsizetype i = 0; i < chunk.size(); ++i) {
        // A varying pattern from the byte offset: offset 1 gives 131 >> 7 = 1, offset 100 gives
        // 13100 >> 7 = 102; the cast keeps the low byte.
        chunk[i] = static_cast<char>((written + i) * 131 >> 7);
      }
      ASSERT_EQ(file.write(chunk), chunk.size());
    }
  }
  QString error;
  ASSERT_TRUE(SignFile(path, s_publisher, &error)) << error.toStdString();
  const CodeSignatureResult result = VerifyCodeSignature(path, s_pki->Trust());
  ASSERT_TRUE(result.ok) << result.failure.toStdString();

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Offset 10485760 + 12345 lies deep inside the content, far from the block, so only the digest
  // over the content can catch the flip.
  ASSERT_TRUE(file.seek(size / 2 + 12345));
  char byte = 0;
  ASSERT_EQ(file.read(&byte, 1), 1);
  // Flips a single bit, 0x20, of that one byte.
  byte ^= 0x20;
  ASSERT_TRUE(file.seek(size / 2 + 12345));
  ASSERT_EQ(file.write(&byte, 1), 1);
  file.close();
  EXPECT_FALSE(VerifyCodeSignature(path, s_pki->Trust()).ok);
}

// The install worker and the self-update check files on their own threads.
TEST_F(CodeSignatureTest, VerifiesOnSeveralThreadsAtOnce) {
  const QString good = Signed("good.sh", kContent);
  const QString bad = Path("bad.sh");
  QByteArray altered = ReadAll(good);
  // Offset 5 is inside kContent, so the copy keeps a well-formed block but its content no longer
  // matches.
  altered[5] = 'X';
  WriteAll(bad, altered);
  const CodeSignatureTrust trust = s_pki->Trust();
  // Atomic because every thread may count wrong results at once.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // All threads share good, bad and trust by reference; only VerifyCodeSignature runs
    // concurrently.
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        const CodeSignatureResult g = VerifyCodeSignature(good, trust);
        const CodeSignatureResult b = VerifyCodeSignature(bad, trust);
        // Any wrong outcome on any pass is counted: a good file failing, a wrong signer subject,
        // or the altered file passing.
        if (!g.ok || g.signer.subject != TestPki::DefaultSubject() || b.ok) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CodeSignatureTest, SamePublisherComparesSubjectAndIssuer) {
  TestPki::LeafOptions other;
  other.commonName = "Someone Else";
  TestPki::LeafOptions byRoot;
  byRoot.issuer = TestPki::Issuer::Root;
  const auto identity = [&](const QString& name, const SigningKey& key) {
    const CodeSignatureResult r = VerifyCodeSignature(Signed(name, kContent, key), s_pki->Trust());
    EXPECT_TRUE(r.ok) << r.failure.toStdString();
    return r.signer;
  };
  const SignerIdentity running = identity("running", s_publisher);
  const SignerIdentity sameKey = identity("same-key", s_publisher);
  // A new leaf with default options has the same subject and issuer as the publisher but a new
  // key, as the check on the fingerprints below confirms.
  const SignerIdentity renewed = identity("renewed", MakeLeaf("renewed"));
  const SignerIdentity someoneElse = identity("someone-else", MakeLeaf("someone-else", other));
  // Default subject again, but issued straight by the root, so only the issuer differs.
  const SignerIdentity otherCa = identity("other-ca", MakeLeaf("same-name-other-ca", byRoot));
  EXPECT_NE(renewed.keyFingerprint, running.keyFingerprint);

  EXPECT_TRUE(SamePublisher(running, sameKey));
  // Matching holds across a key change, so the fingerprint takes no part in it.
  EXPECT_TRUE(SamePublisher(running, renewed));
  EXPECT_FALSE(SamePublisher(running, someoneElse));
  EXPECT_FALSE(SamePublisher(running, otherCa));
  // Empty identities never match, not even each other.
  EXPECT_FALSE(SamePublisher(SignerIdentity{}, SignerIdentity{}));
  EXPECT_FALSE(SamePublisher(running, SignerIdentity{}));
}

TEST_F(CodeSignatureTest, SigningToolSignsVerifiesAndStrips) {
  const QString path = Path("package.sh");
  WriteAll(path, kContent);
  const auto run = [](const QStringList& args, QByteArray* out) {
    QProcess tool;
    // SIGN_FILE_PATH names the built sign-file tool.
    tool.start(SIGN_FILE_PATH, args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    *out = tool.readAllStandardOutput() + tool.readAllStandardError();
    return tool.exitCode();
  };
  const QStringList sign = {
      "--cert", s_publisher.certFile, "--key", s_publisher.keyFile, "--chain", s_publisher.chainFiles.value(0), path};
  QByteArray out;
  EXPECT_EQ(run(sign, &out), 0) << out.toStdString();
  // Verifies against the test root only, with the machine's store turned off.
  EXPECT_EQ(run({"--verify", "--no-system-store", "--ca", s_pki->RootCaFile(), path}, &out), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(TestPki::DefaultSubject().toUtf8())) << out.toStdString();

  // A second signing is refused and leaves the file as it was.
  const QByteArray before = ReadAll(path);
  // Exit code 1 for a refused action; the comparison below shows the file was not touched.
  EXPECT_EQ(run(sign, &out), 1);
  EXPECT_TRUE(out.contains("already carries a signature block")) << out.toStdString();
  EXPECT_EQ(ReadAll(path), before);

  // With no --ca and no system store there is no root to reach, so verification fails with 1.
  EXPECT_EQ(run({"--verify", "--no-system-store", path}, &out), 1);
  // A bare path with no key or mode gives exit code 2, apart from the failure code 1.
  EXPECT_EQ(run({path}, &out), 2);

  // Stripping gives back the file's own bytes, ready to be signed anew.
  EXPECT_EQ(run({"--strip", path}, &out), 0) << out.toStdString();
  EXPECT_EQ(ReadAll(path), kContent);
  // Stripping a file that has no block is refused with 1.
  EXPECT_EQ(run({"--strip", path}, &out), 1);
  // The stripped file signs again as if new.
  EXPECT_EQ(run(sign, &out), 0) << out.toStdString();
  EXPECT_TRUE(VerifyCodeSignature(path, s_pki->Trust()).ok);
}

}  // namespace
}  // namespace ridor
