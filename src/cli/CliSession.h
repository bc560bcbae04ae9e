#pragma once

#include "catalogue/ItemInfo.h"
#include "cli/CliArguments.h"
#include "cli/CliDocument.h"
#include "cli/TerminalPort.h"
#include "devices/DeviceList.h"
#include "devicesearch/DeviceSearch.h"
#include "download/RunReport.h"
#include "transfer/HttpTransport.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ridor {

class CliOutput;
class InstallRecord;
struct UpdateRun;

// What a session works with: the program's transport, the output, the
// terminal's message boxes, where the searches look, the install record's
// folder and how the firewall is opened for the searches.
struct CliEnvironment {
  std::shared_ptr<HttpTransport> transport;
  CliOutput* output = nullptr;
  TerminalMessageBoxes* boxes = nullptr;
  DeviceSearchOptions search;
  QString recordFolder;
  // Opens the firewall for the discovery's replies (the caller takes the
  // rules away again); empty: nothing to open.
  std::function<void()> openFirewall;
  // Whether a stop signal arrived; polled by the main thread.
  std::function<bool()> stopRequested;
};

// One subcommand of the command line, run on the main thread: the same
// workers and routines as the dialogs, driven through a TerminalPort.
class CliSession {
 public:
  CliSession(CliArguments arguments, CliEnvironment environment);
  ~CliSession();
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // Runs the subcommand and returns its document (exit code included).
  CliDocument Run();

 private:
  struct Catalogue {
    bool ok = false;
    QString error;
    std::vector<ItemInfo> items;
  };

  // One device of an install: its catalogue's items, their rows and the
  // indexes of the items chosen for it.
  struct DevicePlan {
    DeviceInfo device;
    std::vector<ItemInfo> items;
    std::vector<CliItemRow> rows;
    std::vector<std::size_t> chosen;
  };

  CliDocument Devices();
  CliDocument Updates();
  CliDocument Install();
  CliDocument SelfUpdate();
  CliDocument History();
  CliDocument Mirror();

  // The devices to work on for updates and install: --model, --address or
  // the full search. Sets document's error and exit code when there is none.
  std::optional<std::vector<DeviceInfo>> TargetDevices(CliDocument& document);
  void FullSearch();
  std::optional<DeviceInfo> SearchAddress(const QString& address);
  Catalogue ReadCatalogue(const DeviceInfo& device);
  [[nodiscard]] std::vector<CliItemRow> ItemRows(const DeviceInfo& device, const std::vector<ItemInfo>& items) const;
  // Waits for the next message of a worker; while none comes, runs tick (the
  // progress display) and notes a stop signal. With returnOnStop a stop
  // signal ends the wait with message 0 (a run that has a cancel); without
  // it the wait goes on (a worker without one, which ends by itself).
  TerminalPort::Message WaitMessage(const std::function<void()>& tick = {}, bool returnOnStop = false);
  bool Stopped();
  // Fills each plan's chosen items; the error text when an item named on
  // the command line is offered for no device.
  QString ChooseItems(std::vector<DevicePlan>& plans) const;
  // Installs one plan's chosen items (those the record has at the offered
  // version only with --reinstall), appending a result row and a final state
  // for each.
  void InstallPlan(const DevicePlan& plan, std::vector<CliResultRow>& results, std::vector<ItemResult>& outcomes);
  // Whether every installed item of results is in the record.
  [[nodiscard]] bool Recorded(const std::vector<CliResultRow>& results) const;
  // The install run over selection (runner, workers, progress): a result
  // row per entry, and each entry's final state in *outcomes.
  std::vector<CliResultRow> RunUpdate(const DeviceInfo& device, const std::vector<ItemInfo>& selection,
                                      std::vector<ItemResult>* outcomes);

  CliArguments m_args;
  CliEnvironment m_env;
  TerminalPort m_port;
  DeviceList m_list;
  std::shared_ptr<const InstallRecord> m_record;
  QString m_country;
  bool m_countryRead = false;
  bool m_interrupted = false;
  bool m_firewallOpened = false;
};

}  // namespace ridor
