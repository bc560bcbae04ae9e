#include "catalogue/CatalogueRequest.h"
#include "devices/DeviceList.h"
#include "devicesearch/CataloguePrefetch.h"

#include "support/LogChecks.h"
#include "support/QtPrinters.h"
#include "support/RecordingMessageBoxes.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ridor {
namespace {

DeviceInfo Device(const char* model) {
  DeviceInfo d;
  d.Vendor.set(QStringLiteral("Durorir"));
  d.Model.set(QString::fromLatin1(model));
  return d;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CataloguePrefetch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.isValid());
    // The working folder lives below a private temporary folder of the test.
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  QTemporaryDir m_temp;
  test::RecordingMessageBoxes m_boxes;
  test::LogCapture m_log;
};

// The real fetch against the vendor stand-in: each model gets its cache file
// and JsonPath (the vendor's failure answer for an unknown model is stored
// too; reading it comes later), an entry whose model reads empty asks for
// nothing; the worker then idles until it is cancelled.
TEST_F(CataloguePrefetch, FetchesEachQueuedModelIntoItsCacheFile) {
  test::VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  const QByteArray catalogue = R"({"items":[]})";
  vendor.SetCatalogue(QStringLiteral("V100"), catalogue);

  DeviceList list;
  list.AdmitForPrefetch(Device("V100"));
  list.AdmitForPrefetch(Device(""));
  list.AdmitForPrefetch(Device("X9"));

  StopFlag cancel{0};
  CataloguePrefetchParams params = DefaultCataloguePrefetch(vendor.Transport(), &list, &cancel);
  std::mutex lock;
  std::condition_variable idle;
  int idleTurns = 0;
  params.sleep = [&](std::chrono::milliseconds) {
    std::lock_guard guard(lock);
    ++idleTurns;
    idle.notify_all();
  };
  std::thread worker([&] { DownloadJsonInAdvanceThreadProc(params); });
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(idle.wait_for(guard, std::chrono::seconds(60), [&] { return idleTurns >= 2; }));
  }
  cancel.store(1);
  worker.join();

  const QString path = BuildCatalogueCachePath(QStringLiteral("V100"));
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.startsWith(m_temp.path()));
  EXPECT_EQ(list.At(0)->JsonPath.str(), path);
  EXPECT_EQ(ReadAll(path), catalogue);
  EXPECT_TRUE(list.At(1)->JsonPath.empty());
  EXPECT_EQ(list.At(2)->JsonPath.str(), BuildCatalogueCachePath(QStringLiteral("X9")));

  // Two requests: V100 and X9; the empty model asked for nothing.
  EXPECT_EQ(vendor.Server().Requests().size(), 2u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Has(m_log, QStringLiteral("CSelectScannerDlg - new index = %1").arg(i)));
  }
  EXPECT_TRUE(Has(m_log, "CSelectScannerDlg - Model = V100"));
  EXPECT_TRUE(Has(m_log, "CSelectScannerDlg - Model = "));
  EXPECT_TRUE(Has(m_log, "CSelectScannerDlg - Model = X9"));
  EXPECT_GE(Count(m_log, "CSelectScannerDlg - CSelectScannerDlg::m_DownloadJsonInAdvanceNewIndexPool size is 0"), 2);
  const QStringList entries = m_log.Entries();
  ASSERT_GE(entries.size(), 3);
  EXPECT_EQ(entries.front(), "CSelectScannerDlg - DownloadJsonInAdvanceThreadProc In");
  EXPECT_EQ(entries[entries.size() - 2],
            "CSelectScannerDlg - CSelectScannerDlg::m_bCancelDownloadJsonInAdvanceThread is TRUE");
  EXPECT_EQ(entries.back(), "CSelectScannerDlg - DownloadJsonInAdvanceThreadProc Out");
}

}  // namespace
}  // namespace ridor
