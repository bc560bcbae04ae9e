#pragma once

#include "devices/DeviceList.h"
#include "devicesearch/CataloguePrefetch.h"
#include "devicesearch/DeviceSearch.h"
#include "discovery/IpDiscovery.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"
#include "ui/kit/SkinDialog.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace ridor {

class CButtonST;
class CListBoxST;
class SkinProgressBar;

// The device selection dialog: searches USB and the network for the vendor's
// devices as soon as it opens, lists them, and lets the user search again
// (Refresh), look at a typed address (Device IP Address) and confirm a row
// (Next). Every search runs on workers that report with WM_APP+1 (full
// search) and WM_APP+2 (address search); while one runs the push buttons are
// disabled and Cancel and close are refused.
//
// Threads: the dialog's thread owns the controls and the worker handles. The
// workers reach it only through the status text exchange, the device list's
// lock and the two posted messages.
class CSelectScannerDlg : public SkinDialog {
  Q_OBJECT

 public:
  enum ControlId {
    IDC_BTN_OK = 1,
    IDC_STATIC_NOTICE = 1000,
    IDC_BTN_REFRESH = 1001,
    IDC_BTN_CANCEL = 1002,
    IDC_STATIC_HEADING = 1004,
    IDC_LIST_DEVICES = 1005,
    IDC_BTN_MINIMIZE = 1006,
    IDC_BTN_CLOSE = 1007,
    IDC_STATIC_TITLE = 1008,
    IDC_BTN_ICON = 1009,
    IDC_STATIC_STATUS = 1060,
    IDC_PROGRESS = 1061,
    IDC_BTN_SET_IP = 1064,
  };

  // Where the searches look, how long they wait and where catalogues come
  // from. Production: the machine's USB view and network, DownloadJsonFile
  // over the program's transport into BuildCatalogueCachePath, and the IP
  // address dialog; tests replace them.
  struct Services {
    // The full search routine (UpdateDeviceListThreadProc) and its options.
    std::function<void(const UpdateDeviceListParams&)> fullSearch;
    DeviceSearchOptions search;
    // Pre-fetch of the full search: writes model's catalogue to path.
    std::function<bool(const QString& model, const QString& path)> prefetch;
    std::function<QString(const QString& model)> cachePath;
    // Catalogue fetch of a find at a typed address.
    CatalogueFetch addressFetch;
    // Asks for an address: nothing when the IP address dialog was cancelled,
    // otherwise its address text (empty when incomplete).
    std::function<std::optional<QString>(QWidget* parent, double dpiZoomInRatio)> askAddress;
  };
  static Services DefaultServices(const std::shared_ptr<HttpTransport>& transport);

  CSelectScannerDlg(const std::shared_ptr<HttpTransport>& transport, double dpiZoomInRatio, QWidget* parent = nullptr);
  CSelectScannerDlg(double dpiZoomInRatio, Services services, QWidget* parent = nullptr);
  ~CSelectScannerDlg() override;

  // Copies the selected row's entry of the process-wide list into device;
  // leaves it untouched when no row is selected.
  void GetSelectedDevice(DeviceInfo& device) const;
  [[nodiscard]] int CurSel() const { return m_nCurSel; }
  // True while a worker of this dialog runs.
  [[nodiscard]] bool AnyWorkerRunning() const;

  // The process-wide device list with its pre-fetch queue, and the pre-fetch
  // cancel word.
  static DeviceList m_DevInfoList;
  static StopFlag m_bCancelDownloadJsonInAdvanceThread;

 protected:
  void OnInitDialog() override;
  void OnDestroy() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;

 private:
  void StartFullSearch();
  void StartMarquee();
  void StartRunningText(int textId);
  void StopSearchDisplay();
  void WaitFor(std::shared_ptr<WorkerThread>& worker, const char* waitLine);
  void UpdateDeviceListDone();
  void SearchDeviceByIPDone(std::any payload);
  void InitListBox();
  void SwitchUI(int mode);
  void EnablePushButtons(bool enable);
  void OnBnClickedBtnRefresh();
  void OnBnClickedBtnSetIp();
  void CloseGuard();

  Services m_services;
  int m_nCurSel = -1;
  QString m_strIPAddr;
  QByteArray m_strIPAddrA;

  // The status animation's shared data: m_strRunningText and the pair
  // {dialog, status control}.
  StatusTarget m_runningText;
  StopFlag m_bStopRunningText{0};

  UpdateDeviceListParams m_searchParams;
  CataloguePrefetchParams m_prefetchParams;
  SearchDeviceByIpParams m_addressParams;

  std::shared_ptr<WorkerThread> m_pRunningTextThread;
  std::shared_ptr<WorkerThread> m_pUpdateDeviceListThread;
  std::shared_ptr<WorkerThread> m_pSearchDeviceByIPThread;
  std::shared_ptr<WorkerThread> m_pDownloadJsonInAdvanceThread;

  CButtonST* m_btnOK;
  CButtonST* m_btnCancel;
  CButtonST* m_btnRefresh;
  CButtonST* m_btnSetIp;
  DialogCaption m_caption;
  QLabel* m_staticHeading;
  CListBoxST* m_listDevices;
  QLabel* m_staticStatus;
  SkinProgressBar* m_progress;
  QLabel* m_staticNotice;
};

}  // namespace ridor
