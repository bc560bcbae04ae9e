#include "ui/CRidorirOzorazDlg.h"

#include "catalogue/CatalogueReader.h"
#include "catalogue/CatalogueRequest.h"
#include "download/DownloadEngine.h"
#include "platform/DebugOutput.h"
#include "record/InstallRecord.h"
#include "shell/BuildSettings.h"
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/CStatusLabel.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/StandardSkin.h"
#include "ui/kit/UrlOpener.h"
#include "ui/kit/WaitForWorker.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace ridor {

namespace {

constexpr const char* kClass = "CRidorirOzorazDlg";
const QColor kRowText(0xDE, 0xDE, 0xDE);

// Interface languages whose Manually Download text is short.
bool IsChineseInterface() {
  const std::uint16_t language = InterfaceLanguage();
  return language == 1028 || language == 2052;
}

// A row's size as a screen reader says it: the catalogue's text, with the
// unit the total line uses when the text is a bare number.
QString SpokenSize(const QString& size) {
  static const QRegularExpression bareNumber(QStringLiteral("^\\s*[0-9]+(?:\\.[0-9]+)?\\s*$"));
  return bareNumber.match(size).hasMatch() ? Format("%s MB", size.trimmed()) : size;
}

QLabel* WhiteStatic(Qt::Alignment alignment) {
  auto* label = new QLabel(nullptr);
  MakeWhiteStatic(label);
  label->setAlignment(alignment);
  return label;
}

}  // namespace

CRidorirOzorazDlg::CRidorirOzorazDlg(std::shared_ptr<HttpTransport> transport, const DeviceInfo& device,
                                     const QString& jsonPath, double dpiZoomInRatio, QWidget* parent)
    : SkinDialog(600, 369, dpiZoomInRatio, parent),
      m_devInfo(device),
      m_strJsonPath(jsonPath),
      m_runner(m_run,
               [this](std::shared_ptr<WorkerThread>& worker, const char* name) { WaitForHeldWorker(worker, name); }),
      m_caption(PlaceCaption({.icon = {8, 3, 20, 20},
                              .title = {35, 9, 485, 14},
                              .close = {576, 7, 16, 14},
                              .minimize = {552, 7, 16, 14}})),
      m_staticHeading(Place(IDC_STATIC_HEADING, WhiteStatic(Qt::AlignCenter), 20, 38, 560, 32)),
      m_staticPrompt(Place(IDC_STATIC_PROMPT, WhiteStatic(Qt::AlignCenter), 20, 76, 560, 20)),
      m_staticTotal(Place(IDC_STATIC_TOTAL, WhiteStatic(Qt::AlignRight | Qt::AlignVCenter), 243, 299, 300, 15)),
      m_staticMessage(Place(IDC_STATIC_MESSAGE, WhiteStatic(Qt::AlignCenter), 20, 110, 560, 130)),
      m_staticSpeed(Place(IDC_STATIC_SPEED, WhiteStatic(Qt::AlignRight | Qt::AlignVCenter), 243, 315, 300, 13)),
      m_btnReset(Place(IDC_BTN_RESET, new CButtonST(nullptr), 418, 334, 75, 18)),
      m_btnInstall(Place(IDC_BTN_INSTALL, new CButtonST(nullptr), 508, 334, 75, 18)),
      m_btnManualDownload(Place(IDC_BTN_MANUAL_DOWNLOAD, new CButtonST(nullptr), 17, 334, 120, 18)) {
  // Placeholders of the template, replaced before the dialog is shown.
  m_caption.title->setText(QStringLiteral("Static"));
  m_staticHeading->setText(QStringLiteral("Static"));
  m_staticMessage->setText(QStringLiteral("Static"));
  m_staticMessage->setWordWrap(true);
  m_staticPrompt->setWordWrap(true);

  // The keyboard follows the layout: the rows (chained in once they exist),
  // then the buttons from left to right.
  setTabOrder(m_btnManualDownload, m_btnReset);
  setTabOrder(m_btnReset, m_btnInstall);

  connect(m_btnInstall, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnInstall(); });
  connect(m_btnReset, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnReset(); });
  connect(m_btnManualDownload, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnManualDownload(); });

  SetAppMessageHandler(kDownloadDoneMessage, [this](std::any payload) { DownloadThreadExit(std::move(payload)); });
  SetAppMessageHandler(kInstallDoneMessage, [this](const std::any&) { InstallThreadExit(); });
  m_transport = std::move(transport);
  // The machine's install record gets every item a run finishes with.
  const auto record = std::make_shared<InstallRecord>(InstallRecord::SystemFolder());
  SetRunWorkers(DefaultDownloadRoutine(m_transport, record), DefaultInstallRoutine(record));
  m_run.finallyDownloadStatus = 1;
}

CRidorirOzorazDlg::~CRidorirOzorazDlg() {
  // A dialog destroyed without having ended still lets no worker outlive it.
  if (AnyWorkerHeld()) {
    StopAllWorkers();
  }
  NotifyDestroyed();
}

void CRidorirOzorazDlg::SetRunWorkers(RunWorkerRoutine download, RunWorkerRoutine install) {
  m_runner.SetWorkers(std::move(download), std::move(install));
}

CButtonST* CRidorirOzorazDlg::RowCheck(int r) const {
  return r >= 0 && r < RowCount() ? m_rowChecks[static_cast<std::size_t>(r)] : nullptr;
}

QLabel* CRidorirOzorazDlg::RowStatus(int r) const {
  return r >= 0 && r < RowCount() ? m_rowStatus[static_cast<std::size_t>(r)] : nullptr;
}

bool CRidorirOzorazDlg::AnyWorkerHeld() const { return m_runner.AnyWorkerHeld(); }

// ---------------------------------------------------------------------------
// Start

void CRidorirOzorazDlg::OnInitDialog() {
  // The country is read (and logged by the reader) before the opening lines.
  strCountry = ReadUserCountry();
  BeginInitDialog(kClass, 136, [this] { LogF("%s - strCountry: %s", kClass, strCountry); });
  m_run.mainDialog = this;

  const QString device = Format("%s %s", m_devInfo.Vendor.str(), m_devInfo.Model.str());
  m_caption.SetUp(this, device, [this] { OnBnClickedMfcbuttonClose(); });
  CreateFonts();
  m_staticHeading->setText(device);
  m_staticPrompt->setText(LoadText(123));
  m_staticMessage->setText(Format("%s\n\n%s", LoadText(126), LoadText(127)));
  m_staticSpeed->setText(QString());

  SetUpButtons();
  SizeManualDownloadButton();

  if (!LoadItems()) {
    return;
  }
  BuildRows();
  RefreshItemRows();
  m_bSelectMode = 1;
  SwitchUIMode(1);
  // The dialog opens on its main action, or on the first row when nothing
  // is checked.
  if (m_btnInstall->isEnabled() || m_rowChecks.empty()) {
    m_btnInstall->setFocus(Qt::OtherFocusReason);
  } else {
    m_rowChecks.front()->setFocus(Qt::OtherFocusReason);
  }
}

void CRidorirOzorazDlg::CreateFonts() {
  const double s = DpiZoomInRatio();
  ApplyDialogFont(m_staticHeading, 40, 45, s, true);
  ApplyDialogFont(m_staticPrompt, 22, 25, s);
  for (CButtonST* button : {m_btnReset, m_btnInstall, m_btnManualDownload}) {
    ApplyDialogFont(button, 13, 20, s);
  }
  ApplyDialogFont(m_staticMessage, 26, 32, s);
  ApplyDialogFont(m_staticSpeed, 13, 20, s);
  ApplyDialogFont(m_staticTotal, 16, 22, s, true);
}

void CRidorirOzorazDlg::SetUpButtons() {
  const std::pair<CButtonST*, int> buttons[] = {{m_btnReset, 124}, {m_btnInstall, 125}, {m_btnManualDownload, 143}};
  for (const auto& [button, textId] : buttons) {
    SkinPushButton(button);
    button->setText(LoadText(textId));
    button->setAccessibleName(LoadText(textId));
  }
}

void CRidorirOzorazDlg::SizeManualDownloadButton() {
  // The button's text differs much in length between languages; its width is
  // fixed in pixels for each, its height too, at the template's position.
  int width = 220;
  if (IsChineseInterface()) {
    width = 120;
  } else if (InterfaceLanguage() == kLangEnglish) {
    width = 180;
  }
  const QPoint at = m_btnManualDownload->geometry().topLeft();
  m_btnManualDownload->setGeometry(at.x(), at.y(), width, 32);
}

bool CRidorirOzorazDlg::LoadItems() {
  m_strJsonPath = EnsureCatalogueFile(*m_transport, m_strJsonPath, m_devInfo);
  switch (LoadCatalogue(m_strJsonPath, m_devInfo, strCountry, this, m_ItemInfoPool)) {
    case CatalogueOutcome::Failed:
      // The reader has shown its message box. The final view says the
      // download failed; closing it opens the vendor's download page.
      m_run.finallyDownloadStatus = 0;
      m_bSelectMode = 0;
      SwitchUIMode(0);
      m_btnReset->hide();
      return false;
    case CatalogueOutcome::NoUpdates: {
      CShowLinkDlg link(DpiZoomInRatio(), this);
      link.SetMessageIds(109, 138);
      link.DoModal();
      LogF("%s - No updates available", kClass);
      // Ended once the dialog's own run has begun: ending it while it is
      // still being shown would leave its modal loop waiting for nothing.
      QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
      return false;
    }
    case CatalogueOutcome::Loaded:
      break;
  }
  return true;
}

void CRidorirOzorazDlg::BuildRows() {
  const double s = DpiZoomInRatio();
  const auto scaled = [s](int value) { return static_cast<int>(value * s); };
  const int n = static_cast<int>(m_ItemInfoPool.size());
  const int h = scaled(26);
  const int x = scaled(81);
  const int w = scaled(436);
  const int gap = n > 1 ? std::min(scaled(30), (scaled(270) - n * h) / (n - 1)) : 0;
  const int statusLeft = scaled(518);
  const int statusWidth = scaled(296);

  int y = scaled(175);
  for (int r = 0; r < n; ++r) {
    if (r > 0) {
      y += h + gap;
    }
    auto* check = new CButtonST(this, true);
    check->setText(QStringLiteral("item"));
    check->setGeometry(x, y, w, h);
    check->SetColor(CButtonST::BTNST_COLOR_FG_IN, kRowText, false);
    check->SetColor(CButtonST::BTNST_COLOR_FG_OUT, kRowText, false);
    check->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, kRowText, false);
    ApplyDialogFont(check, 16, 25, s);
    check->SetRowIndent(16, 16);
    check->SetIcon(LoadIconPicture(161), LoadIconPicture(162), false);
    check->SetAlign(CButtonST::ST_ALIGN_ROW, false);
    check->DrawBorder(false, false);
    check->DrawTransparent(true, false);
    check->hide();
    const int checkId = IDC_FIRST_ITEM_CHECK + r;
    RegisterControl(checkId, check);
    connect(check, &QAbstractButton::clicked, this, [this, checkId] { OnItemCheck(checkId); });

    auto* status = new CStatusLabel(this);
    MakeWhiteStatic(status);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The size and status belong to the row: a screen reader finds them as
    // the check box's label relation and description.
    status->setBuddy(check);
    status->setText(QStringLiteral("status"));
    status->setGeometry(statusLeft, y, statusWidth, h);
    status->hide();
    const int statusId = IDC_FIRST_ITEM_STATUS + r;
    RegisterControl(statusId, status);

    ItemInfo& item = m_ItemInfoPool[static_cast<std::size_t>(r)];
    item.RowIndex = static_cast<std::uint8_t>(r);
    item.StatusLabel = Control(statusId);
    item.Owner = this;
    if (!m_rowChecks.empty()) {
      setTabOrder(m_rowChecks.back(), check);
    }
    m_rowChecks.push_back(check);
    m_rowStatus.push_back(status);
  }
  if (!m_rowChecks.empty()) {
    setTabOrder(m_rowChecks.back(), m_btnManualDownload);
  }
}

// ---------------------------------------------------------------------------
// Rows and modes

void CRidorirOzorazDlg::RefreshItemRows() {
  const double s = DpiZoomInRatio();
  for (int r = 0; r < RowCount(); ++r) {
    const ItemInfo& item = m_ItemInfoPool[static_cast<std::size_t>(r)];
    CButtonST* check = m_rowChecks[static_cast<std::size_t>(r)];
    check->setEnabled(true);
    check->show();
    const QString name = item.DisplayName.str();
    const QString tag = item.VersionTag.str();
    check->setText(tag.isEmpty() ? name : Format("%s (%s)", name, tag));
    check->setAccessibleName(check->text());
    check->DrawTransparent(true, true);  // the caption changed: take the background again
    check->SetTooltipText(Format("%s\nVer: %s", name, item.Version.str()));
    auto* status = static_cast<CStatusLabel*>(m_rowStatus[static_cast<std::size_t>(r)]);
    ApplyDialogFont(status, 14, 22, s);
    const QString size = item.SizeInMB.str();
    SetLabelText(status, size, SpokenSize(size));
    status->ResetProgress();
    status->show();
  }
  m_dTotalSize = 0.0;
  for (int r = 0; r < RowCount(); ++r) {
    m_rowChecks[static_cast<std::size_t>(r)]->SetCheck(0, true);
    OnItemCheck(IDC_FIRST_ITEM_CHECK + r);
  }
  if (RowCount() > 0) {
    m_rowChecks.front()->SetCheck(1, true);
    OnItemCheck(IDC_FIRST_ITEM_CHECK);
  }
}

void CRidorirOzorazDlg::OnItemCheck(int id) { ItemChecked(id, true); }

void CRidorirOzorazDlg::ItemChecked(int id, bool followInstall) {
  if (followInstall) {
    const bool anyChecked = std::any_of(m_rowChecks.begin(), m_rowChecks.end(),
                                        [](const CButtonST* check) { return check->GetCheck() != 0; });
    m_btnInstall->setEnabled(anyChecked);
  }

  const int r = id - IDC_FIRST_ITEM_CHECK;
  if (r >= 0 && r < kMaxRows && r < RowCount()) {
    CButtonST* check = m_rowChecks[static_cast<std::size_t>(r)];
    const double size = m_ItemInfoPool[static_cast<std::size_t>(r)].SizeValue;
    if (check->GetCheck() != 0) {
      m_dTotalSize += size;
    } else {
      m_dTotalSize -= size;
      if (m_dTotalSize < 0) {
        m_dTotalSize = 0;
      }
    }
    check->update();
  }
  m_staticTotal->setText(Format("%s: %.2f MB", LoadText(128), m_dTotalSize));
  m_staticTotal->repaint();
}

void CRidorirOzorazDlg::SwitchUIMode(int mode) {
  LogF("%s - SwitchUIMode(%d)", kClass, mode);
  const bool select = mode != 0;
  SetBackground(LoadPng(select ? 136 : 134));
  m_caption.icon->setVisible(!select);
  m_caption.title->setVisible(!select);
  m_staticHeading->setVisible(select);
  m_staticPrompt->setVisible(select);

  const std::vector<ItemInfo>& selection = m_run.selection;
  for (int r = 0; r < RowCount(); ++r) {
    bool shown = false;
    if (select) {
      shown = selection.empty() ||
              std::any_of(selection.begin(), selection.end(), [r](const ItemInfo& item) { return item.RowIndex == r; });
    }
    m_rowChecks[static_cast<std::size_t>(r)]->setVisible(shown);
    m_rowStatus[static_cast<std::size_t>(r)]->setVisible(shown);
  }
  m_staticTotal->setVisible(select);
  if (select) {
    m_staticMessage->hide();
    m_btnReset->setText(LoadText(124));
    m_btnInstall->setText(LoadText(125));
    m_btnInstall->setEnabled(std::any_of(m_rowChecks.begin(), m_rowChecks.end(),
                                         [](const CButtonST* check) { return check->GetCheck() != 0; }));
    m_btnManualDownload->show();
    m_btnInstall->setAccessibleDescription(QString());
  } else {
    const QString first = LoadText(m_run.finallyDownloadStatus != 0 ? 126 : 141);
    const QString second = LoadText(m_run.finallyDownloadStatus != 0 ? 127 : 138);
    SetLabelText(m_staticMessage, Format("%s\n\n%s", first, second), Format("%s %s", first, second));
    m_staticMessage->show();
    m_btnReset->setText(LoadText(136));
    m_btnInstall->setText(LoadText(137));
    m_btnInstall->setEnabled(true);
    m_btnManualDownload->hide();
  }
  m_btnReset->setAccessibleName(m_btnReset->text());
  m_btnInstall->setAccessibleName(m_btnInstall->text());
  if (!select) {
    // The final view opens on Exit, which carries the outcome, so a screen
    // reader says it as the view switches.
    m_btnInstall->setAccessibleDescription(m_staticMessage->accessibleName());
    m_btnInstall->setFocus(Qt::OtherFocusReason);
  }
  RepaintAll();
}

void CRidorirOzorazDlg::RepaintAll() { repaint(); }

// ---------------------------------------------------------------------------
// Buttons

void CRidorirOzorazDlg::OnBnClickedBtnInstall() {
  if (m_bSelectMode == 0) {
    OnBnClickedMfcbuttonClose();
    return;
  }
  if (m_bRunning == 1) {
    m_bRunning = 0;
    m_btnInstall->setText(LoadText(134));
    m_btnInstall->setAccessibleName(m_btnInstall->text());
    m_run.runSwitch = 0;
    return;
  }
  m_bRunning = 1;
  m_btnInstall->setText(LoadText(135));
  m_btnInstall->setAccessibleName(m_btnInstall->text());
  if (!m_run.downloadThread && !m_run.installThread) {
    StartRun();
  }
  m_run.runSwitch = 1;
}

void CRidorirOzorazDlg::StartRun() {
  std::vector<ItemInfo> selection;
  for (int r = 0; r < RowCount(); ++r) {
    CButtonST* check = m_rowChecks[static_cast<std::size_t>(r)];
    if (check->GetCheck() != 0) {
      check->setEnabled(false);
      selection.push_back(m_ItemInfoPool[static_cast<std::size_t>(r)]);
    } else {
      check->hide();
      m_rowStatus[static_cast<std::size_t>(r)]->hide();
    }
  }
  // The run switch is still 0 here: the workers find it set once both run.
  m_runner.Start(std::move(selection));
}

void CRidorirOzorazDlg::OnBnClickedBtnReset() {
  LogF("%s - OnBnClickedBtnReset()", kClass);
  if (m_bSelectMode == 0) {
    m_bSelectMode = 1;
    SwitchUIMode(1);
    return;
  }
  if (AnyWorkerHeld()) {
    StopAllWorkers();
  }
  RefreshItemRows();
  m_bRunning = 0;
  m_btnInstall->setText(LoadText(125));
  m_btnInstall->setAccessibleName(m_btnInstall->text());
  m_run.runSwitch = 0;
  m_run.finallyDownloadStatus = 1;
  RepaintAll();
}

// The runner's join: logs the wait (a null name: its caller has), waits
// while serving the dialog's messages, releases the handle.
void CRidorirOzorazDlg::WaitForHeldWorker(std::shared_ptr<WorkerThread>& worker, const char* name) {
  if (name != nullptr) {
    LogF("%s - wait for %s done", kClass, name);
  }
  // A copy: a done message dispatched during the wait may clear the member.
  const std::shared_ptr<WorkerThread> held = worker;
  WaitForWorker(held);
  worker.reset();
}

void CRidorirOzorazDlg::StopAllWorkers() { m_runner.StopAll(); }

void CRidorirOzorazDlg::OnBnClickedMfcbuttonClose() { CloseDialog(false); }

void CRidorirOzorazDlg::OnBnClickedBtnManualDownload() {
  OpenDownloadPage();
  CloseDialog(true);
}

void CRidorirOzorazDlg::CloseDialog(bool pageAlreadyOpened) {
  LogF("%s - OnBnClickedMfcbuttonClose()", kClass);
  if (AnyWorkerHeld()) {
    StopAllWorkers();
  }
  SysCommandClose();
  if (m_run.finallyDownloadStatus == 0 && !pageAlreadyOpened) {
    OpenDownloadPage();
    LogF("%s - Open official website.", kClass);
  }
}

void CRidorirOzorazDlg::OpenDownloadPage() { OpenUrlInBrowser(QString::fromUtf8(settings::VendorDownloadPage)); }

void CRidorirOzorazDlg::OnOK() {
  if (AnyWorkerHeld()) {
    StopAllWorkers();
  }
  EndDialog(IDOK);
}

void CRidorirOzorazDlg::OnCancel() {
  // Escape has no effect: only the buttons and the window's close command end
  // the dialog.
}

void CRidorirOzorazDlg::OnClose() {
  if (AnyWorkerHeld()) {
    StopAllWorkers();
  }
  EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------------------
// Ends of the workers

void CRidorirOzorazDlg::DownloadThreadExit(std::any statusWord) { m_runner.DownloadDone(statusWord); }

void CRidorirOzorazDlg::InstallThreadExit() {
  DebugOutput(QStringLiteral("InstallThreadExit In\n"));
  LogF("%s - InstallThreadExit In", kClass);
  // The end of a run that a stop (Reset, Close) has already taken down, or
  // of no run at all, changes nothing.
  if (!m_runner.InstallDone()) {
    DebugOutput(QStringLiteral("InstallThreadExit Out\n"));
    LogF("%s - InstallThreadExit Out", kClass);
    return;
  }

  for (const ItemInfo& item : m_run.selection) {
    const int r = item.RowIndex;
    if (r >= RowCount()) {
      continue;
    }
    CButtonST* check = m_rowChecks[static_cast<std::size_t>(r)];
    check->SetCheck(0, true);
    // Install turns into Exit below and keeps the focus: disabled on the way
    // (no row is checked any more) it would hand the focus to another
    // control first, and a screen reader would announce that one.
    ItemChecked(IDC_FIRST_ITEM_CHECK + r, false);
    check->setEnabled(false);
    if (item.Installed != 0) {
      QLabel* status = m_rowStatus[static_cast<std::size_t>(r)];
      SetLabelText(status, LoadText(133), LoadText(133));
      status->repaint();
    }
  }
  m_bRunning = 0;
  m_bSelectMode = 0;
  SwitchUIMode(0);
  DebugOutput(QStringLiteral("InstallThreadExit Out\n"));
  LogF("%s - InstallThreadExit Out", kClass);
}

void CRidorirOzorazDlg::OnDestroy() {
  LogF("%s - OnDestroy()", kClass);
  SetBackground(QPixmap());
  for (CButtonST* check : m_rowChecks) {
    delete check;
  }
  for (QLabel* status : m_rowStatus) {
    delete status;
  }
  m_rowChecks.clear();
  m_rowStatus.clear();
  for (ItemInfo& item : m_ItemInfoPool) {
    item.StatusLabel = nullptr;
  }
}

}  // namespace ridor
