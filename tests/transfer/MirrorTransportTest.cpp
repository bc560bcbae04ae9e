// The mirror routing: where MirrorTransport sends a request, what it refuses
// to send, and the transport the composition roots make from the settings
// file. The mirror is a real TLS server on loopback (the vendor's stand-in
// under one of its names, cdn.durorir.example).
#include "transfer/MirrorTransport.h"

#include "platform/HttpClient.h"
#include "transfer/ProgramTransport.h"

#include "support/LogCapture.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace ridor {
namespace {

using test::VendorStandIn;

const QString kMirrorHost = QStringLiteral("cdn.durorir.example");

// One GET of host/objectName over transport: the body, or the error number
// of the step that failed in *error.
QByteArray Get(HttpTransport& transport, const QString& host, const QString& objectName, int* error) {
  // Each step runs only while every earlier one returned 0, so *error ends up holding the first
  // failing step's number and the body stays empty after any failure.
  std::unique_ptr<TransportSession> session;
  std::unique_ptr<TransportConnection> connection;
  std::unique_ptr<TransportRequest> request;
  *error = transport.OpenSession(QStringLiteral("RidorirOzoraz"), &session);
  if (*error == 0) {
    *error = session->Connect(host, 443, nullptr, &connection);
  }
  if (*error == 0) {
    *error = connection->OpenRequest(QStringLiteral("GET"), objectName, &request);
  }
  if (*error == 0) {
    *error = request->Send();
  }
  if (*error == 0) {
    *error = request->ReceiveResponse();
  }
  QByteArray body;
  char buffer[4096];
  int read = 0;
  // The error test comes first, so a failed earlier step never reads; reading stops on an error or
  // on a read of zero bytes, the end of the body.
  while (*error == 0 && (*error = request->ReadData(buffer, sizeof buffer, &read)) == 0 && read > 0) {
    body.append(buffer, read);
  }
  return body;
}

TEST(MirrorTransport, SendsEveryRequestToTheMirrorsFolderOfItsHostWithoutTheQuery) {
  VendorStandIn mirror;
  ASSERT_TRUE(mirror.Start());
  // Packages sit where the mirror layout puts them: folder prefix, lower-case host, then the path
  // without its query.
  mirror.SetPackage("/durorir/support.durorir.example/en/wp-json/rerudu/wpdm/installer/V100", {"catalogue"});
  mirror.SetPackage("/durorir/downloads.durorir.example/pkg/V100_Driver_V1.05.zip", {"package"});
  // /durorir is the folder prefix that every mapped path starts with.
  MirrorTransport transport(mirror.Transport(), kMirrorHost, QStringLiteral("/durorir"));

  int error = -1;
  EXPECT_EQ(Get(transport, QStringLiteral("support.durorir.example"),
                QStringLiteral("/en/wp-json/rerudu/wpdm/installer/V100?api_key=0123456789abcdef"), &error),
            "catalogue");
  EXPECT_EQ(error, 0);
  // The mixed-case host still reaches the lower-case folder, so the folder never depends on how a
  // caller spells the host.
  EXPECT_EQ(
      Get(transport, QStringLiteral("Downloads.Durorir.Example"), QStringLiteral("/pkg/V100_Driver_V1.05.zip"), &error),
      "package");
  EXPECT_EQ(error, 0);

  const std::vector<test::SeenRequest> seen = mirror.Server().Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/durorir/support.durorir.example/en/wp-json/rerudu/wpdm/installer/V100");
  EXPECT_EQ(seen[1].target, "/durorir/downloads.durorir.example/pkg/V100_Driver_V1.05.zip");
  for (const test::SeenRequest& request : seen) {
    // The certificate was checked for the mirror's name, which the request names.
    EXPECT_EQ(request.host.substr(0, request.host.find(':')), kMirrorHost.toStdString());
    EXPECT_EQ(request.target.find("api_key"), std::string::npos) << "the query key never leaves the machine";
  }
}

TEST(MirrorTransport, MapsOnlyWhatCannotLeaveTheHostsFolder) {
  // No inner transport is needed here, since only the name mapping is exercised and nothing is
  // sent.
  const MirrorTransport transport(nullptr, kMirrorHost, QStringLiteral("/a/b"));
  const struct {
    const char* host;
    const char* objectName;
    const char* mapped;  // "" for refused
  } cases[] = {
      {"downloads.durorir.example", "/pkg/x.zip", "/a/b/downloads.durorir.example/pkg/x.zip"},
      {"SUPPORT.durorir.example", "/en/x?api_key=k&y=/../z", "/a/b/support.durorir.example/en/x"},
      {"downloads.durorir.example:443", "/pkg/x.zip", "/a/b/downloads.durorir.example/pkg/x.zip"},
      {"10.77.0.2", "/pkg/a%20b.zip", "/a/b/10.77.0.2/pkg/a%20b.zip"},
      {"downloads.durorir.example", "/pkg/../../etc/shadow", ""},
      {"downloads.durorir.example", "/pkg/./x.zip", ""},
      {"downloads.durorir.example", "/..", ""},
      {"downloads.durorir.example", "/pkg/%2e%2e/x.zip", ""},
      {"downloads.durorir.example", "/pkg/%2E./x.zip", ""},
      {"downloads.durorir.example", "/pkg/..%2fx.zip", ""},
      {"downloads.durorir.example", "/pkg/a%2Fb.zip", ""},
      {"downloads.durorir.example", "/pkg/a%5cb.zip", ""},
      {"downloads.durorir.example", "/pkg/x.zip%00.txt", ""},
      {"downloads.durorir.example", "pkg/x.zip", ""},
      {"downloads.durorir.example", "", ""},
      {"..", "/pkg/x.zip", ""},
      {"a_b.example", "/pkg/x.zip", ""},
      {"[::1]", "/pkg/x.zip", ""},
      {"", "/pkg/x.zip", ""},
  };
  // Worked case: host SUPPORT.durorir.example with /en/x?api_key=k&y=/../z gives
  // /a/b/support.durorir.example/en/x, because the host is lower-cased and the query, with the dot
  // segment inside it, is dropped. A :443 suffix is dropped too. Paths with dot segments (plain or
  // percent-encoded), encoded slashes, backslashes or NULs, relative or empty paths, and hosts
  // that are .., contain an underscore, are bracketed or are empty all give an empty string.
  for (const auto& c : cases) {
    EXPECT_EQ(transport.MirrorObjectName(QString::fromLatin1(c.host), QString::fromLatin1(c.objectName)),
              QString::fromLatin1(c.mapped))
        << c.host << " " << c.objectName;
  }
  // A NUL written as it is.
  EXPECT_EQ(transport.MirrorObjectName(QStringLiteral("h.example"), QStringLiteral("/pkg/x") + QChar(u'\0')),
            QString());
}

TEST(MirrorTransport, ATraversalRequestNeverReachesTheMirror) {
  VendorStandIn mirror;
  ASSERT_TRUE(mirror.Start());
  // An empty folder prefix; the refusal must still hold without one.
  MirrorTransport transport(mirror.Transport(), kMirrorHost, QString());
  for (const char* objectName : {"/pkg/../../../etc/passwd", "/pkg/%2e%2e/%2e%2e/etc/passwd", "/pkg/..%2F..%2Fx"}) {
    int error = 0;
    EXPECT_TRUE(
        Get(transport, QStringLiteral("downloads.durorir.example"), QString::fromLatin1(objectName), &error).isEmpty());
    // A refused mapping surfaces as HttpErrorMalformedUrl from one of Get's steps, leaving the
    // body empty.
    EXPECT_EQ(error, HttpErrorMalformedUrl()) << objectName;
  }
  // No request of any of the three reached the server.
  EXPECT_TRUE(mirror.Server().Requests().empty());
}

// The composition roots' transport from a settings file.
class ProgramTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without root the files written here are never root's, so the settings file could not be
    // accepted and each test skips.
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the settings file must be root's";
    }
    ASSERT_TRUE(m_temp.isValid());
    ASSERT_TRUE(m_vendor.Start());
  }

  // Writes content to the same settings.ini on each call, with the given mode, and returns its
  // path. EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
  // returning void.
  QString Settings(const QByteArray& content, mode_t mode = 0644) const {
    const QString path = m_temp.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // chmod sets the mode exactly, whatever umask applied when the file was created.
    EXPECT_EQ(::chmod(path.toLocal8Bit().constData(), mode), 0);
    return path;
  }

  QTemporaryDir m_temp;
  VendorStandIn m_vendor;
  // Catches log output, so the refusal test can find the logged reason.
  test::LogCapture m_log;
};

TEST_F(ProgramTransportTest, NoFileMeansTheVendorAMirrorMeansTheMirror) {
  const std::shared_ptr<HttpTransport> direct = m_vendor.Transport();
  // A missing file gives back the very same direct transport, with no problem recorded.
  ProgramTransport made = MakeProgramTransport(m_temp.filePath(QStringLiteral("absent.ini")), direct);
  EXPECT_EQ(made.transport, direct);
  EXPECT_TRUE(made.problem.isEmpty());

  // A [mirror] section without a url also keeps the direct transport.
  made = MakeProgramTransport(Settings("[mirror]\n# no url yet\n"), direct);
  EXPECT_EQ(made.transport, direct);

  m_vendor.SetPackage("/m/downloads.durorir.example/pkg/x.zip", {"from the mirror"});
  // The upper-case host still names the mirror, and the url's path /m/ becomes the folder prefix,
  // so the request goes to /m/downloads.durorir.example/pkg/x.zip.
  made = MakeProgramTransport(Settings("[mirror]\nurl = https://CDN.durorir.example/m/\n"), direct);
  ASSERT_NE(dynamic_cast<MirrorTransport*>(made.transport.get()), nullptr);
  EXPECT_TRUE(made.problem.isEmpty());
  int error = -1;
  EXPECT_EQ(Get(*made.transport, QStringLiteral("downloads.durorir.example"), QStringLiteral("/pkg/x.zip"), &error),
            "from the mirror");
  ASSERT_EQ(m_vendor.Server().Requests().size(), 1u);
  EXPECT_EQ(m_vendor.Server().Requests()[0].target, "/m/downloads.durorir.example/pkg/x.zip");
}

TEST_F(ProgramTransportTest, ARefusedFileRefusesEveryConnectionNeverFallingBackToTheVendor) {
  m_vendor.SetPackage("/pkg/x.zip", {"from the vendor"});
  // Set against the accepted https file with mode 0644, the first file differs only by its http
  // url and the second only by mode 0666.
  for (const auto& [content, mode] : {std::pair<QByteArray, mode_t>{"[mirror]\nurl = http://m.example\n", 0644},
                                      {"[mirror]\nurl = https://cdn.durorir.example\n", 0666}}) {
    const QString path = Settings(content, mode);
    const ProgramTransport made = MakeProgramTransport(path, m_vendor.Transport());
    EXPECT_TRUE(made.problem.startsWith(QStringLiteral("the settings file %1: ").arg(path)))
        << made.problem.toStdString();
    // A refused file still yields a transport rather than null, and through it each connection
    // fails with HttpErrorCannotConnect.
    ASSERT_NE(made.transport, nullptr);
    int error = 0;
    EXPECT_TRUE(Get(*made.transport, QStringLiteral("downloads.durorir.example"), QStringLiteral("/pkg/x.zip"), &error)
                    .isEmpty());
    EXPECT_EQ(error, HttpErrorCannotConnect());
    // The log says why, on every refused connection.
    EXPECT_TRUE(m_log.Whole().contains(
        QStringLiteral("ClosedTransport - downloads.durorir.example refused: %1").arg(made.problem)))
        << m_log.Whole().toStdString();
  }
  EXPECT_TRUE(m_vendor.Server().Requests().empty());
}

}  // namespace
}  // namespace ridor
