#pragma once

#include "selfupdate/InstallerVerification.h"
#include "selfupdate/SelfUpdateIds.h"
#include "selfupdate/SelfUpdateVersion.h"
#include "selfupdate/SelfUpdateWorkers.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"
#include "transfer/HttpTransport.h"
#include "ui/kit/SkinDialog.h"

#include <QString>

#include <any>
#include <memory>

class QLabel;

namespace ridor {

class SkinProgressBar;

// The check for a newer version of the program at a normal start: fetches the
// model's catalogue, compares the Windows build it offers with the running
// version and either closes after about a second or downloads the newer
// executable, verifies it and closes with it ready for the hand-over. It shows
// no buttons; Escape and Enter do nothing, and a request to close the window
// is refused while any of its workers runs.
//
// After DoModal the start-up sequence reads m_bUpdateReady,
// m_strInstallerFilePath and m_strJsonFilePath.
class CSelfUpdateDlg : public SkinDialog {
  Q_OBJECT

 public:
  enum ControlId {
    IDC_STATIC_STATUS = kSelfUpdateStatusTextId,
    IDC_PROGRESS = kSelfUpdateProgressId,
    IDC_STATIC_CURRENT_VERSION = kSelfUpdateCurrentVersionId,
    IDC_STATIC_LATEST_VERSION = kSelfUpdateLatestVersionId,
    IDC_BTN_CLOSE = 1007,
  };

  // transport: the program's HTTPS transport, for the catalogue fetch and the
  // installer download.
  CSelfUpdateDlg(std::shared_ptr<HttpTransport> transport, double dpiZoomInRatio, QWidget* parent = nullptr);
  ~CSelfUpdateDlg() override;

  // The model the catalogue is fetched for; an empty name keeps "ABC123456",
  // the name used when no model is known.
  void SetModelName(const QString& model);

  // Who a downloaded build must come from. The program keeps the default
  // (the running executable's publisher); tests name a signed stand-in and
  // their own trust.
  void SetInstallerTrust(const InstallerTrust& trust);
  // How the catalogue fetch opens the firewall (tests keep the machine's
  // firewall as it is).
  void SetFirewallStep(SelfUpdateWorkers::FirewallStep step);

  QString m_strModelName;
  QString m_strJsonFilePath;
  QString m_strDownloadUrl;
  QString m_strInstallerFilePath;
  VersionNumbers m_currentVersion;
  VersionNumbers m_latestVersion;
  bool m_bUpdateReady = false;
  std::shared_ptr<WorkerThread> m_pRunningTextThread;
  std::shared_ptr<WorkerThread> m_pDownloadJsonFileThread;
  std::shared_ptr<WorkerThread> m_pDownloadInstallerThread;

 protected:
  void OnInitDialog() override;
  void OnDestroy() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;

 private:
  void JsonFileDownloadDone(std::any payload);
  void JsonFileDownloadFail(std::any payload);
  void InstallerDownloadDone(std::any payload);
  void InstallerDownloadFail(std::any payload);

  void StartInstallerDownload();
  // A success message: joins the worker that posted it and takes the path it
  // sent, logged as member and sent to the debugger output.
  QString TakePostedPath(std::shared_ptr<WorkerThread>& worker, const std::any& payload, const char* member);
  // A failure message: joins the worker that posted it, then ends the check
  // with "Update failed".
  void EndAfterFailure(std::shared_ptr<WorkerThread>& worker, const char* handler);
  // The common end of the check: stops the animation, fills the bar, shows
  // the text textId for about a second and ends the dialog with IDOK.
  void EndCheck(int textId, bool updateReady);
  void SetStatusText(const QString& text);
  static void PauseAndDispatch();

  // Set once the check has begun to end: a close request in its last second
  // must not end the dialog a second time.
  bool m_bEnding = false;
  // The running-text parameters: this dialog, control 1057 and the base text.
  StatusTarget m_runningText;
  std::shared_ptr<HttpTransport> m_transport;
  InstallerTrust m_installerTrust;
  SelfUpdateWorkers::FirewallStep m_firewallStep;

  QLabel* m_staticStatus;
  SkinProgressBar* m_progress;
  QLabel* m_staticCurrentVersion;
  QLabel* m_staticLatestVersion;
  DialogCaption m_caption;  // only the close picture, hidden
};

}  // namespace ridor
