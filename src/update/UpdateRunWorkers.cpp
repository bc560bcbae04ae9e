#include "update/UpdateRunWorkers.h"

#include "download/DownloadEngine.h"
#include "install/InstallThreadProc.h"
#include "platform/Process.h"
#include "platform/Spooler.h"
#include "transfer/TransferFile.h"

#include <QDateTime>
#include <QFile>

#include <memory>

namespace ridor {

namespace {

void Append(const std::shared_ptr<const InstallRecord>& record, const ItemInfo& item, const ItemOutcome& outcome) {
  if (record) {
    // A failure is logged by the record; the run goes on without it.
    record->Append(RecordEntryFor(item, outcome));
  }
}

}  // namespace

InstallRecordEntry RecordEntryFor(const ItemInfo& item, const ItemOutcome& outcome) {
  InstallRecordEntry entry;
  entry.model = item.DeviceCopy.Model.str();
  entry.item = item.DisplayName.str();
  entry.version = item.Version.str();
  entry.url = item.URL.str();
  entry.sha256 = Sha256Of(outcome.localPath);
  for (const InstallerRun& installer : outcome.installers) {
    entry.ran << ProcessCommand{installer.program, installer.arguments}.Text();
    if (!installer.refused) {
      entry.exitStatus = installer.exitStatus;
    }
  }
  entry.time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
  entry.result = QString::fromLatin1(ItemResultText(outcome.result));
  return entry;
}

RunWorkerRoutine DefaultDownloadRoutine(std::shared_ptr<HttpTransport> transport,
                                        std::shared_ptr<const InstallRecord> record) {
  return [transport = std::move(transport), record = std::move(record)](UpdateRun& run) {
    DownloadThreadProc(run, *transport);
    // The install worker records what it installs; a package that never
    // arrived is recorded here. The selection does not change during a run.
    const std::vector<ItemOutcome> outcomes = run.report.Snapshot();
    for (std::size_t i = 0; i < outcomes.size() && i < run.selection.size(); ++i) {
      if (outcomes[i].result == ItemResult::DownloadFailed) {
        Append(record, run.selection[i], outcomes[i]);
      }
    }
  };
}

void InstallAndRecord(UpdateRun& run, InstallEnvironment env, const std::shared_ptr<const InstallRecord>& record) {
  if (record) {
    env.itemEnded = [record](const ItemInfo& item, const ItemOutcome& outcome) { Append(record, item, outcome); };
  }
  InstallThreadProc(run, env);
}

RunWorkerRoutine DefaultInstallRoutine(std::shared_ptr<const InstallRecord> record) {
  return [record = std::move(record)](UpdateRun& run) {
    // The machine's spooler, for the network printer step; it lives as long
    // as the worker that uses it.
    const std::unique_ptr<Spooler> spooler = CreateSpooler();
    InstallAndRecord(run, DefaultInstallEnvironment(spooler.get()), record);
  };
}

}  // namespace ridor
