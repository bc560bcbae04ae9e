#pragma once

#include "catalogue/ItemInfo.h"
#include "devices/DeviceInfo.h"
#include "ui/kit/SkinDialog.h"
#include "update/UpdateRun.h"
#include "update/UpdateRunWorkers.h"
#include "update/UpdateRunner.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;

namespace ridor {

class CButtonST;

// The main update window for one device: loads the model's catalogue, shows
// one check-box row per item with its size, and drives the download engine
// and the install worker through Install / Pause / Resume, Reset and Close,
// ending in a final view that tells success or failure.
//
// Everything here runs on the GUI thread. The workers share the dialog's
// UpdateRun (flags, queue, worker handles, the selection list), which the
// dialog's UpdateRunner starts, stops and ends; they set row status texts
// through the dialog's label ports and post WM_APP+1 (download done) and
// WM_APP+2 (install done). Every join goes through WaitForWorker, so the
// workers' blocking label calls and message boxes are served meanwhile, and
// no worker outlives the dialog.
class CRidorirOzorazDlg : public SkinDialog {
  Q_OBJECT

 public:
  enum ControlId {
    IDC_BTN_MINIMIZE = 1006,
    IDC_BTN_CLOSE = 1007,
    IDC_STATIC_TITLE = 1008,
    IDC_BTN_ICON = 1009,
    IDC_STATIC_HEADING = 1010,
    IDC_STATIC_PROMPT = 1012,
    IDC_BTN_RESET = 1013,
    IDC_BTN_INSTALL = 1014,
    IDC_STATIC_TOTAL = 1015,
    IDC_STATIC_MESSAGE = 1016,
    IDC_FIRST_ITEM_CHECK = 1017,   // 1017 + r: row r's check box (range to 1036)
    IDC_FIRST_ITEM_STATUS = 1037,  // 1037 + r: row r's status label
    IDC_STATIC_SPEED = 1063,
    IDC_BTN_MANUAL_DOWNLOAD = 1066,
  };
  // The rows the bookkeeping covers (0 to 9); the catalogue reader keeps no
  // more items than that.
  static constexpr int kMaxRows = 10;

  // transport: the program's HTTPS transport, for the catalogue fetch and
  // the download engine; device: the application's device record; jsonPath:
  // the catalogue file handed over by the self-update check or the pre-fetch
  // (may be empty).
  CRidorirOzorazDlg(std::shared_ptr<HttpTransport> transport, const DeviceInfo& device, const QString& jsonPath,
                    double dpiZoomInRatio, QWidget* parent = nullptr);
  ~CRidorirOzorazDlg() override;

  // The routines a run starts on its two worker threads: by default the
  // download engine and the install worker; tests and the screenshot renderer
  // give their own.
  void SetRunWorkers(RunWorkerRoutine download, RunWorkerRoutine install);

  void SwitchUIMode(int mode);
  void RefreshItemRows();

  // Handlers (public so that the start-up and tests can drive them the way
  // the controls do).
  void OnBnClickedBtnInstall();
  void OnBnClickedBtnReset();
  void OnBnClickedMfcbuttonClose();
  void OnBnClickedBtnManualDownload();
  void OnItemCheck(int id);
  void DownloadThreadExit(std::any statusWord);
  void InstallThreadExit();

  // State, for the start-up and tests.
  [[nodiscard]] const std::vector<ItemInfo>& Items() const { return m_ItemInfoPool; }
  [[nodiscard]] const UpdateRun& Run() const { return m_run; }
  [[nodiscard]] double TotalMB() const { return m_dTotalSize; }
  [[nodiscard]] int SelectMode() const { return m_bSelectMode; }
  [[nodiscard]] int Running() const { return m_bRunning; }
  [[nodiscard]] int FinallyDownloadStatus() const { return m_run.finallyDownloadStatus; }
  [[nodiscard]] bool AnyWorkerHeld() const;
  [[nodiscard]] CButtonST* RowCheck(int r) const;
  [[nodiscard]] QLabel* RowStatus(int r) const;
  [[nodiscard]] int RowCount() const { return static_cast<int>(m_rowChecks.size()); }

 protected:
  void OnInitDialog() override;
  void OnDestroy() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;

 private:
  void CreateFonts();
  void SetUpButtons();
  void SizeManualDownloadButton();
  bool LoadItems();
  void BuildRows();
  void StopAllWorkers();
  void WaitForHeldWorker(std::shared_ptr<WorkerThread>& worker, const char* name);
  void StartRun();
  void CloseDialog(bool pageAlreadyOpened);
  void OpenDownloadPage();
  void RepaintAll();
  // OnItemCheck; with followInstall false the Install button keeps its state.
  void ItemChecked(int id, bool followInstall);

  DeviceInfo m_devInfo;
  QString m_strJsonPath;
  QString strCountry;

  std::vector<ItemInfo> m_ItemInfoPool;
  // The selection list, flags, queue, worker handles and
  // m_bFinallyDownloadStatus (finallyDownloadStatus).
  std::shared_ptr<HttpTransport> m_transport;
  UpdateRun m_run;
  UpdateRunner m_runner;

  double m_dTotalSize = 0.0;
  std::int32_t m_bSelectMode = 1;
  std::int32_t m_bRunning = 0;

  DialogCaption m_caption;
  QLabel* m_staticHeading;
  QLabel* m_staticPrompt;
  QLabel* m_staticTotal;
  QLabel* m_staticMessage;
  QLabel* m_staticSpeed;
  CButtonST* m_btnReset;
  CButtonST* m_btnInstall;
  CButtonST* m_btnManualDownload;
  std::vector<CButtonST*> m_rowChecks;
  std::vector<QLabel*> m_rowStatus;
};

}  // namespace ridor
