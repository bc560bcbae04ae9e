/*
 * Checks for and fetches a newer build while showing progress. OnInitDialog starts an animation
 * worker and a catalogue-fetch worker. Each fetch worker posts a done or fail message, which the
 * constructor routes to a handler on the GUI thread, and a found update starts a second worker for
 * the installer download. Every handler path ends in EndCheck, which stops the animation, shows a
 * final text and ends the dialog with IDOK. The steps share the stop flag g_bStopRunningText, the
 * worker pointers and m_bEnding, and a worker pointer is reset only after its thread has been
 * joined.
 */
#include "ui/CSelfUpdateDlg.h"

#include "platform/DebugOutput.h"
#include "selfupdate/InstallerCatalogue.h"
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/MessageBoxService.h"
#include "shell/StringTable.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/CStatusLabel.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/SkinProgressBar.h"
#include "ui/kit/StandardSkin.h"
#include "ui/kit/WaitForWorker.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include <utility>

namespace ridor {

namespace {

constexpr const char* kClass = "CSelfUpdateDlg";
constexpr const char* kPrefix = kSelfUpdatePrefix;
constexpr const char* kUnknownModel = "ABC123456";

}  // namespace

// Places the template's controls. The trust defaults to InstallerTrust::Running() and the firewall
// step to the workers' default until the setters replace them.
CSelfUpdateDlg::CSelfUpdateDlg(std::shared_ptr<HttpTransport> transport, double dpiZoomInRatio, QWidget* parent)
    : SkinDialog(475, 119, dpiZoomInRatio, parent),
      m_strModelName(QString::fromLatin1(kUnknownModel)),
      m_transport(std::move(transport)),
      m_installerTrust(InstallerTrust::Running()),
      m_firewallStep(SelfUpdateWorkers::DefaultFirewallStep()),
      m_staticStatus(Place(IDC_STATIC_STATUS, new QLabel(nullptr), 0, 41, 475, 32)),
      m_progress(Place(IDC_PROGRESS, new SkinProgressBar(nullptr), 24, 81, 426, 14)),
      m_staticCurrentVersion(Place(IDC_STATIC_CURRENT_VERSION, new QLabel(nullptr), 0, 102, 201, 12)),
      m_staticLatestVersion(Place(IDC_STATIC_LATEST_VERSION, new QLabel(nullptr), 274, 102, 201, 12)),
      m_caption(PlaceCaption({.close = {458, 6, 16, 14}})) {
  m_caption.close->hide();  // hidden in the template and never shown
  // Each worker message is routed by its number to its handler below, which runs on the GUI thread
  // with the posted payload moved in.
  SetAppMessageHandler(kJsonFileDownloadDoneMessage, [this](std::any p) { JsonFileDownloadDone(std::move(p)); });
  SetAppMessageHandler(kJsonFileDownloadFailMessage, [this](std::any p) { JsonFileDownloadFail(std::move(p)); });
  SetAppMessageHandler(kInstallerDownloadDoneMessage, [this](std::any p) { InstallerDownloadDone(std::move(p)); });
  SetAppMessageHandler(kInstallerDownloadFailMessage, [this](std::any p) { InstallerDownloadFail(std::move(p)); });
}

CSelfUpdateDlg::~CSelfUpdateDlg() {
  // A dialog destroyed before its check ended still joins its workers; they
  // reach it through its ports until they return.
  g_bStopRunningText.store(1);
  // The stop flag is raised before these joins, so the animation worker, which is handed this
  // flag, can return and be joined.
  WaitForWorker(m_pDownloadJsonFileThread);
  WaitForWorker(m_pDownloadInstallerThread);
  WaitForWorker(m_pRunningTextThread);
  NotifyDestroyed();
}

void CSelfUpdateDlg::SetModelName(const QString& model) {
  // An empty model falls back to kUnknownModel, so the fetch always receives a non-empty name.
  m_strModelName = model.isEmpty() ? QString::fromLatin1(kUnknownModel) : model;
}

void CSelfUpdateDlg::SetInstallerTrust(const InstallerTrust& trust) { m_installerTrust = trust; }

void CSelfUpdateDlg::SetFirewallStep(SelfUpdateWorkers::FirewallStep step) { m_firewallStep = std::move(step); }

void CSelfUpdateDlg::OnInitDialog() {
  // 1. Title and icons come with the dialog base; the background.
  BeginInitDialog(kClass, 134);

  // 2. Fonts.
  const double ratio = DpiZoomInRatio();
  ApplyDialogFont(m_staticStatus, 20, 24, ratio);
  ApplyDialogFont(m_staticCurrentVersion, 14, 16, ratio);
  ApplyDialogFont(m_staticLatestVersion, 14, 16, ratio);
  MakeWhiteStatic(m_staticStatus);
  MakeWhiteStatic(m_staticCurrentVersion);
  MakeWhiteStatic(m_staticLatestVersion);
  m_staticStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_staticCurrentVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
  m_staticLatestVersion->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // 3. The status text, which is also the animation's base text.
  const QString checking = LoadText(104);
  SetLabelText(m_staticStatus, checking, checking);
  m_progress->setAccessibleName(checking);
  // The animation target is pointed at the status control and given the same text, so the
  // animation starts from what the label already shows.
  m_runningText.Point(this, Control(IDC_STATIC_STATUS));
  m_runningText.SetText(checking);

  // 4. The versions.
  m_currentVersion = ProgramFileVersion();
  m_staticCurrentVersion->setText(Format("%s: %d.%d.%d.%d", LoadText(105), static_cast<int>(m_currentVersion[0]),
                                         static_cast<int>(m_currentVersion[1]), static_cast<int>(m_currentVersion[2]),
                                         static_cast<int>(m_currentVersion[3])));
  // Until the catalogue arrives, the latest-version label shows a placeholder built from strings
  // 106 and 107. JsonFileDownloadDone replaces it when the catalogue gives a label.
  m_staticLatestVersion->setText(Format("%s: (%s...)", LoadText(106), LoadText(107)));
  LogF("%sCurrent Version: %d.%d.%d.%d", kPrefix, static_cast<int>(m_currentVersion[0]),
       static_cast<int>(m_currentVersion[1]), static_cast<int>(m_currentVersion[2]),
       static_cast<int>(m_currentVersion[3]));

  // 5. Nothing found yet.
  m_bUpdateReady = false;
  // Cleared before the animation starts, so the new animation worker is not handed a stop request
  // left over from an earlier EndCheck.
  g_bStopRunningText.store(0);
  // The result members are emptied, so a run that fails early leaves no path from an earlier run
  // for the start-up sequence to read.
  m_strJsonFilePath.clear();
  m_strDownloadUrl.clear();
  m_strInstallerFilePath.clear();

  // 6. Busy bar while checking.
  m_progress->SetMarquee(true);

  // 7. The animation, then the catalogue fetch.
  m_pRunningTextThread =
      WorkerThread::Start([this] { SelfUpdateWorkers::RunningTextThreadProc(m_runningText, g_bStopRunningText); });
  // The model and firewall step are captured by value, so a setter called after the start does not
  // change the running fetch. this is passed so the worker can post its done or fail message back.
  m_pDownloadJsonFileThread = WorkerThread::Start([this, model = m_strModelName, firewall = m_firewallStep] {
    SelfUpdateWorkers::DownloadJsonFileThreadProc(*m_transport, this, model, firewall);
  });
}

void CSelfUpdateDlg::OnDestroy() { LogF("%sOnDestroy()", kPrefix); }

// The dialog has no buttons: Enter and Escape do nothing.
void CSelfUpdateDlg::OnOK() {}
void CSelfUpdateDlg::OnCancel() {}

void CSelfUpdateDlg::OnClose() {
  // Refused while the check is ending or while any worker pointer is still set. Handlers reset
  // each pointer only after joining its thread.
  if (m_bEnding || m_pRunningTextThread || m_pDownloadJsonFileThread || m_pDownloadInstallerThread) {
    return;
  }
  EndDialog(IDCANCEL);
}

void CSelfUpdateDlg::JsonFileDownloadDone(std::any payload) {
  LogRoutineIn(kPrefix, "JsonFileDownloadDone");
  // The fetch worker is joined and its pointer emptied before the catalogue is read, so any end
  // path below finds it finished.
  m_strJsonFilePath = TakePostedPath(m_pDownloadJsonFileThread, payload, "m_strJsonFilePath");

  const InstallerCheck check = ReadInstallerCatalogue(m_strJsonFilePath, m_currentVersion);
  // A non-empty boxText means the catalogue could not be used: the user sees it in an error box
  // and the check ends with string 110, not ready.
  if (!check.boxText.isEmpty()) {
    ShowMessageBox(check.boxText, BoxIcon::Error);
    EndCheck(110, false);
    LogRoutineOut(kPrefix, "JsonFileDownloadDone");
    return;
  }
  if (!check.latestVersionLabel.isEmpty()) {
    m_staticLatestVersion->setText(check.latestVersionLabel);
    // repaint draws the label immediately instead of on a later event-loop pass.
    m_staticLatestVersion->repaint();
  }
  // The latest version is kept whatever the outcome. Only Outcome::Update starts the download;
  // every other outcome ends with string 109.
  m_latestVersion = check.latestVersion;
  if (check.outcome == InstallerCheck::Outcome::Update) {
    m_strDownloadUrl = check.downloadUrl;
    StartInstallerDownload();
  } else {
    EndCheck(109, false);
  }
  LogRoutineOut(kPrefix, "JsonFileDownloadDone");
}

void CSelfUpdateDlg::JsonFileDownloadFail(std::any /*payload*/) {
  EndAfterFailure(m_pDownloadJsonFileThread, "JsonFileDownloadFail");
}

void CSelfUpdateDlg::StartInstallerDownload() {
  // The bar leaves the busy marquee during the download, and the animation continues with string
  // 108 as its new base text.
  m_progress->SetMarquee(false);
  m_runningText.SetText(LoadText(108));
  m_progress->setAccessibleName(LoadText(108));
  // The URL is captured by value, so the worker keeps its own copy of m_strDownloadUrl.
  m_pDownloadInstallerThread = WorkerThread::Start(
      [this, url = m_strDownloadUrl] { SelfUpdateWorkers::DownloadInstallerThreadProc(*m_transport, this, url); });
}

void CSelfUpdateDlg::InstallerDownloadDone(std::any payload) {
  LogRoutineIn(kPrefix, "InstallerDownloadDone");
  m_strInstallerFilePath = TakePostedPath(m_pDownloadInstallerThread, payload, "m_strInstallerFilePath");
  // Downloaded code is handed over only when it verifies, comes from the
  // running program's publisher and is a newer build by its own record;
  // anything else ends as a failed update and
  // the file is never started.
  if (!VerifyDownloadedInstaller(m_strInstallerFilePath, m_installerTrust) ||
      !IsNewerRecordedBuild(m_strInstallerFilePath, m_currentVersion)) {
    LogF("%sdownloaded installer rejected, not handed over", kPrefix);
    // Clearing the path means the start-up sequence, which reads m_strInstallerFilePath after
    // DoModal, finds no file to start.
    m_strInstallerFilePath.clear();
    EndCheck(110, false);
  } else {
    // Only this path ends with the update ready, showing string 111.
    EndCheck(111, true);
  }
  LogRoutineOut(kPrefix, "InstallerDownloadDone");
}

void CSelfUpdateDlg::InstallerDownloadFail(std::any /*payload*/) {
  EndAfterFailure(m_pDownloadInstallerThread, "InstallerDownloadFail");
}

QString CSelfUpdateDlg::TakePostedPath(std::shared_ptr<WorkerThread>& worker, const std::any& payload,
                                       const char* member) {
  // Joining before reading the payload ensures the worker has returned. Resetting the pointer
  // afterwards lets OnClose and the destructor treat it as finished.
  WaitForWorker(worker);
  worker.reset();
  // The pointer form of any_cast yields null when the payload is not a QString, so a wrong or
  // empty payload gives an empty path instead of throwing.
  const QString* posted = std::any_cast<QString>(&payload);
  const QString path = posted != nullptr ? *posted : QString();
  LogF("%s%s = %s", kPrefix, member, path);
  DebugOutput(path + u'\n');
  return path;
}

void CSelfUpdateDlg::EndAfterFailure(std::shared_ptr<WorkerThread>& worker, const char* handler) {
  LogRoutineIn(kPrefix, handler);
  WaitForWorker(worker);
  worker.reset();
  EndCheck(110, false);
  LogRoutineOut(kPrefix, handler);
}

void CSelfUpdateDlg::EndCheck(int textId, bool updateReady) {
  // Set first because PauseAndDispatch below processes events, and OnClose must refuse a close
  // request that arrives then.
  m_bEnding = true;
  // m_bUpdateReady stays false through the pauses and takes updateReady only just before
  // EndDialog.
  m_bUpdateReady = false;
  // The animation repaints through this thread: wait for it while
  // dispatching.
  g_bStopRunningText.store(1);
  // The animation is joined before the final text is written, so it cannot overwrite that text
  // afterwards.
  WaitForWorker(m_pRunningTextThread);
  m_pRunningTextThread.reset();

  if (m_progress->IsMarquee()) {
    m_progress->SetMarquee(false);
  }
  // The bar is filled to its maximum and repainted at once, so it shows full even when it was a
  // marquee.
  m_progress->setValue(m_progress->maximum());
  m_progress->repaint();
  // Two pauses of 500 ms each, about a second in all: the first shows the full bar, the second the
  // final text.
  PauseAndDispatch();
  SetStatusText(LoadText(textId));
  PauseAndDispatch();
  m_bUpdateReady = updateReady;
  EndDialog(IDOK);
}

void CSelfUpdateDlg::SetStatusText(const QString& text) {
  SetLabelText(m_staticStatus, text, text);
  m_staticStatus->repaint();
}

void CSelfUpdateDlg::PauseAndDispatch() {
  // Blocks the GUI thread, then runs pending events so queued paints and messages are handled
  // before the next step.
  QThread::msleep(500);
  QCoreApplication::processEvents();
}

}  // namespace ridor
