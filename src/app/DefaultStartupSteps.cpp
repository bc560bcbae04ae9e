#include "app/DefaultStartupSteps.h"

#include "shell/BuildSettings.h"
#include "shell/MessageBoxService.h"
#include "shell/SystemHelpers.h"
#include "transfer/ConnectivityCheck.h"
#include "transfer/CurlTransport.h"
#include "transfer/ProgramTransport.h"
#include "ui/CLicenseAgreementDlg.h"
#include "ui/CRidorirOzorazDlg.h"
#include "ui/CSelectScannerDlg.h"
#include "ui/CSelfUpdateDlg.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/GuiThread.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <thread>

namespace ridor {

bool ActivateVisibleDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Durorir Update")) {
      if (widget->isMinimized()) {
        widget->showNormal();
      }
      widget->raise();
      widget->activateWindow();
      return true;
    }
  }
  return false;
}

StartupSteps DefaultStartupSteps(const CRidorirOzorazApp& app) {
  const double ratio = app.m_dpiZoomInRatio;
  // The program's one HTTPS transport: the real hosts (or the mirror the
  // administrator's settings name), the system's certificate store. Shared by
  // the steps and the dialogs they open. A refused settings file is logged
  // and leaves a transport that refuses every connection: the program then
  // behaves as without a network.
  const std::shared_ptr<HttpTransport> transport =
      MakeProgramTransport(QString::fromUtf8(settings::AdminSettingsFile), std::make_shared<CurlTransport>()).transport;
  StartupSteps steps;
  steps.checkConnection = [transport](const QString& url) { return CheckVendorConnection(*transport, url); };
  steps.showLink = [ratio](int firstId, int secondId) {
    CShowLinkDlg dialog(ratio);
    dialog.SetMessageIds(firstId, secondId);
    dialog.DoModal();
  };
  steps.showError = [](const QString& text) { ShowMessageBox(text, BoxIcon::Error); };
  steps.runSelfUpdate = [ratio, transport](const QString& model) {
    CSelfUpdateDlg dialog(transport, ratio);
    dialog.SetModelName(model);
    dialog.DoModal();
    return SelfUpdateOutcome{dialog.m_strJsonFilePath, dialog.m_bUpdateReady, dialog.m_strInstallerFilePath};
  };
  steps.addFirewallRules = [](const QString& prefix) { AddFirewallRules(prefix.toLatin1().constData()); };
  steps.runLicense = [ratio] {
    CLicenseAgreementDlg dialog(ratio);
    return dialog.DoModal() == IDOK;
  };
  steps.runSelectDevice = [ratio, transport](DeviceInfo& device) {
    CSelectScannerDlg dialog(transport, ratio);
    const int result = dialog.DoModal();
    if (result == IDOK) {
      device.clear();
      dialog.GetSelectedDevice(device);
    }
    return result;
  };
  steps.runMainDialog = [ratio, transport](const DeviceInfo& device, const QString& jsonFilePath) {
    CRidorirOzorazDlg dialog(transport, device, jsonFilePath, ratio);
    dialog.DoModal();
  };
  steps.activateOwnWindow = [] {
    // Asked on the marker's thread: the answer comes from the GUI thread.
    bool activated = false;
    RunOnGuiThread(qApp, [&activated] { activated = ActivateVisibleDialog(); });
    return activated;
  };
  steps.startRelaunch = [&app](const QString& program, int mode) { return app.StartRelaunchedInstance(program, mode); };
  steps.sleep = [](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
  return steps;
}

}  // namespace ridor
