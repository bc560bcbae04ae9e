// The catalogue request against a stand-in of the vendor's service: real TLS
// on loopback with certificates made for the run.
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueReader.h"
#include "catalogue/CatalogueRequest.h"
#include "catalogue/HttpGetToFile.h"
#include "shell/MessageBoxService.h"
#include "support/LogCapture.h"
#include "support/PrivateTmpfs.h"
#include "support/RecordingMessageBoxes.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <thread>
#include <vector>

#include <unistd.h>

namespace ridor {
namespace {

using test::VendorStandIn;

// A file that cannot be opened reads as an empty array, just like an empty file, so tests that
// must tell the two apart also check QFile::exists.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// RIDOR_TEST_DATA is a string macro joined to the literal at compile time.
QByteArray Fixture(const char* name) {
  return ReadAll(QStringLiteral(RIDOR_TEST_DATA "/catalogue/") + QLatin1String(name));
}

// The fetch sends this as its host name, and the first test checks it in the recorded request.
constexpr const char* kHost = "support.durorir.example";
// Prefix of the log lines written by DownloadJsonFile. It differs from the prefix FetchV100
// passes, which lets tests tell which caller logged a line.
const QString kSelectPrefix = QStringLiteral("CSelectScannerDlg - \t");

// Each test gets its own temporary folder, message-box recorder and log capture, all built before
// SetUp runs and dropped after TearDown.
class CatalogueTransfer : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the test before its body runs. Setting TMPDIR makes
  // BuildCatalogueCachePath and EnsureCatalogueFile resolve inside m_temp.
  void SetUp() override {
    ASSERT_TRUE(m_temp.isValid());
    // The working folder lives below a private temporary folder of the test.
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
  }
  // Unsetting TMPDIR keeps later tests from resolving paths in a folder that is about to be
  // removed.
  void TearDown() override { ::unsetenv("TMPDIR"); }

  QString OutPath(const char* name = "out.json") const { return m_temp.filePath(QLatin1String(name)); }

  // The output path of case n, with a file of size bytes "x" left there by
  // an earlier run.
  QString StaleOutPath(int n, qsizetype size) const {
    // The case number is the file name ("1", "2", …), so each case has its own file and a result
    // left by one case cannot pass for another's.
    const QString out = OutPath(QByteArray::number(n).constData());
    QFile stale(out);
    EXPECT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(size, 'x'));
    return out;
  }

  // The main dialog's fetch of the V100 catalogue into out.
  static bool FetchV100(const VendorStandIn& vendor, const QString& out) {
    // Calls HttpGetToFile directly with the dialog prefix, so the log lines and boxes these
    // fetches produce start with that prefix.
    return HttpGetToFile(*vendor.Transport(), QLatin1String(kHost), BuildCatalogueObjectName(QStringLiteral("V100")),
                         out, "CRidorirOzorazDlg - ");
  }

  QTemporaryDir m_temp;
  test::RecordingMessageBoxes m_boxes;
  test::LogCapture m_log;
};

TEST_F(CatalogueTransfer, FetchesOverVerifiedTlsAndReadsTheItems) {
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  const QByteArray catalogue = Fixture("V100.json");
  ASSERT_FALSE(catalogue.isEmpty());
  vendor.SetCatalogue(QStringLiteral("V100"), catalogue);

  const QString out = OutPath();
  // Runs the whole request: key, path, TLS connection and write to out.
  ASSERT_TRUE(DownloadJsonFile(*vendor.Transport(), QStringLiteral("V100"), out));
  EXPECT_EQ(ReadAll(out), catalogue);
  EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().join(u'|').toStdString();

  // Exactly one request must reach the server, with the key computed independently by ExpectedKey.
  const auto requests = vendor.Server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/en/wp-json/rerudu/wpdm/installer/V100?api_key=" +
                                    VendorStandIn::ExpectedKey(QStringLiteral("V100")).toStdString());
  EXPECT_EQ(requests[0].host, kHost);
  EXPECT_EQ(requests[0].userAgent, "RidorirOzoraz");

  DeviceInfo device;
  device.Model = QStringLiteral("V100");
  std::vector<ItemInfo> items;
  // The empty string and nullptr are passed for the extra arguments. The three items and their
  // fields must match the V100.json fixture.
  ASSERT_EQ(LoadCatalogue(out, device, QString(), nullptr, items), CatalogueOutcome::Loaded);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].DisplayName.str(), "V100 TWAIN Driver");
  EXPECT_EQ(items[0].VersionTag.str(), "V1.05");
  EXPECT_EQ(items[1].DisplayName.str(), "Scan Tool");
  EXPECT_EQ(items[2].DisplayName.str(), "VozedEzor Pro");
  EXPECT_DOUBLE_EQ(items[2].SizeValue, 7.25);
  // Each item carries its own copy of the device the catalogue was loaded for.
  EXPECT_EQ(items[2].DeviceCopy.Model.str(), "V100");

  // Every step is logged with the tabbed prefix, in order, and the key is
  // masked wherever the request is logged.
  const QStringList log = m_log.Entries();
  // The body comes back in one read of its full size, and a following read of 0 bytes ends the
  // loop before the handle is closed.
  const QStringList expectedOrder = {
      kSelectPrefix + "DownloadJsonFile In",
      kSelectPrefix + "strModel: V100",
      kSelectPrefix + "strOutFilePath: " + out,
      kSelectPrefix + "strObjName = /en/wp-json/rerudu/wpdm/installer/V100?api_key=********",
      kSelectPrefix + "WinHttpOpen()",
      kSelectPrefix + "WinHttpSetOption() WINHTTP_OPTION_RECEIVE_TIMEOUT",
      kSelectPrefix + "WinHttpSetOption() WINHTTP_OPTION_SECURE_PROTOCOLS(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)",
      kSelectPrefix + "WinHttpConnect()",
      kSelectPrefix + "WinHttpOpenRequest()",
      kSelectPrefix + "WinHttpSendRequest()",
      kSelectPrefix + "WinHttpReceiveResponse()",
      kSelectPrefix + "WinHttpReadData()",
      kSelectPrefix + QStringLiteral("dwDataBufferRead = %1").arg(catalogue.size()),
      kSelectPrefix + "WinHttpReadData()",
      kSelectPrefix + "dwDataBufferRead = 0",
      kSelectPrefix + "WinHttpCloseHandle()",
      kSelectPrefix + "DownloadJsonFile Out",
  };
  // Checking the size first keeps log[i] in range. Only the first entries are compared, so lines
  // logged afterwards do not fail the test.
  ASSERT_GE(log.size(), expectedOrder.size());
  for (qsizetype i = 0; i < expectedOrder.size(); ++i) {
    EXPECT_EQ(log[i], expectedOrder[i]) << "entry " << i;
  }
  // Whole() covers every logged line, so the unmasked key must appear nowhere in the log.
  EXPECT_FALSE(m_log.Whole().contains(VendorStandIn::ExpectedKey(QStringLiteral("V100"))));
}

// The fetch stores whatever body arrives, whatever its status. A 404 page and an empty body both
// count as success, and only a connection cut mid-body fails, with one error box.
TEST_F(CatalogueTransfer, BodiesOfAnyStatusAreStoredAndACutBodyFails) {
  struct Case {
    const char* name;
    VendorStandIn::Fault fault;
    bool result;
    QStringList boxes;
  };
  const QByteArray catalogue = Fixture("V100.json");
  const Case cases[] = {
      {"404 with HTML", VendorStandIn::Fault::NotFound, true, {}},
      {"empty body", VendorStandIn::Fault::EmptyBody, true, {}},
      {"closed mid-body", VendorStandIn::Fault::CloseMidBody, false, {"Error WinHttpReadData. GetLastError() : 18"}},
  };
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  vendor.SetCatalogue(QStringLiteral("V100"), catalogue);
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingMessageBoxes boxes;
    vendor.SetFault(c.fault);
    // A file left from an earlier run is truncated by the next fetch.
    const QString out = StaleOutPath(++index, 100000);
    EXPECT_EQ(FetchV100(vendor, out), c.result);
    EXPECT_EQ(boxes.Texts(), c.boxes);
    const QByteArray stored = ReadAll(out);
    switch (c.fault) {
      case VendorStandIn::Fault::NotFound:
        EXPECT_EQ(stored, VendorStandIn::NotFoundBody());
        break;
      case VendorStandIn::Fault::EmptyBody:
        EXPECT_TRUE(QFile::exists(out));
        EXPECT_TRUE(stored.isEmpty());
        break;
      default:
        // The bytes received before the cut stay in the file.
        EXPECT_EQ(stored, catalogue.left(catalogue.size() / 2));
        break;
    }
    // Every box raised by a failing case must carry the error icon.
    for (const auto& box : boxes.Boxes()) {
      EXPECT_EQ(box.second, BoxIcon::Error);
    }
  }
  // m_log keeps entries across all cases, so this checks the cut-body case logged its error with
  // the dialog prefix.
  EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - Error WinHttpReadData. GetLastError() : 18"));
}

TEST_F(CatalogueTransfer, AServerThatCannotBeTrustedGivesNoFile) {
  struct Case {
    const char* name;
    VendorStandIn::Options options;
    const char* box;
  };
  // The second field of Options selects a server that accepts only TLS 1.3, which the client,
  // limited to TLS 1.2, cannot reach.
  const Case cases[] = {
      {"certificate from an unknown CA",
       {VendorStandIn::Certificate::UnknownCa, false},
       "Error WinHttpSendRequest. GetLastError() : 60"},
      {"TLS 1.3 only", {VendorStandIn::Certificate::Trusted, true}, "Error WinHttpSendRequest. GetLastError() : 35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingMessageBoxes boxes;
    // Certificate and protocol are fixed when the server is built, so each case constructs its
    // own.
    VendorStandIn vendor(c.options);
    ASSERT_TRUE(vendor.Start());
    vendor.SetCatalogue(QStringLiteral("V100"), Fixture("V100.json"));

    DeviceInfo device;
    device.Model = QStringLiteral("V100");
    // An empty handed-over path makes EnsureCatalogueFile download to the cache path. It returns
    // that path even when the download fails.
    const QString path = EnsureCatalogueFile(*vendor.Transport(), QString(), device);
    EXPECT_EQ(path, BuildCatalogueCachePath(QStringLiteral("V100")));
    EXPECT_FALSE(QFile::exists(path));
    std::vector<ItemInfo> items;
    // LoadCatalogue fails on the missing file and adds a second box, so the expected list holds
    // the TLS error followed by the open error.
    EXPECT_EQ(LoadCatalogue(path, device, QString(), nullptr, items), CatalogueOutcome::Failed);
    EXPECT_EQ(boxes.Texts(), (QStringList{QLatin1String(c.box), QStringLiteral("Failed to open json file.")}));
    // The handshake fails before any HTTP request is sent, so the server records none.
    EXPECT_TRUE(vendor.Server().Requests().empty());
    EXPECT_TRUE(m_log.Whole().contains(QStringLiteral("CRidorirOzorazDlg - ") + QLatin1String(c.box)));
  }
  EXPECT_FALSE(m_log.Whole().contains(VendorStandIn::ExpectedKey(QStringLiteral("V100"))));
}

TEST_F(CatalogueTransfer, ModelNamesTravelAsOnePathSegmentAndStayInTheWorkingFolder) {
  struct Case {
    QString model;
    std::string segment;
    QString fileName;
  };
  const Case cases[] = {
      {QStringLiteral("DS 310"), "DS%20310", QStringLiteral("RidorirOzoraz_DS 310.json")},
      {QStringLiteral("ds 310"), "ds%20310", QStringLiteral("RidorirOzoraz_ds 310.json")},
      {QStringLiteral("A/B"), "A%2FB", QStringLiteral("RidorirOzoraz_A_B.json")},
      {QStringLiteral("Scan?x=1"), "Scan%3Fx%3D1", QStringLiteral("RidorirOzoraz_Scan_x=1.json")},
  };
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.toStdString());
    // Each body names its own model, so a body served for the wrong model would fail the
    // comparison below.
    const QByteArray body = R"({"status":"Success","result":{},"model":")" + c.model.toUtf8() + "\"}";
    vendor.SetCatalogue(c.model, body);
    DeviceInfo device;
    device.Model = c.model;
    const QString path = EnsureCatalogueFile(*vendor.Transport(), QString(), device);
    // In the file name "/" and "?" become underscores while "=" and the blank stay: "Scan?x=1"
    // gives "Scan_x=1".
    EXPECT_EQ(path, m_temp.filePath(QStringLiteral("RidorirOzoraz/")) + c.fileName);
    // The stand-in answers only a request whose key matches the model it
    // decoded from the path.
    EXPECT_EQ(ReadAll(path), body);
    const auto requests = vendor.Server().Requests();
    ASSERT_FALSE(requests.empty());
    // requests.back() is the request just made, since each case adds its requests after the
    // earlier ones.
    EXPECT_EQ(requests.back().target, "/en/wp-json/rerudu/wpdm/installer/" + c.segment +
                                          "?api_key=" + VendorStandIn::ExpectedKey(c.model).toStdString());
  }
  EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().join(u'|').toStdString();
  // EnsureCatalogueFile logs this line when no cached file exists and it goes on to download.
  EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - json is not exist, download it"));
  EXPECT_TRUE(
      m_log.Whole().contains("CRidorirOzorazDlg - strObjName = /en/wp-json/rerudu/wpdm/installer/"
                             "DS%20310?api_key=********"));
  // No model's key may appear in the log, checked for every case after all cases have run.
  for (const Case& c : cases) {
    EXPECT_FALSE(m_log.Whole().contains(VendorStandIn::ExpectedKey(c.model)));
  }
}

// A model of dots only would name another endpoint of the service ("..": the
// parent of the catalogue endpoint): no request goes out, the refusal is
// logged and the fetch fails. Dots beside other characters are no dot
// segment and travel as they are.
TEST_F(CatalogueTransfer, AModelOfDotsOnlyIsNeverRequested) {
  struct Case {
    QString model;
    bool sent;
  };
  const Case cases[] = {
      {QStringLiteral("."), false},    {QStringLiteral(".."), false},   {QStringLiteral("..."), false},
      {QStringLiteral("...."), false}, {QStringLiteral(".V100"), true}, {QStringLiteral("V100.."), true},
      {QStringLiteral("..V"), true},   {QStringLiteral("V.1"), true},   {QStringLiteral(". ."), true},
  };
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.toStdString());
    // A catalogue is registered for every model, so a refused case fails only because no request
    // was sent.
    vendor.SetCatalogue(c.model, R"({"status":"Success","result":{}})");
    const std::size_t before = vendor.Server().Requests().size();
    const QString out = OutPath("dots.json");
    // Removing the file first makes the existence check reflect this case alone.
    QFile::remove(out);
    EXPECT_EQ(DownloadJsonFile(*vendor.Transport(), c.model, out), c.sent);
    DeviceInfo device;
    device.Model = c.model;
    // EnsureCatalogueFile must refuse dots-only models too, independently of DownloadJsonFile.
    const QString cached = EnsureCatalogueFile(*vendor.Transport(), QString(), device);
    const auto requests = vendor.Server().Requests();
    if (c.sent) {
      // Two requests per accepted model, one from DownloadJsonFile and one from
      // EnsureCatalogueFile, whose cache file did not exist yet. ". ." counts as accepted because
      // its blank is encoded as "%20".
      ASSERT_EQ(requests.size(), before + 2);
      EXPECT_EQ(requests.back().target, "/en/wp-json/rerudu/wpdm/installer/" +
                                            QString::fromLatin1(QUrl::toPercentEncoding(c.model)).toStdString() +
                                            "?api_key=" + VendorStandIn::ExpectedKey(c.model).toStdString());
      EXPECT_TRUE(QFile::exists(cached));
    } else {
      EXPECT_EQ(requests.size(), before);
      EXPECT_FALSE(QFile::exists(out));
      EXPECT_FALSE(QFile::exists(cached));
    }
  }
  // Four dots-only models, each refused once by DownloadJsonFile (select prefix) and once by
  // EnsureCatalogueFile (dialog prefix), give four lines of each kind.
  EXPECT_EQ(m_log.Whole().count(kSelectPrefix + "Request not sent: a segment of its path is made of dots only"), 4);
  EXPECT_EQ(m_log.Whole().count("CRidorirOzorazDlg - Request not sent: a segment of its path is made of dots only"), 4);
  // A refusal is only logged and never shown as a box.
  EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().join(u'|').toStdString();
}

TEST_F(CatalogueTransfer, AHandedOverFileIsUsedAsItIsAndAMissingOneIsFetched) {
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  vendor.SetCatalogue(QStringLiteral("V100"), Fixture("V100.json"));
  DeviceInfo device;
  device.Model = QStringLiteral("V100");

  const QString handed = OutPath("handed.json");
  QFile file(handed);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"status":"Failed"})");
  file.close();
  // A handed-over file that exists is returned as it is, even when its content reports failure: no
  // request is made and nothing is rewritten.
  EXPECT_EQ(EnsureCatalogueFile(*vendor.Transport(), handed, device), handed);
  EXPECT_TRUE(vendor.Server().Requests().empty());
  EXPECT_EQ(ReadAll(handed), R"({"status":"Failed"})");

  ASSERT_TRUE(QFile::remove(handed));
  // Once the handed file is gone, the fetch goes to the cache path, not to the handed path.
  const QString fetched = EnsureCatalogueFile(*vendor.Transport(), handed, device);
  EXPECT_EQ(fetched, BuildCatalogueCachePath(QStringLiteral("V100")));
  EXPECT_EQ(ReadAll(fetched), Fixture("V100.json"));
  EXPECT_EQ(vendor.Server().Requests().size(), 1u);
}

TEST_F(CatalogueTransfer, TransfersOnSeveralThreadsAtOnceShareNothing) {
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  constexpr int kThreads = 4;
  QByteArray bodies[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    // Sizes of 200000 × (i + 1) bytes, each filled with a different letter, make data crossed
    // between threads show up in the comparison.
    bodies[i] = R"({"status":"Success","n":")" + QByteArray(200000 * (i + 1), char('a' + i)) + "\"}";
    vendor.SetCatalogue(QStringLiteral("M%1").arg(i), bodies[i]);
  }
  // Each thread writes only its own element, and the main thread reads them only after every join,
  // so the array needs no lock.
  bool results[kThreads] = {};
  // One transport for every thread, as the program has.
  const auto transport = vendor.Transport();
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // transport is captured by reference. That is only sound because every thread is joined below,
    // before transport goes out of scope.
    threads.emplace_back([this, i, &results, &transport] {
      results[i] =
          DownloadJsonFile(*transport, QStringLiteral("M%1").arg(i), OutPath(QByteArray::number(i).constData()));
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(results[i]) << i;
    EXPECT_EQ(ReadAll(OutPath(QByteArray::number(i).constData())), bodies[i]) << i;
  }
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(CatalogueTransfer, AnOutputFileThatCannotBeCreatedIsReported) {
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  // The parent folder does not exist and HttpGetToFile does not create it, so opening the output
  // fails.
  const QString out = m_temp.filePath(QStringLiteral("missing-folder/out.json"));
  EXPECT_FALSE(HttpGetToFile(*vendor.Transport(), QLatin1String(kHost),
                             BuildCatalogueObjectName(QStringLiteral("V100")), out, "CRidorirOzorazDlg - "));
  // The failure is reported in a box and no empty file is left behind.
  EXPECT_EQ(m_boxes.Texts(), QStringList{QStringLiteral("Error CreateFile. GetLastError() : 2")});
  EXPECT_FALSE(QFile::exists(out));
}

// The fetch keeps to the reader's size cap: a body announced larger is
// refused before the file is touched (an earlier file stays as it was), one
// without a length that goes on is stopped at the cap and its file removed.
TEST_F(CatalogueTransfer, ABodyOverTheSizeCapIsRefusedOrStopped) {
  struct Case {
    const char* name;
    VendorStandIn::Fault fault;
    QByteArray catalogue;
    QString logLine;
  };
  // The first case pads compact with spaces to kMaxCatalogueBytes + 1 bytes in total, which is the
  // 16777217 in its log line.
  const QByteArray compact = R"({"status":"Success","result":{}})";
  const Case cases[] = {
      {"announced larger", VendorStandIn::Fault::None,
       compact + QByteArray(kMaxCatalogueBytes + 1 - compact.size(), ' '),
       "CRidorirOzorazDlg - Announced size 16777217 is above the largest allowed, 16777216"},
      {"without end", VendorStandIn::Fault::Endless, compact,
       "CRidorirOzorazDlg - Body larger than 16777216 bytes, stopped"},
  };
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingMessageBoxes boxes;
    vendor.SetCatalogue(QStringLiteral("V100"), c.catalogue);
    vendor.SetFault(c.fault);
    // A 100-byte leftover lets the first case prove the file was left untouched, and the second
    // prove it was removed.
    const QString out = StaleOutPath(++index, 100);
    EXPECT_FALSE(FetchV100(vendor, out));
    // Both ways of going over the cap end in the same box text.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Error WriteFile. GetLastError() : 27")});
    if (c.fault == VendorStandIn::Fault::None) {
      EXPECT_EQ(ReadAll(out), QByteArray(100, 'x'));
    } else {
      EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_TRUE(m_log.Entries().contains(c.logLine)) << c.logLine.toStdString();
  }
}

// Free space, on a small tmpfs in a mount namespace of the test's own: 17 MiB
// leave 1 MiB beside the reserve a download keeps. A catalogue announced
// larger is refused unwritten; one without a length is stopped when it would
// pass the reserve, and its file removed.
TEST_F(CatalogueTransfer, ACatalogueThatDoesNotFitIsRefusedOrStopped) {
  // Mounting a tmpfs needs root, so other users skip the test.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  const QString folder = m_temp.filePath(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray compact = R"({"status":"Success","result":{}})";
  VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  // The body is compact plus 2 << 20 = 2097152 spaces, more than the 1 MiB left free beside the
  // reserve.
  vendor.SetCatalogue(QStringLiteral("V100"), compact + QByteArray(2 << 20, ' '));
  bool announced = true;
  bool endless = true;
  // The flags start true so that, if the lambda never ran, the expectations below fail instead of
  // passing.
  bool leftAFile = true;
  ASSERT_TRUE(test::OnPrivateTmpfs(folder, "17m", [&] {
    const QString out = folder + QStringLiteral("/out.json");
    announced = FetchV100(vendor, out);
    // The fault is changed inside the mount, so the second fetch streams a body without a length
    // into the same small folder.
    vendor.SetFault(VendorStandIn::Fault::Endless);
    endless = FetchV100(vendor, out);
    leftAFile = QFile::exists(out);
  }));
  EXPECT_FALSE(announced);
  EXPECT_FALSE(endless);
  EXPECT_FALSE(leftAFile);
  // Two fetches give two boxes with the same text.
  EXPECT_EQ(m_boxes.Texts(), QStringList(2, QStringLiteral("Error WriteFile. GetLastError() : 28")));
  const QStringList log = m_log.Entries();
  // The refusal logs the announced size, compact.size() + 2097152.
  EXPECT_TRUE(log.contains(QStringLiteral("CRidorirOzorazDlg - No room for %1 bytes beside the free space kept")
                               .arg(compact.size() + (2 << 20))));
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - Free space below 16777216 bytes, stopped"));
}

}  // namespace
}  // namespace ridor
