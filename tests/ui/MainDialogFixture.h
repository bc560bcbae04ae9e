#pragma once

#include <QStringList>  // before the recorder, which uses it
#include "GuiTestApp.h"
#include "download/ProgressWorkers.h"
#include "shell/Log.h"
#include "shell/StringTable.h"

#include "support/RecordingMessageBoxes.h"
#include "support/VendorStandIn.h"
#include "ui/CRidorirOzorazDlg.h"
#include "ui/kit/UrlOpener.h"
#include "ui/kit/WaitForWorker.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace ridor::test {

// The two run workers of the main dialog, scripted for the dialog's own
// tests: they keep to the workers' side of the contract (status texts through
// the row labels, the hand-over queue, the run switch, the cancel flags, the
// done messages, the display workers they start) and let the test decide when
// the downloads may go on (OpenGate) and how the run ends (status).
class ScriptedRun {
 public:
  // The status posted once the downloads are done: non-zero gives each item row text 111, zero
  // gives 141.
  std::int32_t status = 1;
  // When set, the workers also start display workers: two at the first download item and one at
  // the start of install.
  bool withDisplayWorkers = false;

  void Attach(CRidorirOzorazDlg& dialog) {
    dialog.SetRunWorkers([this](UpdateRun& run) { Download(run); }, [this](UpdateRun& run) { Install(run); });
  }
  void OpenGate() { m_gate = true; }

  [[nodiscard]] int Started() const { return m_started; }
  [[nodiscard]] int Downloaded() const { return m_downloaded; }
  [[nodiscard]] int PausedTurns() const { return m_pausedTurns; }
  [[nodiscard]] int Ended() const { return m_ended; }
  [[nodiscard]] int DisplayWorkersRunning() const { return m_displayRunning; }

 private:
  // A short sleep between polls of the run flags, so the loops do not spin.
  static void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

  std::shared_ptr<WorkerThread> StartDisplay(std::function<void()> routine) {
    // Counted before the thread starts, so the count is already up when Start returns.
    ++m_displayRunning;
    return WorkerThread::Start([this, routine = std::move(routine)] {
      routine();
      --m_displayRunning;
      ++m_ended;
    });
  }

  void Download(UpdateRun& run) {
    ++m_started;
    for (std::size_t i = 0; i < run.selection.size(); ++i) {
      const ItemInfo& item = run.selection[i];
      item.StatusLabel->SetTextAndRepaint(QStringLiteral("Downloading"));
      // The null thread handle guards the start, so the display workers are started once per run
      // rather than once per item.
      if (withDisplayWorkers && !run.downloadRunningTextThread) {
        run.downloadStatus.Point(item.Owner, item.StatusLabel);
        run.downloadStatus.SetText(QStringLiteral("Downloading"));
        run.downloadStatusStop = 0;
        run.downloadRunningTextThread =
            StartDisplay([&run] { DownloadRunningTextThreadProc(run.downloadStatus, run.downloadStatusStop); });
        run.speedStop = 0;
        run.calculateDownloadSpeedThread = StartDisplay(
            [&run] { CalculateDownloadSpeedThreadProc(run.mainDialog, run.downloadedBytes, run.speedStop); });
      }
      for (;;) {
        // Cancel is checked first, so Reset or a close ends the worker even while the gate is
        // shut.
        if (run.cancelDownload != 0) {
          ++m_ended;
          return;
        }
        // Both the test's gate and the dialog's run switch must be open; with the gate open but
        // the switch off, each turn counts as paused, which is how the pause test sees the worker
        // held.
        if (m_gate && run.runSwitch != 0) {
          break;
        }
        if (m_gate) {
          ++m_pausedTurns;
        }
        Nap();
      }
      item.StatusLabel->SetTextAndRepaint(LoadText(status != 0 ? 111 : 141));
      // The entry carries the item's index in selection, which Install uses to find the row.
      run.downloadedFiles.Append({static_cast<std::int32_t>(i), QStringLiteral("package%1.zip").arg(i)});
      ++m_downloaded;
    }
    // Delivered through the dialog's event queue, so the test must process events before the mode
    // changes.
    run.mainDialog->PostAppMessage(kDownloadDoneMessage, std::int32_t{status});
    ++m_ended;
  }

  void Install(UpdateRun& run) {
    if (withDisplayWorkers) {
      // The status animation, idle until an item arrives.
      run.runningTextStop = 0;
      run.runningTextThread = StartDisplay([&run] { RunningTextThreadProc(run.runningText, run.runningTextStop); });
    }
    for (;;) {
      if (run.cancelInstall != 0) {
        ++m_ended;
        return;
      }
      if (run.runSwitch == 0) {
        Nap();
        continue;
      }
      // Ends only when downloadFinished is set and the queue is empty, so files queued just before
      // the download ended are still installed.
      if (run.downloadFinished != 0 && run.downloadedFiles.Count() == 0) {
        break;
      }
      const auto entry = run.downloadedFiles.TakeFront();
      if (!entry) {
        Nap();
        continue;
      }
      ItemInfo& item = run.selection[static_cast<std::size_t>(entry->index)];
      run.runningText.Point(item.Owner, item.StatusLabel);
      run.runningText.SetText(LoadText(132));
      run.runningText.Clear();
      item.StatusLabel->SetTextAndRepaint(LoadText(133));
      item.Installed = 1;
    }
    run.mainDialog->PostAppMessage(kInstallDoneMessage, {});
    ++m_ended;
  }

  // Atomics, because the workers update them on their own threads while the test reads them on the
  // GUI thread.
  std::atomic<bool> m_gate{false};
  std::atomic<int> m_started{0};
  std::atomic<int> m_downloaded{0};
  std::atomic<int> m_pausedTurns{0};
  std::atomic<int> m_ended{0};
  std::atomic<int> m_displayRunning{0};
};

// Catalogue entries as the vendor writes them.
inline QByteArray CatalogueEntry(const QString& name, const char* size, const QString& file,
                                 const char* os = "Windows 10, Windows 11") {
  // %4 fills both the download path and file_name, so each entry downloads under its own file
  // name; lang_version is fixed at 1.0.
  return QStringLiteral(R"({"os_support":"%1","display_name":"%2","package_size":"%3",)"
                        R"("download_url":"https://downloads.durorir.example/pkg/%4","lang_version":"1.0",)"
                        R"("file_name":"%4"})")
      .arg(QString::fromLatin1(os), name, QString::fromLatin1(size), file)
      .toUtf8();
}
inline QByteArray Driver(const char* name, const char* size, const char* file) {
  return CatalogueEntry(QString::fromUtf8(name), size, QString::fromUtf8(file));
}
inline QByteArray Application(const QString& name, const char* size, const QString& file) {
  return CatalogueEntry(name, size, file);
}
inline QByteArray CatalogueDocument(const std::vector<QByteArray>& drivers, const std::vector<QByteArray>& software) {
  const auto list = [](const std::vector<QByteArray>& entries) {
    QByteArrayList all(entries.begin(), entries.end());
    // Joined with commas inside brackets to form a JSON array; an empty vector gives [].
    return "[" + all.join(',') + "]";
  };
  // The shape the dialog reads: a Success status and a result holding a Driver array and a
  // Software array.
  return R"({"status":"Success","result":{"Driver":)" + list(drivers) + R"(,"Software":)" + list(software) + "}}";
}

// The device every test shows the dialog for.
inline DeviceInfo Device() {
  DeviceInfo device;
  device.Vendor = QStringLiteral("Durorir");
  device.Model = QStringLiteral("V100");
  device.ConnectType = ConnectUsb;
  return device;
}

// A working folder of its own, the log on, the browser and the message boxes
// recorded, English, and the stand-in vendor service serving V100's catalogue.
class MainDialogFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureGuiApp();
    InstallWorkerEndWakeup();  // as the start-up does
    s_stand = new VendorStandIn();
    // The result is kept and asserted in each SetUp, so a failed start is reported by every test.
    s_standStarted = s_stand->Start();
  }
  static void TearDownTestSuite() {
    delete s_stand;
    s_stand = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_standStarted);
    // Clears any fault a previous test set.
    s_stand->SetFault(VendorStandIn::Fault::None);
    // The folder must exist before TMPDIR points into it; anything the dialog writes under the
    // temporary path, including the run test's download, is then removed with m_temp.
    ASSERT_TRUE(m_temp.isValid());
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    SetInterfaceLanguage(1033);
    // Opened links are recorded instead of going to a browser.
    SetUrlOpener([this](const QString& url) { m_opened.push_back(url); });
    g_strLogFilePath = m_temp.filePath(QStringLiteral("RidorirOzoraz.log"));
  }
  void TearDown() override {
    // Undoes SetUp, so later tests do not open links through this fixture or write a log into its
    // deleted folder.
    SetUrlOpener({});
    g_strLogFilePath.clear();
    SetInterfaceLanguage(1033);
    ::unsetenv("TMPDIR");
  }

  static void Serve(const std::vector<QByteArray>& drivers, const std::vector<QByteArray>& software = {}) {
    s_stand->SetCatalogue(QStringLiteral("V100"), CatalogueDocument(drivers, software));
  }

  // The dialog for the device, shown (its start fetches and reads the
  // catalogue).
  static std::unique_ptr<CRidorirOzorazDlg> Open(double ratio) {
    auto dialog = std::make_unique<CRidorirOzorazDlg>(s_stand->Transport(), Device(), QString(), ratio);
    dialog->show();
    return dialog;
  }

  [[nodiscard]] QString LogContent() const {
    QFile file(g_strLogFilePath);
    // Empty when the log was never written.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  static inline VendorStandIn* s_stand = nullptr;
  static inline bool s_standStarted = false;
  QTemporaryDir m_temp;
  std::vector<QString> m_opened;
  RecordingMessageBoxes m_boxes;
};

}  // namespace ridor::test
