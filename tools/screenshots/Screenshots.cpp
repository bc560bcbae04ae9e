// Renders the dialogs offscreen into PNG files, one per dialog and interface
// language:  ridor_screenshots OUTPUT_DIR   (see scripts/screenshots.sh)
#include "app/StringTable.h"
#include "discovery/DeviceList.h"
#include "ui/CLicenseAgreementDlg.h"
#include "ui/CSelectScannerDlg.h"
#include "ui/CSetIPAddrDlg.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/CIPAddressCtrl.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/KitSetup.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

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

// The device selection dialog after a search that found devices (nothing is
// sent anywhere: the search is replaced by one that lists them at once).
ridor::CSelectScannerDlg::Services FoundDevices(bool any) {
  ridor::CSelectScannerDlg::Services services = ridor::CSelectScannerDlg::DefaultServices();
  services.fullSearch = [any](const ridor::UpdateDeviceListParams& params) {
    params.list->Clear();
    if (any) {
      ridor::DeviceInfo usb;
      usb.Vendor.set(QStringLiteral("Durorir"));
      usb.Model.set(QStringLiteral("V300"));
      params.list->Admit(usb);
      ridor::DeviceInfo network = usb;
      network.Model.set(QStringLiteral("P500"));
      network.ConnectType = ridor::ConnectNetworkPrinter;
      network.IP.set(QStringLiteral("192.168.0.20"));
      params.list->Admit(network);
    }
    params.dialog->PostAppMessage(1, {});
  };
  services.prefetch = [](const QString&, const QString&) { return false; };
  return services;
}

void WaitForSearchEnd(ridor::CSelectScannerDlg& dialog) {
  auto* refresh = dialog.GetDlgItem(ridor::CSelectScannerDlg::IDC_BTN_REFRESH);
  for (int i = 0; i < 1000 && !refresh->isEnabled(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: ridor_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  ridor::InstallDialogKitServices();

  struct Language {
    std::uint16_t id;
    const char* tag;
  };
  const Language languages[] = {{1033, "en"}, {1031, "de"}, {2052, "zh-CN"}};
  bool ok = true;
  for (const Language& language : languages) {
    ridor::SetInterfaceLanguage(language.id);
    const QString suffix = QStringLiteral("_%1.png").arg(QString::fromLatin1(language.tag));
    {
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
    for (const bool any : {true, false}) {
      ridor::CSelectScannerDlg dialog(1.0, FoundDevices(any));
      ok &= Shoot(dialog, out + (any ? QStringLiteral("/select-device") : QStringLiteral("/no-device")) + suffix,
                  [&dialog] { WaitForSearchEnd(dialog); });
    }
  }
  return ok ? 0 : 1;
}
