#pragma once

#include "install/InstallEnvironment.h"
#include "record/InstallRecord.h"
#include "transfer/HttpTransport.h"
#include "update/UpdateRun.h"

#include <functional>
#include <memory>

namespace ridor {

// How the runner of an update (the main dialog) starts one of its two run
// workers: the routine that runs on the new worker thread, given the shared
// run state.
using RunWorkerRoutine = std::function<void(UpdateRun&)>;

// The routines a run starts by default: the download engine, over transport
// (kept alive by the routine), and the install worker. Both add one entry to
// record (null: none) for each item whose outcome is final: the download
// routine, once the engine has returned, for each item that failed to
// download; the install routine for each item the worker finished with. A
// record that cannot be written is logged by the record, and the run goes on.
RunWorkerRoutine DefaultDownloadRoutine(std::shared_ptr<HttpTransport> transport,
                                        std::shared_ptr<const InstallRecord> record);
RunWorkerRoutine DefaultInstallRoutine(std::shared_ptr<const InstallRecord> record);

// The install worker of the default routine over an environment of the
// caller's (the default routine's is DefaultInstallEnvironment): runs
// InstallThreadProc with env, adding each item it finishes with to record.
void InstallAndRecord(UpdateRun& run, InstallEnvironment env, const std::shared_ptr<const InstallRecord>& record);

// The record's entry for item's outcome, written now: the package's SHA-256
// (of outcome.localPath; empty when there is none to read), each installer
// run as one command line, the last started installer's exit status and the
// UTC time.
InstallRecordEntry RecordEntryFor(const ItemInfo& item, const ItemOutcome& outcome);

}  // namespace ridor
