/*
 * Runs the device selection dialog. On init it starts three workers: a full search, a catalogue
 * pre-fetch and a running-text animation. When app message 1 arrives it joins all three, fills the
 * list from the process-wide device list, and shows either the list or the no-device notice. The
 * Set IP button asks for an address and starts an address search worker plus the animation; app
 * message 2 joins them and appends any find as a network row. The push buttons stay disabled from
 * each search's start until its done handler, and every close path goes through CloseGuard, which
 * ends the dialog only while no worker handle is held.
 */
#include "ui/CSelectScannerDlg.h"

#include "catalogue/CatalogueRequest.h"
#include "download/ProgressWorkers.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/CSetIPAddrDlg.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CListBoxST.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/CStatusLabel.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/SkinProgressBar.h"
#include "ui/kit/StandardSkin.h"
#include "ui/kit/WaitForWorker.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

namespace ridor {

namespace {

constexpr const char* kClass = "CSelectScannerDlg";
constexpr const char* kPrefix = "CSelectScannerDlg - ";
// Picture ids handed to LoadPng: the list background is also the one BeginInitDialog starts with,
// and SwitchUI swaps between the two.
constexpr int kListBackground = 135;
constexpr int kNoDeviceBackground = 134;
// Icon ids loaded into the list's image list in this order, so icon index 0 draws the USB picture
// and index 1 the network one.
constexpr int kUsbIcon = 171;
constexpr int kNetworkIcon = 172;

// Fetches the model's catalogue into its cache path; jsonPath is written only on success and stays
// untouched when no path can be built or the download fails.
bool FetchIntoCache(HttpTransport& transport, const QString& model, QString* jsonPath) {
  const QString path = BuildCatalogueCachePath(model);
  if (path.isEmpty() || !DownloadJsonFile(transport, model, path)) {
    return false;
  }
  *jsonPath = path;
  return true;
}

// Returns nothing unless the address dialog ends with IDOK; a confirmed dialog's text is returned
// as is, even when empty.
std::optional<QString> AskWithAddressDialog(QWidget* parent, double dpiZoomInRatio) {
  CSetIPAddrDlg dialog(dpiZoomInRatio, parent);
  if (dialog.DoModal() != IDOK) {
    return std::nullopt;
  }
  return dialog.GetIPAddressText();
}

}  // namespace

DeviceList CSelectScannerDlg::m_DevInfoList;
StopFlag CSelectScannerDlg::m_bCancelDownloadJsonInAdvanceThread{0};

// The lambdas hold their own copy of the transport pointer, so the transport stays alive as long
// as the services do; services.search keeps its default options.
CSelectScannerDlg::Services CSelectScannerDlg::DefaultServices(const std::shared_ptr<HttpTransport>& transport) {
  Services services;
  services.fullSearch = UpdateDeviceListThreadProc;
  services.prefetch = [transport](const QString& model, const QString& path) {
    return DownloadJsonFile(*transport, model, path);
  };
  services.cachePath = BuildCatalogueCachePath;
  services.addressFetch = [transport](const QString& model, QString* jsonPath) {
    return FetchIntoCache(*transport, model, jsonPath);
  };
  services.askAddress = AskWithAddressDialog;
  return services;
}

CSelectScannerDlg::CSelectScannerDlg(const std::shared_ptr<HttpTransport>& transport, double dpiZoomInRatio,
                                     QWidget* parent)
    : CSelectScannerDlg(dpiZoomInRatio, DefaultServices(transport), parent) {}

// The status label, progress bar and notice are placed inside the list's rectangle, so during a
// search they draw over the list area.
CSelectScannerDlg::CSelectScannerDlg(double dpiZoomInRatio, Services services, QWidget* parent)
    : SkinDialog(600, 369, dpiZoomInRatio, parent),
      m_services(std::move(services)),
      m_btnOK(Place(IDC_BTN_OK, new CButtonST(nullptr, false, true), 418, 334, 75, 18)),
      m_btnCancel(Place(IDC_BTN_CANCEL, new CButtonST(nullptr), 508, 334, 75, 18)),
      m_btnRefresh(Place(IDC_BTN_REFRESH, new CButtonST(nullptr), 328, 334, 75, 18)),
      m_btnSetIp(Place(IDC_BTN_SET_IP, new CButtonST(nullptr), 167, 334, 101, 18)),
      m_caption(PlaceCaption({.icon = {8, 3, 20, 20},
                              .title = {35, 9, 485, 17},
                              .close = {576, 7, 16, 14},
                              .minimize = {552, 7, 16, 14}})),
      m_staticHeading(Place(IDC_STATIC_HEADING, new QLabel(nullptr), 25, 40, 544, 17)),
      m_listDevices(Place(IDC_LIST_DEVICES, new CListBoxST(nullptr), 20, 67, 561, 194)),
      m_staticStatus(Place(IDC_STATIC_STATUS, new QLabel(nullptr), 22, 146, 559, 13)),
      m_progress(Place(IDC_PROGRESS, new SkinProgressBar(nullptr), 202, 163, 197, 14)),
      m_staticNotice(Place(IDC_STATIC_NOTICE, new QLabel(nullptr), 22, 159, 559, 27)) {
  // The notice starts hidden; only SwitchUI(0) shows it.
  m_staticNotice->hide();
  // The keyboard follows the layout: the list, then the buttons from left
  // to right.
  setTabOrder(m_listDevices, m_btnSetIp);
  setTabOrder(m_btnSetIp, m_btnRefresh);
  setTabOrder(m_btnRefresh, m_btnOK);
  setTabOrder(m_btnOK, m_btnCancel);
  connect(m_btnOK, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { CloseGuard(); });
  connect(m_btnRefresh, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnRefresh(); });
  connect(m_btnSetIp, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnSetIp(); });
  // Only the user's own selection changes reach m_nCurSel; the dialog's
  // changes run with the list's signals blocked.
  connect(m_listDevices, &QListWidget::currentRowChanged, this, [this](int row) { m_nCurSel = row; });
  // Posted by the workers when they finish; the handlers run on the dialog's thread, where the
  // joins and control updates are allowed.
  SetAppMessageHandler(1, [this](std::any) { UpdateDeviceListDone(); });
  SetAppMessageHandler(2, [this](std::any payload) { SearchDeviceByIPDone(std::move(payload)); });
}

CSelectScannerDlg::~CSelectScannerDlg() {
  // Never ended while a worker ran (the close guard refuses), but destroyed
  // anyway: stop what can be stopped and wait, so that no worker outlives
  // the ports and members it uses. The done handlers are not run any more.
  SetAppMessageHandler(1, {});
  SetAppMessageHandler(2, {});
  // Only the pre-fetch and the animation have stop words; the two search workers get none, so
  // their joins wait for them to finish on their own.
  m_bCancelDownloadJsonInAdvanceThread.store(1);
  m_bStopRunningText.store(1);
  for (auto* worker : {&m_pUpdateDeviceListThread, &m_pSearchDeviceByIPThread, &m_pDownloadJsonInAdvanceThread,
                       &m_pRunningTextThread}) {
    WaitForWorker(*worker);
    worker->reset();
  }
  // Cleared only after every join, so no animation worker can still write into it.
  m_runningText.Clear();
  NotifyDestroyed();
}

// Handles are reset only after a join, so this stays true for a worker that has finished but whose
// done handler has not joined it yet.
bool CSelectScannerDlg::AnyWorkerRunning() const {
  return m_pRunningTextThread || m_pUpdateDeviceListThread || m_pSearchDeviceByIPThread ||
         m_pDownloadJsonInAdvanceThread;
}

void CSelectScannerDlg::GetSelectedDevice(DeviceInfo& device) const {
  m_DevInfoList.GetSelectedDevice(m_nCurSel, device);
}

void CSelectScannerDlg::OnInitDialog() {
  BeginInitDialog(kClass, kListBackground);
  // Caption, fonts and texts are set up before the search starts, while the buttons are still
  // disabled.
  m_caption.SetUp(this, LoadText(117));

  const double ratio = DpiZoomInRatio();
  ApplyDialogFont(m_staticHeading, 18, 24, ratio);
  ApplyDialogFont(m_staticNotice, 26, 28, ratio);
  for (QLabel* label : {m_staticHeading, m_staticNotice, m_staticStatus}) {
    MakeWhiteStatic(label);
  }
  m_staticHeading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_staticNotice->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_staticNotice->setWordWrap(true);
  m_staticStatus->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_staticHeading->setText(LoadText(115));
  m_staticNotice->setText(LoadText(116));

  // Each button gets its string id both as its text and as its accessible name.
  const std::pair<CButtonST*, int> buttons[] = {
      {m_btnOK, 118}, {m_btnCancel, 119}, {m_btnRefresh, 120}, {m_btnSetIp, 142}};
  for (const auto& [button, text] : buttons) {
    SkinPushButton(button);
    ApplyDialogFont(button, 13, 18, ratio);
    button->setText(LoadText(text));
    button->setAccessibleName(LoadText(text));
  }
  EnablePushButtons(false);

  m_listDevices->SetImageList({LoadIconPicture(kUsbIcon), LoadIconPicture(kNetworkIcon)});
  m_listDevices->setAccessibleName(LoadText(115));
  m_listDevices->verticalScrollBar()->setAccessibleName(LoadText(115));
  m_listDevices->SetTransparent(false);
  ApplyDialogFont(m_staticStatus, 16, 16, ratio);
  // Points the animation's shared status data at the status label, which StartRunningText's worker
  // then updates.
  m_runningText.Point(this, Control(IDC_STATIC_STATUS));

  StartFullSearch();
}

void CSelectScannerDlg::EnablePushButtons(bool enable) {
  for (CButtonST* button : {m_btnOK, m_btnCancel, m_btnRefresh, m_btnSetIp}) {
    button->setEnabled(enable);
  }
}

void CSelectScannerDlg::StartMarquee() {
  m_progress->SetMarquee(true);
  m_progress->show();
  m_staticStatus->show();
}

// The stop word is cleared first: the previous done handler left it at 1, which would end the new
// animation at once.
void CSelectScannerDlg::StartRunningText(int textId) {
  m_bStopRunningText.store(0);
  m_runningText.SetText(LoadText(textId));
  m_progress->setAccessibleName(LoadText(textId));
  m_pRunningTextThread =
      WorkerThread::Start([this] { RunningTextThreadProc(kPrefix, m_runningText, m_bStopRunningText); });
}

// The search and pre-fetch parameters are members, not locals, because the workers read them
// through this after the function returns. The pre-fetch cancel word is reset here because the
// previous full search's done handler raised it.
void CSelectScannerDlg::StartFullSearch() {
  StartMarquee();
  m_DevInfoList.ClearPrefetchQueue();
  m_bCancelDownloadJsonInAdvanceThread.store(0);

  m_searchParams.dialog = this;
  m_searchParams.list = &m_DevInfoList;
  m_searchParams.status = &m_runningText;
  m_searchParams.options = m_services.search;

  m_prefetchParams.list = &m_DevInfoList;
  m_prefetchParams.cancel = &m_bCancelDownloadJsonInAdvanceThread;
  m_prefetchParams.fetch = m_services.prefetch;
  m_prefetchParams.cachePath = m_services.cachePath;

  // Linux gives an unprivileged thread no priority above the normal one, so
  // the search and pre-fetch workers run at the normal priority.
  StartRunningText(121);
  m_pUpdateDeviceListThread = WorkerThread::Start([this] { m_services.fullSearch(m_searchParams); });
  m_pDownloadJsonInAdvanceThread = WorkerThread::Start([this] { DownloadJsonInAdvanceThreadProc(m_prefetchParams); });
}

// A no-op on an empty handle, so the done handlers can call it for workers that never started. The
// reset marks the worker joined for AnyWorkerRunning.
void CSelectScannerDlg::WaitFor(std::shared_ptr<WorkerThread>& worker, const char* waitLine) {
  if (!worker) {
    return;
  }
  LogF("%s%s", QString::fromLatin1(kPrefix), QString::fromLatin1(waitLine));
  WaitForWorker(worker);
  worker.reset();
}

void CSelectScannerDlg::StopSearchDisplay() {
  m_progress->SetMarquee(false);
  m_staticStatus->hide();
  m_progress->hide();
  m_listDevices->SetTransparent(true);
}

void CSelectScannerDlg::UpdateDeviceListDone() {
  LogF("%sUpdateDeviceListDone In", QString::fromLatin1(kPrefix));
  // The search worker is joined before the pre-fetch cancel is raised, so the pre-fetch keeps
  // running for the whole search.
  WaitFor(m_pUpdateDeviceListThread, "wait for m_pUpdateDeviceListThread done");
  m_bCancelDownloadJsonInAdvanceThread.store(1);
  WaitFor(m_pDownloadJsonInAdvanceThread, "wait for m_pDownloadJsonInAdvanceThread done");
  m_bStopRunningText.store(1);
  WaitFor(m_pRunningTextThread, "wait for m_pRunningTextThread done");
  StopSearchDisplay();
  // The list is filled only after all joins, so the snapshot no longer changes under it.
  InitListBox();
  SwitchUI(m_listDevices->count() > 0 ? 1 : 0);
  EnablePushButtons(true);
  LogF("%sUpdateDeviceListDone Out", QString::fromLatin1(kPrefix));
}

void CSelectScannerDlg::SearchDeviceByIPDone(std::any payload) {
  LogF("%sSearchDeviceByIPDone In", QString::fromLatin1(kPrefix));
  WaitFor(m_pSearchDeviceByIPThread, "wait for m_pSearchDeviceByIPThread done");
  m_bStopRunningText.store(1);
  WaitFor(m_pRunningTextThread, "wait for m_pRunningTextThread done");
  StopSearchDisplay();
  // Counted before the find is appended. With an empty list and a find, the count goes 0 to 1 and
  // rowsBefore 0 switches to list view; with three rows before, the list is only repainted.
  const int rowsBefore = m_listDevices->count();

  const std::optional<DeviceInfo> found = AdmitAddressFind(payload, m_DevInfoList);
  // Signals are blocked, so m_nCurSel is set by hand in both branches below.
  const QSignalBlocker quiet(m_listDevices);
  if (found) {
    const QString row = QStringLiteral("%1 %2 (%3)").arg(found->Vendor.str(), found->Model.str(), found->IP.str());
    // Icon index 1 marks the find as a network row.
    m_listDevices->AddString(row, 1);
    LogF("%s%s", QString::fromLatin1(kPrefix), row);
    m_listDevices->SetCurSel(m_listDevices->count() - 1);
    m_nCurSel = m_listDevices->count() - 1;
  } else {
    // Restores the row that OnBnClickedBtnSetIp cleared from the list, then reads the list's own
    // selection back in case that row cannot be selected.
    m_listDevices->SetCurSel(m_nCurSel);
    m_nCurSel = m_listDevices->GetCurSel();
  }

  // With no rows at all the no-device notice is shown, even if list view was switched on for the
  // search.
  if (m_listDevices->count() == 0) {
    SwitchUI(0);
  } else if (rowsBefore > 0) {
    m_listDevices->viewport()->update();
  } else {
    SwitchUI(1);
  }
  EnablePushButtons(true);
  LogF("%sSearchDeviceByIPDone Out", QString::fromLatin1(kPrefix));
}

void CSelectScannerDlg::InitListBox() {
  LogF("%sInitListBox()", QString::fromLatin1(kPrefix));
  ApplyDialogFont(m_listDevices, 18, 20, DpiZoomInRatio());
  // Blocking keeps ResetContent and the row adds from overwriting m_nCurSel; the first row is then
  // selected and recorded explicitly.
  const QSignalBlocker quiet(m_listDevices);
  m_listDevices->ResetContent();
  for (const DeviceInfo& device : m_DevInfoList.Snapshot()) {
    int icon = 0;
    const QString text = DeviceRowText(device, &icon);
    const int row = m_listDevices->AddString(text, icon);
    // The icon alone tells a USB device; a network row names its address.
    if (device.ConnectType == ConnectUsb) {
      m_listDevices->item(row)->setData(Qt::AccessibleTextRole, QStringLiteral("%1, USB").arg(text));
    }
  }
  if (m_listDevices->count() > 0) {
    m_listDevices->SetCurSel(0);
    m_nCurSel = 0;
  }
}

void CSelectScannerDlg::SwitchUI(int mode) {
  LogF("%sSwitchUI(%d)", QString::fromLatin1(kPrefix), mode);
  // Any nonzero mode is list view. Cancel, Refresh and Set IP stay visible in both views, while
  // the caption, list, heading and OK are hidden with the notice.
  const bool listMode = mode != 0;
  SetBackground(LoadPng(listMode ? kListBackground : kNoDeviceBackground));
  for (QWidget* control : std::initializer_list<QWidget*>{m_caption.icon, m_caption.title, m_caption.minimize,
                                                          m_caption.close, m_listDevices, m_staticHeading, m_btnOK}) {
    control->setVisible(listMode);
  }
  m_staticNotice->setVisible(!listMode);
  update();
}

void CSelectScannerDlg::OnBnClickedBtnRefresh() {
  LogF("%sOnBnClickedBtnRefresh()", QString::fromLatin1(kPrefix));
  EnablePushButtons(false);
  // Brings the list back in case the no-device notice was showing, so the search's status and
  // marquee draw over it.
  SwitchUI(1);
  {
    const QSignalBlocker quiet(m_listDevices);
    // Cleared with signals blocked, so m_nCurSel keeps its old value until InitListBox sets it.
    m_listDevices->ResetContent();
  }
  update();
  m_listDevices->SetTransparent(false);
  StartFullSearch();
}

void CSelectScannerDlg::OnBnClickedBtnSetIp() {
  LogF("%sOnBnClickedBtnSetIp()", QString::fromLatin1(kPrefix));
  // Without an askAddress service no prompt appears and the click does nothing.
  const std::optional<QString> address =
      m_services.askAddress ? m_services.askAddress(this, DpiZoomInRatio()) : std::nullopt;
  if (!address) {
    return;
  }
  m_strIPAddr = *address;
  m_strIPAddrA = m_strIPAddr.toLatin1();
  // An empty address starts no search, and the buttons stay enabled.
  if (m_strIPAddr.isEmpty()) {
    return;
  }
  // The buttons go first: a disabled button hands the keyboard focus on, and
  // a list that gains it would select its first row again.
  EnablePushButtons(false);
  {
    const QSignalBlocker quiet(m_listDevices);
    // Only the list's highlight is cleared; m_nCurSel keeps the old row so that
    // SearchDeviceByIPDone can restore it when nothing is found.
    m_listDevices->SetCurSel(-1);
  }
  m_listDevices->viewport()->update();
  // An empty list means the notice may be showing, so list view is brought up for the search
  // display.
  if (m_listDevices->count() == 0) {
    SwitchUI(1);
  }
  m_listDevices->SetTransparent(false);
  StartMarquee();
  StartRunningText(122);

  m_addressParams.dialog = this;
  m_addressParams.list = &m_DevInfoList;
  m_addressParams.strIPAddr = m_strIPAddr;
  m_addressParams.fetchCatalogue = m_services.addressFetch;
  m_addressParams.options = m_services.search.ip;
  m_pSearchDeviceByIPThread = WorkerThread::Start([this] { SearchDeviceByIPThreadProc(m_addressParams); });
}

void CSelectScannerDlg::OnOK() {
  // Confirms only when the list has rows; otherwise it acts like Cancel, guarded against running
  // workers.
  if (m_listDevices->count() > 0) {
    EndDialog(IDOK);
    return;
  }
  CloseGuard();
}

// Escape does nothing here: the dialog ends only through its buttons.
void CSelectScannerDlg::OnCancel() {}

void CSelectScannerDlg::OnClose() { CloseGuard(); }

// Refuses silently while a worker handle is held; the user must wait for the done handler.
void CSelectScannerDlg::CloseGuard() {
  if (AnyWorkerRunning()) {
    return;
  }
  EndDialog(IDCANCEL);
}

void CSelectScannerDlg::OnDestroy() {
  LogF("%sOnDestroy()", QString::fromLatin1(kPrefix));
  // Drops the background picture as the dialog is destroyed.
  SetBackground(QPixmap());
}

}  // namespace ridor
