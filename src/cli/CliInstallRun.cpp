#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/ProgressLine.h"
#include "platform/Process.h"
#include "record/InstallRecord.h"
#include "shell/Format.h"
#include "update/UpdateRunner.h"

#include <chrono>

namespace ridor {

namespace {

// The control ids of the rows' status labels on the terminal port (the
// dialog's row ids; the terminal only keeps the texts).
constexpr int kFirstRowStatus = 3000;

CliResultRow ResultOf(const DeviceInfo& device, const ItemInfo& item, const ItemOutcome& outcome) {
  CliResultRow row;
  row.model = device.Model.str();
  row.name = item.DisplayName.str();
  row.version = item.Version.str();
  row.status = QString::fromLatin1(ItemResultText(outcome.result));
  row.bytes = outcome.bytes;
  row.seconds = outcome.seconds;
  row.error = outcome.error;
  for (const InstallerRun& run : outcome.installers) {
    row.ran << ProcessCommand{run.program, run.arguments}.Text();
  }
  row.exitStatus = outcome.installers.empty() ? -1 : outcome.installers.back().exitStatus;
  row.queue = outcome.queue;
  return row;
}

// What the terminal shows while a run works: a line for each change of an
// item's state and, on a terminal, the bar of the download under way, drawn
// from the engine's own counters at most four times a second.
class RunProgress {
 public:
  RunProgress(const UpdateRun& run, CliOutput& output) : m_run(run), m_output(output) {}

  void Tick() {
    const std::vector<ItemOutcome> outcomes = m_run.report.Snapshot();
    m_seen.resize(outcomes.size(), ItemResult::Pending);
    for (std::size_t i = 0; i < outcomes.size() && i < m_run.selection.size(); ++i) {
      const ItemOutcome& outcome = outcomes[i];
      const QString name = m_run.selection[i].DisplayName.str();
      if (outcome.result != m_seen[i]) {
        m_seen[i] = outcome.result;
        Announce(name, outcome);
      }
      if (outcome.result == ItemResult::Downloading && m_output.DrawsBars()) {
        DrawBar(i, name, outcome.expectedBytes);
      }
    }
  }

 private:
  void Announce(const QString& name, const ItemOutcome& outcome) {
    if (outcome.result == ItemResult::Downloading) {
      m_barItem = static_cast<std::size_t>(-1);
    }
    QString line = Format("%s %s", ItemResultText(outcome.result), name);
    if (!outcome.error.isEmpty()) {
      line += Format(": %s", outcome.error);
    }
    m_output.Line(line);
  }

  void DrawBar(std::size_t index, const QString& name, std::uint64_t expected) {
    const auto now = std::chrono::steady_clock::now();
    std::uint64_t bytes = m_run.downloadedBytes.load();
    if (m_barItem == index && expected > 0 && m_lastBytes >= expected && bytes < m_lastBytes) {
      bytes = m_lastBytes;  // the engine has moved on from a finished transfer: keep the bar full
    }
    if (m_barItem != index) {
      m_barItem = index;
      m_lastTime = now;
      m_lastBytes = bytes;
      m_speed = 0.0;
    } else {
      const double seconds = std::chrono::duration<double>(now - m_lastTime).count();
      if (seconds >= 0.25) {
        const double sample = bytes >= m_lastBytes ? static_cast<double>(bytes - m_lastBytes) / seconds : 0.0;
        m_speed = m_speed <= 0.0 ? sample : 0.7 * m_speed + 0.3 * sample;
        m_lastTime = now;
        m_lastBytes = bytes;
      }
    }
    m_output.Bar(ProgressLine(name, bytes, expected, m_speed));
  }

  const UpdateRun& m_run;
  CliOutput& m_output;
  std::vector<ItemResult> m_seen;
  std::size_t m_barItem = static_cast<std::size_t>(-1);
  std::chrono::steady_clock::time_point m_lastTime;
  std::uint64_t m_lastBytes = 0;
  double m_speed = 0.0;
};

}  // namespace

std::vector<CliResultRow> CliSession::RunUpdate(const DeviceInfo& device, const std::vector<ItemInfo>& selection,
                                                std::vector<ItemResult>* outcomes) {
  if (selection.empty() || m_interrupted) {
    return {};
  }
  UpdateRun run;
  run.mainDialog = &m_port;
  std::vector<ItemInfo> items = selection;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].Owner = &m_port;
    items[i].StatusLabel = m_port.Control(kFirstRowStatus + static_cast<int>(i));
  }
  // The command line's thread serves no worker call: a plain join.
  UpdateRunner runner(run, [](std::shared_ptr<WorkerThread>& worker, const char* /*name*/) {
    if (worker) {
      worker->Join();
      worker.reset();
    }
  });
  runner.SetWorkers(DefaultDownloadRoutine(m_env.transport, m_record), DefaultInstallRoutine(m_record));
  runner.Start(items);
  run.runSwitch = 1;

  RunProgress progress(run, *m_env.output);
  for (;;) {
    const TerminalPort::Message message = WaitMessage([&progress] { progress.Tick(); }, true);
    if (m_interrupted) {
      // The engine's own cancel: the transfer under way ends at its next
      // read, an installer that runs is waited for; only the workers write
      // the record, entry by entry.
      runner.StopAll();
      break;
    }
    if (message.first == kDownloadDoneMessage) {
      runner.DownloadDone(message.second);
    } else if (message.first == kInstallDoneMessage && runner.InstallDone()) {
      break;
    }
  }
  progress.Tick();
  m_env.output->EndBar();

  std::vector<CliResultRow> rows;
  const std::vector<ItemOutcome> report = run.report.Snapshot();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemOutcome outcome = i < report.size() ? report[i] : ItemOutcome{};
    rows.push_back(ResultOf(device, items[i], outcome));
    outcomes->push_back(outcome.result);
  }
  return rows;
}

}  // namespace ridor
