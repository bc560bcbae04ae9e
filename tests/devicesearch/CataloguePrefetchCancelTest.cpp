/*
 * Checks that DownloadJsonInAdvanceThreadProc, which pops queued list indexes and fetches each
 * model's catalogue into its cache path, sees a cancel only between downloads. The fetch stub
 * blocks under a mutex until released. Meanwhile the main thread queues two more devices, raises
 * the cancel and then releases the stub. Only A1 is fetched and gets its JsonPath, and index 1 is
 * still queued.
 */
#include "devices/DeviceList.h"
#include "devicesearch/CataloguePrefetch.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ridor {
namespace {

DeviceInfo Device(const char* model) {
  DeviceInfo d;
  d.Model.set(QString::fromLatin1(model));
  return d;
}

// A slow first download: the cancel raised meanwhile is seen once that
// download returns; the indexes still queued stay unfetched.
TEST(CataloguePrefetchCancel, CancelDuringASlowDownloadLeavesTheRestUnfetched) {
  DeviceList list;
  StopFlag cancel{0};
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool release = false;
  std::vector<QString> fetched;

  CataloguePrefetchParams params;
  params.list = &list;
  params.cancel = &cancel;
  params.cachePath = [](const QString& model) { return "/cache/RidorirOzoraz_" + model + ".json"; };
  params.fetch = [&](const QString& model, const QString&) {
    std::unique_lock guard(lock);
    fetched.push_back(model);
    started = true;
    changed.notify_all();
    // The stub records its model and announces that it started, then holds the worker here until
    // the main thread sets release.
    changed.wait(guard, [&] { return release; });
    return true;
  };
  // Sleeps are replaced with a short fixed pause, so the idle loop polls quickly.
  params.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };

  list.AdmitForPrefetch(Device("A1"));
  std::thread worker([&] { DownloadJsonInAdvanceThreadProc(params); });
  {
    std::unique_lock guard(lock);
    // The wait is bounded, so a worker that never fetches fails the test instead of hanging it.
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return started; }));
  }
  // The search goes on while the first download hangs.
  list.AdmitForPrefetch(Device("B2"));
  list.AdmitForPrefetch(Device("C3"));
  cancel.store(1);
  {
    std::lock_guard guard(lock);
    release = true;
    changed.notify_all();
  }
  worker.join();

  EXPECT_EQ(fetched, std::vector<QString>{"A1"});
  EXPECT_EQ(list.At(0)->JsonPath.str(), "/cache/RidorirOzoraz_A1.json");
  EXPECT_TRUE(list.At(1)->JsonPath.empty());
  EXPECT_TRUE(list.At(2)->JsonPath.empty());
  EXPECT_EQ(list.PopPrefetchIndex(), 1) << "the rest stays queued";
}

}  // namespace
}  // namespace ridor
