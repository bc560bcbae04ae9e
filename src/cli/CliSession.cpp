/*
 * Runs each command-line subcommand for one session and turns its outcome into a CliDocument with
 * an exit code. Each worker, whether device search, self-update download or the install engine,
 * posts its answer through the session's terminal port. The session waits for that answer in polls
 * of 250 ms and checks the stop callback between polls, so the interrupted flag is latched on the
 * waiting thread. Run dispatches on the command, and after any stop it sets the exit code to
 * kExitInterrupted whatever the subcommand set. Install reads every catalogue and resolves every
 * named item before RunUpdate runs anything. The shared install record supplies the installed
 * versions for item rows and is read back after the run to confirm it was written.
 */
#include "cli/CliSession.h"

#include "catalogue/CatalogueReader.h"
#include "catalogue/CatalogueRequest.h"
#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "install/InstallRecipe.h"
#include "record/InstallRecord.h"
#include "selfupdate/HandOver.h"
#include "selfupdate/InstallerCatalogue.h"
#include "selfupdate/InstallerVerification.h"
#include "selfupdate/SelfUpdateWorkers.h"
#include "shell/BuildSettings.h"
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"

#include <algorithm>
#include <utility>

namespace ridor {

namespace {

constexpr const char* kPrefix = "CliSession - ";
// The model the self-update check asks for when no device is known, as the
// program's own check does.
constexpr const char* kUnknownModel = "ABC123456";
// Length of each wait on the port before the stop flag is checked and the tick runs, so a bar
// redraws at most four times a second.
constexpr std::chrono::milliseconds kPoll{250};

QString VersionText(const VersionNumbers& numbers) {
  QStringList parts;
  for (const std::uint32_t number : numbers) {
    parts << QString::number(number);
  }
  return parts.join(u'.');
}

// Generic, and any value the switch does not name, leaves the switch and answers "generic".
const char* RecipeText(InstallRecipe recipe) {
  switch (recipe) {
    case InstallRecipe::Driver:
      return "driver";
    case InstallRecipe::PaperPort:
      return "paperport";
    case InstallRecipe::CardReader:
      return "card-reader";
    case InstallRecipe::Generic:
      break;
  }
  return "generic";
}

// Runs routine on a worker and waits for its one message through session's
// port, as a dialog's done handler would; the worker is joined before the
// message is returned.
template <typename Wait>
TerminalPort::Message RunWorker(const std::function<void()>& routine, Wait wait) {
  // The join comes after the message, so locals that the callers' routines capture by reference
  // stay alive until the worker has ended.
  const std::shared_ptr<WorkerThread> worker = WorkerThread::Start(routine);
  TerminalPort::Message message = wait();
  worker->Join();
  return message;
}

}  // namespace

// The record is made once and held as const; the item rows, the install routines and the check
// after the run all read this one object.
CliSession::CliSession(CliArguments arguments, CliEnvironment environment)
    : m_args(std::move(arguments)),
      m_env(std::move(environment)),
      m_record(std::make_shared<const InstallRecord>(m_env.recordFolder)) {}

CliSession::~CliSession() = default;

// Latches: after the first reported stop, later calls answer true without asking again, and the
// log line is written once. A session without a stopRequested callback never stops.
bool CliSession::Stopped() {
  if (!m_interrupted && m_env.stopRequested && m_env.stopRequested()) {
    m_interrupted = true;
    LogF("%sstop requested", kPrefix);
  }
  return m_interrupted;
}

// Returns the first message that arrives. After each empty poll it notes a stop, and only when
// returnOnStop is set does it give back an empty message with id 0; otherwise the tick runs and
// the wait goes on, even after a stop.
TerminalPort::Message CliSession::WaitMessage(const std::function<void()>& tick, bool returnOnStop) {
  for (;;) {
    if (std::optional<TerminalPort::Message> message = m_port.WaitMessage(kPoll)) {
      return std::move(*message);
    }
    if (Stopped() && returnOnStop) {
      return {0, std::any()};
    }
    if (tick) {
      tick();
    }
  }
}

CliDocument CliSession::Run() {
  LogF("%s%s", kPrefix, CliCommandName(m_args.command));
  CliDocument document;
  switch (m_args.command) {
    case CliCommand::Devices:
      document = Devices();
      break;
    case CliCommand::Updates:
      document = Updates();
      break;
    case CliCommand::Install:
      document = Install();
      break;
    case CliCommand::SelfUpdate:
      document = SelfUpdate();
      break;
    case CliCommand::History:
      document = History();
      break;
    case CliCommand::Mirror:
      document = Mirror();
      break;
    case CliCommand::None:
      // No subcommand answers the usage code with no error text.
      document.exitCode = kExitUsage;
      break;
  }
  document.command = m_args.command;
  // Checked after the subcommand, so an interruption replaces any exit code and error the
  // subcommand set, including a failure the stop itself caused.
  if (m_interrupted) {
    document.exitCode = kExitInterrupted;
    document.error = QStringLiteral("interrupted: the run was stopped, nothing is left half done");
  }
  LogF("%sexit code %d", kPrefix, document.exitCode);
  return document;
}

void CliSession::FullSearch() {
  // The firewall callback runs on the session's first search only, whether that search is full or
  // by address.
  if (m_env.openFirewall && !m_firewallOpened) {
    m_env.openFirewall();
    m_firewallOpened = true;
  }
  StatusTarget status;
  UpdateDeviceListParams params;
  params.dialog = &m_port;
  params.list = &m_list;
  params.status = &status;
  params.options = m_env.search;
  // The search has no cancel of its own and is bounded (a few seconds): a
  // stop signal is noted and the search waited for.
  RunWorker([&params] { UpdateDeviceListThreadProc(params); }, [this] { return WaitMessage(); });
}

// Searches one typed address; AdmitAddressFind decides from the worker's message and the device
// list whether a device was found.
std::optional<DeviceInfo> CliSession::SearchAddress(const QString& address) {
  if (m_env.openFirewall && !m_firewallOpened) {
    m_env.openFirewall();
    m_firewallOpened = true;
  }
  SearchDeviceByIpParams params;
  params.dialog = &m_port;
  params.list = &m_list;
  params.strIPAddr = address;
  params.options = m_env.search.ip;
  // No catalogue fetch here: the catalogue step fetches it anew for the
  // device found.
  const TerminalPort::Message message =
      RunWorker([&params] { SearchDeviceByIPThreadProc(params); }, [this] { return WaitMessage(); });
  return AdmitAddressFind(message.second, m_list);
}

CliDocument CliSession::Devices() {
  CliDocument document;
  FullSearch();
  for (const QString& address : std::as_const(m_args.addresses)) {
    if (Stopped()) {
      break;
    }
    // The typed-address search passes over a device the list holds already
    // (the dialog lists it once): found, not missing.
    if (!m_list.FindByAddress(address) && !SearchAddress(address)) {
      // A missing address is reported on standard error but does not fail the command; only an
      // empty list does.
      m_env.output->Error(Format("no device found at %s", address));
    }
  }
  document.devices = m_list.Snapshot();
  // After a stop, an empty list is not reported as missing.
  if (!m_interrupted && document.devices->empty()) {
    document.exitCode = kExitNoDevice;
    document.error = QStringLiteral("no device found");
  }
  return document;
}

// Chooses devices in order of precedence: a model given on the command line, then one address,
// then a full search. When nothing is found it sets the document's code and error and answers
// nullopt.
std::optional<std::vector<DeviceInfo>> CliSession::TargetDevices(CliDocument& document) {
  if (!m_args.model.isEmpty()) {
    // The device as "PRODUCT:M" names it: no search, no address.
    DeviceInfo device;
    device.Model.set(m_args.model);
    return std::vector<DeviceInfo>{device};
  }
  if (const std::optional<QString> address = m_args.Address()) {
    if (const std::optional<DeviceInfo> found = SearchAddress(*address)) {
      return std::vector<DeviceInfo>{*found};
    }
    // An interrupted search is not a missing device; Run sets the code instead.
    if (!m_interrupted) {
      document.exitCode = kExitNoDevice;
      document.error = Format("no device found at %s", *address);
    }
    return std::nullopt;
  }
  FullSearch();
  std::vector<DeviceInfo> found = m_list.Snapshot();
  if (found.empty()) {
    if (!m_interrupted) {
      document.exitCode = kExitNoDevice;
      document.error = QStringLiteral("no device found");
    }
    return std::nullopt;
  }
  return found;
}

CliSession::Catalogue CliSession::ReadCatalogue(const DeviceInfo& device) {
  Catalogue catalogue;
  // The user's country is read on the first catalogue only and reused for every later device.
  if (!m_countryRead) {
    m_country = ReadUserCountry();
    m_countryRead = true;
  }
  // The catalogue is always fetched anew, into the same cache file as the
  // dialogs' (an empty hand-over path). A failed transfer has shown its box;
  // a cached file from an earlier run must then not stand in for the answer.
  const qsizetype boxesBefore = m_env.boxes->Count();
  const QString path = EnsureCatalogueFile(*m_env.transport, QString(), device);
  // For example, if the box count goes from 2 to 3 during the fetch, the error quotes the newest
  // box text and no items are returned.
  if (m_env.boxes->Count() > boxesBefore) {
    catalogue.error = Format("the catalogue of %s could not be fetched: %s", device.Model.str(), m_env.boxes->Last());
    return catalogue;
  }
  // NoUpdates counts as a success with an empty item list; Failed leaves ok false and clears
  // anything partly loaded.
  switch (LoadCatalogue(path, device, m_country, &m_port, catalogue.items)) {
    case CatalogueOutcome::Failed:
      catalogue.items.clear();
      catalogue.error = Format("the catalogue of %s could not be read: %s", device.Model.str(), m_env.boxes->Last());
      return catalogue;
    case CatalogueOutcome::NoUpdates:
      catalogue.items.clear();
      break;
    case CatalogueOutcome::Loaded:
      break;
  }
  catalogue.ok = true;
  return catalogue;
}

// Makes one row per catalogue item, in catalogue order, with the recipe chosen from the item's
// display name.
std::vector<CliItemRow> CliSession::ItemRows(const DeviceInfo& device, const std::vector<ItemInfo>& items) const {
  std::vector<CliItemRow> rows;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemInfo& item = items[i];
    CliItemRow row;
    row.model = device.Model.str();
    row.name = item.DisplayName.str();
    row.version = item.Version.str();
    row.size = item.SizeInMB.str();
    const InstallRecipe recipe = ChooseInstallRecipe(row.name);
    row.recipe = QString::fromLatin1(RecipeText(recipe));
    // The driver recipe makes the queue for a device found on the network.
    if (recipe == InstallRecipe::Driver && device.ConnectType != ConnectUsb) {
      // A device not connected over USB with model M gets the queue "M Printer (Network)".
      row.queue = Format("%s Printer (Network)", device.Model.str());
    }
    row.isDefault = i == 0;  // the dialog checks the first row
    // Only the newest recorded install counts, and upToDate needs an exact string match, so "1.0"
    // and "1.0.0" differ.
    if (const std::optional<InstallRecordEntry> installed = m_record->LastInstalled(row.model, row.name)) {
      row.installedVersion = installed->version;
      row.upToDate = installed->version == row.version;
    }
    rows.push_back(row);
  }
  return rows;
}

// True when every row marked installed has a newest record entry with the same version. Rows in
// any other status, "unchanged" included, pass, and an empty list passes.
bool CliSession::Recorded(const std::vector<CliResultRow>& results) const {
  return std::all_of(results.begin(), results.end(), [this](const CliResultRow& result) {
    if (result.status != QString::fromLatin1(ItemResultText(ItemResult::Installed))) {
      return true;
    }
    const std::optional<InstallRecordEntry> entry = m_record->LastInstalled(result.model, result.name);
    return entry && entry->version == result.version;
  });
}

CliDocument CliSession::Updates() {
  CliDocument document;
  const std::optional<std::vector<DeviceInfo>> devices = TargetDevices(document);
  if (!devices) {
    return document;
  }
  document.devices = *devices;
  document.items.emplace();
  for (const DeviceInfo& device : *devices) {
    if (Stopped()) {
      return document;
    }
    const Catalogue catalogue = ReadCatalogue(device);
    if (!catalogue.ok) {
      document.error = catalogue.error;
      document.exitCode = kExitFailure;
      // A device whose catalogue fails is noted and the others are still read; the last failure's
      // text stays in the document.
      continue;
    }
    for (const CliItemRow& row : ItemRows(device, catalogue.items)) {
      document.items->push_back(row);
    }
  }
  // Updates are reported only when every catalogue was read, so after any failure the code stays
  // kExitFailure. A row with no installed version counts as not up to date.
  if (document.exitCode == kExitSuccess && std::any_of(document.items->begin(), document.items->end(),
                                                       [](const CliItemRow& row) { return !row.upToDate; })) {
    document.exitCode = kExitUpdates;
  }
  return document;
}

CliDocument CliSession::Install() {
  CliDocument document;
  if (!m_args.acceptLicense) {
    document.exitCode = kExitUsage;
    document.error = QStringLiteral(
        "nothing installed: the licence agreement must be accepted with --accept-license "
        "(its text: /usr/share/doc/ridorirozoraz/licenses/)");
    return document;
  }
  const std::optional<std::vector<DeviceInfo>> devices = TargetDevices(document);
  // A stop during the search ends the command before any catalogue is read.
  if (!devices || m_interrupted) {
    return document;
  }
  document.devices = *devices;

  // Every catalogue is read and every selection made before anything is
  // installed, so that a bad item name installs nothing anywhere.
  std::vector<DevicePlan> plans;
  document.items.emplace();
  QString catalogueError;
  for (const DeviceInfo& device : *devices) {
    if (Stopped()) {
      return document;
    }
    Catalogue catalogue = ReadCatalogue(device);
    if (!catalogue.ok) {
      // With one device the error reaches standard error only through the document.
      if (devices->size() > 1) {
        m_env.output->Error(catalogue.error);  // the others go on; the document names the last one
      }
      catalogueError = catalogue.error;
      continue;
    }
    std::vector<CliItemRow> rows = ItemRows(device, catalogue.items);
    DevicePlan plan{device, std::move(catalogue.items), std::move(rows), {}};
    for (const CliItemRow& row : plan.rows) {
      document.items->push_back(row);
    }
    plans.push_back(std::move(plan));
  }
  // An unknown name ends the command before RunUpdate, so nothing at all is installed; the rows
  // already collected stay in the document.
  if (const QString unknown = ChooseItems(plans); !unknown.isEmpty()) {
    document.exitCode = kExitUsage;
    document.error = unknown;
    return document;
  }

  std::vector<CliResultRow> results;
  std::vector<ItemResult> outcomes;
  for (const DevicePlan& plan : plans) {
    InstallPlan(plan, results, outcomes);
  }
  document.results = results;
  // Only items that ran give outcomes; unchanged rows add nothing.
  document.exitCode = InstallExitCode(outcomes);
  if (document.exitCode == kExitRefused) {
    document.error = QStringLiteral("an installer was refused by the signature check");
  } else if (document.exitCode == kExitItemsFailed) {
    document.error = QStringLiteral("some items failed");
  } else if (!catalogueError.isEmpty()) {
    document.exitCode = kExitFailure;
    document.error = catalogueError;
  } else if (!Recorded(results)) {
    // Installed, but a second run could not know it.
    document.exitCode = kExitFailure;
    document.error = Format("the install record %s could not be written", m_record->FilePath());
  }
  return document;
}

// Matching is case-insensitive, and a name matching rows of several devices chooses each of them.
// With no names and no --all, index 0 of each device is chosen, the row marked isDefault. For
// example, names ["scan"] with device A offering ["Driver", "Scan"] and device B offering ["Scan"]
// choose A's index 1 and B's index 0.
QString CliSession::ChooseItems(std::vector<DevicePlan>& plans) const {
  // The named items (each must be offered for at least one device), all, or
  // the one the dialog checks by default; in catalogue order.
  QStringList offered;
  for (DevicePlan& plan : plans) {
    const std::vector<CliItemRow>& rows = plan.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      offered << rows[i].name;
      const bool named = std::any_of(m_args.items.begin(), m_args.items.end(), [&rows, i](const QString& name) {
        return rows[i].name.compare(name, Qt::CaseInsensitive) == 0;
      });
      if (m_args.all || named || (m_args.items.isEmpty() && i == 0)) {
        plan.chosen.push_back(i);
      }
    }
  }
  for (const QString& name : std::as_const(m_args.items)) {
    // The unknown-name check runs after choosing. The offered list is de-duplicated only for the
    // message, and that step is case-sensitive.
    if (!offered.contains(name, Qt::CaseInsensitive)) {
      offered.removeDuplicates();
      return Format("unknown item '%s' (offered: %s)", name, offered.join(", "));
    }
  }
  return {};
}

void CliSession::InstallPlan(const DevicePlan& plan, std::vector<CliResultRow>& results,
                             std::vector<ItemResult>& outcomes) {
  std::vector<ItemInfo> selection;
  std::vector<std::size_t> runIndexes;  // index into results of each selection entry
  // Results follow the chosen order. Each item to run leaves a Pending placeholder, whose index
  // runIndexes keeps, and RunUpdate's rows replace those placeholders in selection order.
  for (const std::size_t i : plan.chosen) {
    const CliItemRow& row = plan.rows[i];
    CliResultRow result;
    result.model = row.model;
    result.name = row.name;
    result.version = row.version;
    // With --reinstall, an up-to-date item runs again instead of being reported unchanged.
    if (row.upToDate && !m_args.reinstall) {
      result.status = QStringLiteral("unchanged");
      m_env.output->Line(Format("unchanged %s %s", result.name, result.version));
    } else {
      result.status = QString::fromLatin1(ItemResultText(ItemResult::Pending));
      runIndexes.push_back(results.size());
      selection.push_back(plan.items[i]);
    }
    results.push_back(result);
  }
  std::vector<ItemResult> ranOutcomes;
  const std::vector<CliResultRow> ran = RunUpdate(plan.device, selection, &ranOutcomes);
  for (std::size_t k = 0; k < ran.size() && k < runIndexes.size(); ++k) {
    results[runIndexes[k]] = ran[k];
  }
  // RunUpdate returns nothing for an empty selection and for a stop noted before the run. In the
  // first case nothing is added; in the second every selected item counts as Pending, which
  // InstallExitCode treats as failed.
  if (ran.empty()) {
    ranOutcomes.assign(selection.size(), ItemResult::Pending);  // stopped before the run began
  }
  outcomes.insert(outcomes.end(), ranOutcomes.begin(), ranOutcomes.end());
}

CliDocument CliSession::SelfUpdate() {
  CliDocument document;
  const VersionNumbers current = ProgramFileVersion();
  CliSelfUpdate update;
  update.current = VersionText(current);
  // The check needs no inbound traffic: its firewall step stays a no-op.
  const TerminalPort::Message fetched = RunWorker(
      [this] {
        // No device is searched for this check, so the fixed model is asked for.
        SelfUpdateWorkers::DownloadJsonFileThreadProc(*m_env.transport, &m_port, QString::fromLatin1(kUnknownModel),
                                                      [](const char*) {});
      },
      [this] { return WaitMessage(); });
  document.selfUpdate = update;
  // After a stop only the current version is in the document; Run sets the code.
  if (m_interrupted) {
    return document;
  }
  const QString* catalogue = std::any_cast<QString>(&fetched.second);
  // Any other message id, or a payload that is not a QString, counts as a failed check and quotes
  // the newest box text.
  if (fetched.first != kJsonFileDownloadDoneMessage || catalogue == nullptr) {
    document.exitCode = kExitFailure;
    document.error = Format("the update check failed: %s", m_env.boxes->Last());
    return document;
  }
  const InstallerCheck check = ReadInstallerCatalogue(*catalogue, current);
  // A non-empty box text marks the check as failed; it goes to standard error at once as well as
  // into the document.
  if (!check.boxText.isEmpty()) {
    m_env.output->Error(check.boxText);
    document.exitCode = kExitFailure;
    document.error = Format("the update check failed: %s", check.boxText);
    return document;
  }
  update.latest = VersionText(check.latestVersion);
  update.updateAvailable = check.outcome == InstallerCheck::Outcome::Update;
  document.selfUpdate = update;
  if (!update.updateAvailable) {
    return document;
  }
  // --check ends here with kExitUpdates; with no update available the code stays kExitSuccess.
  if (m_args.checkOnly) {
    document.exitCode = kExitUpdates;
    return document;
  }
  m_env.output->Line(Format("downloading RidorirOzoraz %s", update.latest));
  const TerminalPort::Message downloaded = RunWorker(
      [this, url = check.downloadUrl] {
        SelfUpdateWorkers::DownloadInstallerThreadProc(*m_env.transport, &m_port, url);
      },
      [this] {
        // The default WaitMessage does not return on a stop, so the download is waited out. On
        // each empty poll the port's progress position is redrawn as a percent, which happens only
        // when bars are drawn.
        return WaitMessage(
            [this] { m_env.output->Bar(Format("RidorirOzoraz %3d%%", m_port.ProgressPos(kSelfUpdateProgressId))); });
      });
  m_env.output->EndBar();
  if (m_interrupted) {
    return document;  // the download ended; nothing is replaced
  }
  const QString* file = std::any_cast<QString>(&downloaded.second);
  if (downloaded.first != kInstallerDownloadDoneMessage || file == nullptr) {
    document.exitCode = kExitFailure;
    document.error = Format("the new version could not be downloaded: %s", m_env.boxes->Last());
    return document;
  }
  // As the dialog's done handler: only a build that verifies, comes from the
  // running program's publisher and records a newer version is taken.
  if (!VerifyDownloadedInstaller(*file, InstallerTrust::Running()) || !IsNewerRecordedBuild(*file, current)) {
    LogF("%sdownloaded installer rejected, nothing replaced", kPrefix);
    document.exitCode = kExitRefused;
    document.error = QStringLiteral("the new version was refused by the signature check; nothing replaced");
    return document;
  }
  // Only Replaced sets the flag; update is assigned to the document again below so that the flag
  // reaches it.
  switch (ReplaceInstalledProgram(*file, QString::fromUtf8(settings::InstalledProgram), HandOverRules::Installed(),
                                  kPrefix)) {
    case HandOverResult::Replaced:
      update.replaced = true;
      break;
    case HandOverResult::Refused:
      document.exitCode = kExitRefused;
      document.error = QStringLiteral("the new version was refused; nothing replaced");
      break;
    case HandOverResult::NotReplaced:
      document.exitCode = kExitFailure;
      document.error = Format("the installed program %s could not be replaced", settings::InstalledProgram);
      break;
  }
  document.selfUpdate = update;
  return document;
}

CliDocument CliSession::History() {
  CliDocument document;
  // Entries are returned even when the record had a problem. The problem, with the kept-aside path
  // when there is one, goes into the document and to standard error, and the exit code stays
  // success.
  const InstallRecord::Contents contents = m_record->Load();
  document.history = contents.entries;
  if (!contents.problem.isEmpty()) {
    document.problem = contents.keptAsidePath.isEmpty()
                           ? contents.problem
                           : Format("%s (kept aside at %s)", contents.problem, contents.keptAsidePath);
    m_env.output->Error(document.problem);
  }
  return document;
}

}  // namespace ridor
