// One run of the download engine with a headless owner, for
// scripts/bench-download.sh: downloads one URL into the working folder
// ($TMPDIR/RidorirOzoraz) through a local TLS server, then prints
//   <transfer seconds> <run seconds> <bytes> <status>
// where the transfer ends with the file complete and the run with the done
// message (the run also holds the engine's quarter-second wait before the
// hand-over). Exit code 0 when the engine reported success.
//
//   ridor-bench-download URL PORT CA_FILE
//
// The URL's host is sent to 127.0.0.1:PORT and CA_FILE is trusted instead of
// the system's store, through the HTTP layer's test routing. With
// RIDOR_BENCH_LOG set to a file path the engine writes its diagnostic log
// there (off by default: the log costs time on every read).
#include "catalogue/CatalogueReader.h"
#include "download/DownloadEngine.h"
#include "download/DownloadRun.h"
#include "download/UrlComponents.h"
#include "platform/DebugOutput.h"
#include "platform/HttpClient.h"
#include "shell/DialogPort.h"
#include "shell/Log.h"
#include "transfer/CurlTransport.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Receives the done message and nothing else.
class HeadlessOwner : public ridor::DialogPort {
 public:
  void PostAppMessage(int n, std::any payload) override {
    std::lock_guard lock(m_lock);
    if (n == ridor::kDownloadDoneMessage) {
      m_payload = std::move(payload);
      m_postedAt = Clock::now();
      m_posted.notify_all();
    }
  }
  ridor::LabelPort* Control(int) override { return nullptr; }
  void SetProgressPos(int, int) override {}

  std::any Wait(Clock::time_point* at) {
    std::unique_lock lock(m_lock);
    m_posted.wait(lock, [this] { return m_payload.has_value(); });
    *at = m_postedAt;
    return m_payload;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_posted;
  std::any m_payload;
  Clock::time_point m_postedAt;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s URL PORT CA_FILE SIZE_MB\n", argv[0]);
    return 2;
  }
  const QString url = QString::fromLocal8Bit(argv[1]);
  ridor::UrlComponents parts;
  if (!ridor::CrackUrl(url, &parts)) {
    std::fprintf(stderr, "not a URL: %s\n", argv[1]);
    return 2;
  }
  auto routing = std::make_shared<ridor::HttpRouting>();
  routing->caFile = QString::fromLocal8Bit(argv[3]);
  routing->loopbackPorts.append({parts.host, QString::fromLocal8Bit(argv[2]).toInt()});
  ridor::CurlTransport transport(routing);

  ridor::g_strLogFilePath = qEnvironmentVariable("RIDOR_BENCH_LOG");
  // The workers' In and Out lines would mix with the figures.
  ridor::SetDebugOutputSink([](const QString&) {});

  HeadlessOwner owner;
  ridor::DownloadRun run;
  ridor::ItemInfo item;
  item.URL = url;
  item.DownLoadFileName = QStringLiteral("bench.bin");
  // The catalogue's size, which bounds what the engine takes.
  item.SizeInMB = QString::fromLocal8Bit(argv[4]);
  item.SizeValue = ridor::SizeValueOf(item.SizeInMB.str());
  run.selection.push_back(item);
  run.mainDialog = &owner;
  run.runSwitch = 1;

  // The first quarter-second wait comes right after the file is complete.
  std::optional<Clock::time_point> transferEnd;
  std::mutex transferLock;
  const ridor::Sleeper sleeper = [&](std::chrono::milliseconds duration) {
    {
      std::lock_guard lock(transferLock);
      if (!transferEnd) {
        transferEnd = Clock::now();
      }
    }
    ridor::SleepFor(duration);
  };

  const auto start = Clock::now();
  run.downloadThread = ridor::WorkerThread::Start([&] { ridor::DownloadThreadProc(run, transport, sleeper); });
  Clock::time_point postedAt;
  const std::any payload = owner.Wait(&postedAt);
  ridor::DownloadThreadExit(run, payload, [](ridor::WorkerThread& worker) { worker.Join(); });

  const auto seconds = [start](Clock::time_point at) { return std::chrono::duration<double>(at - start).count(); };
  const qint64 bytes =
      QFileInfo(QStringLiteral("%1/RidorirOzoraz/bench.bin").arg(qEnvironmentVariable("TMPDIR"))).size();
  std::lock_guard lock(transferLock);
  std::printf("%.3f %.3f %lld %d\n", seconds(transferEnd.value_or(postedAt)), seconds(postedAt),
              static_cast<long long>(bytes), run.finallyDownloadStatus);
  return run.finallyDownloadStatus == 1 ? 0 : 1;
}
