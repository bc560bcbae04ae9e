// Renders the dialogs offscreen into PNG files, one per dialog and interface
// language:  ridor_screenshots OUTPUT_DIR   (see scripts/screenshots.sh)
#include "devices/DeviceList.h"
#include "download/ProgressWorkers.h"
#include "shell/Format.h"
#include "shell/StringTable.h"
#include "transfer/CurlTransport.h"
#include "ui/CLicenseAgreementDlg.h"
#include "ui/CRidorirOzorazDlg.h"
#include "ui/CSelectScannerDlg.h"
#include "ui/CSetIPAddrDlg.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CIPAddressCtrl.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/KitSetup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The program's transport, as the start-up gives it to the dialogs.
std::shared_ptr<ridor::HttpTransport> Transport() {
  // A function-local static, built on the first call and shared by every dialog built during the
  // run.
  static const auto transport = std::make_shared<ridor::CurlTransport>();
  return transport;
}

// Shows the dialog and processes events so it is laid out and painted. If given, prepare runs
// next, followed by another round of events so its changes are drawn. Then the whole widget is
// grabbed and saved. The dialog is always ended with IDCANCEL, even when saving failed, and the
// save result is returned.
bool Shoot(ridor::SkinDialog& dialog, const QString& path, const std::function<void()>& prepare = {}) {
  dialog.show();
  QCoreApplication::processEvents();
  if (prepare) {
    prepare();
    QCoreApplication::processEvents();
  }
  const bool saved = dialog.grab().save(path);
  if (!saved) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
  dialog.EndDialog(ridor::IDCANCEL);
  return saved;
}

// A catalogue of a driver and three applications, as the main dialog reads
// it from the file handed over at start.
QString WriteCatalogue(const QTemporaryDir& dir) {
  // Builds one catalogue entry. The file name fills %3 twice, once at the end of the download URL
  // and once as file_name.
  const auto entry = [](const char* name, const char* size, const char* file) {
    return QStringLiteral(R"({"os_support":"Windows 10, Windows 11","display_name":"%1","package_size":"%2",)"
                          R"("download_url":"https://downloads.durorir.example/%3","lang_version":"1.0",)"
                          R"("file_name":"%3"})")
        .arg(QString::fromLatin1(name), QString::fromLatin1(size), QString::fromLatin1(file));
  };
  // One driver and three applications; the four entries fill %1 to %4 in that order.
  const QString document = QStringLiteral(R"({"status":"Success","result":{"Driver":[%1],"Software":[%2,%3,%4]}})")
                               .arg(entry("V100 Scanner Driver", "7.25MB", "V100_Driver_V1.05.zip"),
                                    entry("Capture Studio", "48.60MB", "CaptureStudio_V2.1.zip"),
                                    entry("Document Organizer", "112.30MB", "DocOrganizer_V14.2.zip"),
                                    entry("Card Reader", "21.00MB", "CardReader_V3.0.zip"));
  const QString path = dir.filePath(QStringLiteral("RidorirOzoraz_V100.json"));
  QFile file(path);
  // An empty path is returned when the file cannot be created. main then treats the run as failed
  // but still takes the shots.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return {};
  }
  file.write(document.toUtf8());
  return path;
}

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// The first selected item downloading, the speed shown; while paused the
// row shows the pause text. Runs until the dialog cancels it.
void ShowDownloading(ridor::UpdateRun& run) {
  const ridor::ItemInfo& item = run.selection.front();
  // Starting at -1 means the first pass always writes the texts. After that they are rewritten
  // only when the run switch flips between zero and nonzero.
  int shown = -1;  // the run switch the texts show
  while (run.cancelDownload == 0) {
    const int now = run.runSwitch == 0 ? 0 : 1;
    if (now != shown) {
      shown = now;
      const bool paused = now == 0;
      // Both texts show a fixed 42.50 %. The running text puts three full-width full stops
      // (U+FF0E) between the loaded text and the number.
      item.StatusLabel->SetTextAndRepaint(
          paused ? ridor::Format("%s %.2lf %%", ridor::LoadText(129), 42.5)
                 : ridor::Format("%s\uFF0E\uFF0E\uFF0E %.2lf %%", ridor::LoadText(108), 42.5));
      // While paused the speed label is cleared; while running it shows the fixed figure formatted
      // by FormatDownloadSpeed.
      run.mainDialog->Control(ridor::kSpeedLabelId)
          ->SetTextAndRepaint(paused ? QString() : ridor::FormatDownloadSpeed(1288490));
    }
    Nap();
  }
}

// An install worker that does nothing until the dialog sets cancelInstall.
void WaitForCancel(ridor::UpdateRun& run) {
  while (run.cancelInstall == 0) {
    Nap();
  }
}

// A run that succeeds at once.
void FinishDownloads(ridor::UpdateRun& run) {
  // Posts the download done message at once, with a payload of 1.
  run.mainDialog->PostAppMessage(ridor::kDownloadDoneMessage, std::int32_t{1});
}
void FinishInstalls(ridor::UpdateRun& run) {
  // Waits for the download to be marked finished, or for a cancel. Then it marks every selected
  // item installed and posts the install done message with an empty payload.
  while (run.downloadFinished == 0 && run.cancelInstall == 0) {
    Nap();
  }
  for (ridor::ItemInfo& item : run.selection) {
    item.Installed = 1;
  }
  run.mainDialog->PostAppMessage(ridor::kInstallDoneMessage, {});
}

// Pumps events for up to 10 seconds, each call handling events for at most 20 ms, until the
// condition holds. The final processEvents lets the last change paint; the function returns the
// same way on timeout.
void DispatchUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QCoreApplication::processEvents();
}

// Takes four shots per language: selection, running, paused and final. Each one uses a freshly
// built dialog, so no state carries over from the previous shot.
bool ShootMainDialog(const QString& catalogue, const QString& prefix, const QString& suffix) {
  ridor::DeviceInfo device;
  device.Vendor = QStringLiteral("Durorir");
  device.Model = QStringLiteral("V100");
  bool ok = true;
  {
    ridor::CRidorirOzorazDlg dialog(Transport(), device, catalogue, 1.0);
    ok &= Shoot(dialog, prefix + QStringLiteral("main-select") + suffix, [&dialog] { dialog.RowCheck(1)->click(); });
  }
  for (const bool paused : {false, true}) {
    ridor::CRidorirOzorazDlg dialog(Transport(), device, catalogue, 1.0);
    dialog.SetRunWorkers(ShowDownloading, WaitForCancel);
    ok &= Shoot(dialog, prefix + (paused ? QStringLiteral("main-paused") : QStringLiteral("main-running")) + suffix,
                [&dialog, paused] {
                  dialog.RowCheck(1)->click();
                  // For the paused shot, install is clicked twice. The wait then looks for text
                  // 129, which ShowDownloading writes only while the run switch is 0.
                  auto* install = dialog.Item<QAbstractButton>(ridor::CRidorirOzorazDlg::IDC_BTN_INSTALL);
                  install->click();
                  if (paused) {
                    install->click();
                  }
                  // The grab must come after ShowDownloading has written row 0's status. Otherwise
                  // the shot would show the row before the run started.
                  DispatchUntil([&dialog, paused] {
                    const QString text = dialog.RowStatus(0)->text();
                    return text.startsWith(ridor::LoadText(paused ? 129 : 108));
                  });
                });
  }
  {
    ridor::CRidorirOzorazDlg dialog(Transport(), device, catalogue, 1.0);
    dialog.SetRunWorkers(FinishDownloads, FinishInstalls);
    ok &= Shoot(dialog, prefix + QStringLiteral("main-final") + suffix, [&dialog] {
      dialog.Item<QAbstractButton>(ridor::CRidorirOzorazDlg::IDC_BTN_INSTALL)->click();
      // The final shot waits until SelectMode returns 0, after both workers have posted their done
      // messages.
      DispatchUntil([&dialog] { return dialog.SelectMode() == 0; });
    });
  }
  return ok;
}

// The device selection dialog after a search that found devices (nothing is
// sent anywhere: the search is replaced by one that lists them at once).
ridor::CSelectScannerDlg::Services FoundDevices(bool any) {
  // Starts from the default services and replaces only the search and the prefetch. The search
  // fills the list at once and posts message 1 to the dialog, whether or not it admitted any
  // devices.
  ridor::CSelectScannerDlg::Services services = ridor::CSelectScannerDlg::DefaultServices(Transport());
  services.fullSearch = [any](const ridor::UpdateDeviceListParams& params) {
    params.list->Clear();
    if (any) {
      ridor::DeviceInfo usb;
      usb.Vendor.set(QStringLiteral("Durorir"));
      usb.Model.set(QStringLiteral("V300"));
      params.list->Admit(usb);
      // Copied from the USB device, so the vendor carries over. Only the model, connection type
      // and IP differ.
      ridor::DeviceInfo network = usb;
      network.Model.set(QStringLiteral("P500"));
      network.ConnectType = ridor::ConnectNetworkPrinter;
      network.IP.set(QStringLiteral("192.168.0.20"));
      params.list->Admit(network);
    }
    params.dialog->PostAppMessage(1, {});
  };
  // The prefetch always reports false.
  services.prefetch = [](const QString&, const QString&) { return false; };
  return services;
}

void WaitForSearchEnd(ridor::CSelectScannerDlg& dialog) {
  auto* refresh = dialog.GetDlgItem(ridor::CSelectScannerDlg::IDC_BTN_REFRESH);
  // Polls for up to 1000 rounds of at most 10 ms each, until the refresh button is enabled again.
  // Shoot's next processEvents then paints the final state.
  for (int i = 0; i < 1000 && !refresh->isEnabled(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // The offscreen platform is set only when none is given, so the caller can still choose another
  // one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  // The kit services are installed after the application exists and before any dialog is built.
  ridor::InstallDialogKitServices();
  if (argc != 2) {
    std::fprintf(stderr, "usage: ridor_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  struct Language {
    std::uint16_t id;
    const char* tag;
  };
  // Each language pairs the id passed to SetInterfaceLanguage with the tag used in file names, for
  // example _de.png.
  const Language languages[] = {{1033, "en"}, {1031, "de"}, {2052, "zh-CN"}};
  QTemporaryDir catalogueDir;
  // The catalogue lives in a temporary folder that is removed when catalogueDir is destroyed at
  // the end of main.
  const QString catalogue = WriteCatalogue(catalogueDir);
  bool ok = !catalogue.isEmpty();
  for (const Language& language : languages) {
    // The language is set before any dialog of this pass is built, so each dialog loads its texts
    // in that language.
    ridor::SetInterfaceLanguage(language.id);
    const QString suffix = QStringLiteral("_%1.png").arg(QString::fromLatin1(language.tag));
    {
      // Each dialog lives in its own block, so it is destroyed before the next one is built.
      ridor::CLicenseAgreementDlg dialog(1.0);
      ok &= Shoot(dialog, out + QStringLiteral("/license") + suffix);
    }
    {
      ridor::CSetIPAddrDlg dialog(1.0);
      ok &= Shoot(dialog, out + QStringLiteral("/ip-address") + suffix, [&dialog] {
        auto* control = dialog.Item<ridor::CIPAddressCtrl>(ridor::CSetIPAddrDlg::IDC_IPADDRESS);
        control->SetAddress(192, 168, 0, 20);
      });
    }
    {
      ridor::CShowLinkDlg dialog(1.0);
      dialog.SetMessageIds(109, 138);
      ok &= Shoot(dialog, out + QStringLiteral("/no-updates") + suffix);
    }
    {
      ridor::CShowLinkDlg dialog(1.0);
      dialog.SetMessageIds(140, 138);
      ok &= Shoot(dialog, out + QStringLiteral("/no-internet") + suffix);
    }
    ok &= ShootMainDialog(catalogue, out + QStringLiteral("/"), suffix);
    for (const bool any : {true, false}) {
      ridor::CSelectScannerDlg dialog(1.0, FoundDevices(any));
      ok &= Shoot(dialog, out + (any ? QStringLiteral("/select-device") : QStringLiteral("/no-device")) + suffix,
                  [&dialog] { WaitForSearchEnd(dialog); });
    }
  }
  return ok ? 0 : 1;
}
