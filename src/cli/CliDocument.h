#pragma once

#include "cli/CliArguments.h"
#include "devices/DeviceInfo.h"
#include "mirror/MirrorJob.h"
#include "record/InstallRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace ridor {

// One offered item as updates and install list it.
struct CliItemRow {
  QString model;
  QString name;
  QString version;
  QString size;            // as the catalogue writes it ("7.25MB")
  QString recipe;          // "driver", "paperport", "card-reader" or "generic"
  QString queue;           // the print queue the driver recipe makes for a network printer; empty otherwise
  bool isDefault = false;  // the main dialog checks it by default
  std::optional<QString> installedVersion;  // the newest installed version in the record
  bool upToDate = false;                    // installedVersion is the offered one
};

// What became of one item of an install.
struct CliResultRow {
  QString model;
  QString name;
  QString version;
  QString status;  // ItemResultText, or "unchanged"
  std::uint64_t bytes = 0;
  double seconds = 0.0;
  QString error;
  QStringList ran;      // each installer command as one line
  int exitStatus = -1;  // of the last installer run; -1 when none ran or one did not exit normally
  QString queue;
};

// The self-update's answer.
struct CliSelfUpdate {
  QString current;
  QString latest;  // empty when the catalogue offers no Windows build
  bool updateAvailable = false;
  bool replaced = false;
};

// What a mirror run did.
struct CliMirror {
  QString folder;
  QStringList models;
  std::vector<MirrorFile> files;
};

// Everything one subcommand answers: written whole as one JSON document, or
// as human lines. A part a subcommand does not produce stays empty and is
// left out of the document.
struct CliDocument {
  CliCommand command = CliCommand::None;
  int exitCode = 0;
  QString error;  // why the command failed as a whole; empty otherwise
  std::optional<std::vector<DeviceInfo>> devices;
  std::optional<std::vector<CliItemRow>> items;
  std::optional<std::vector<CliResultRow>> results;
  std::optional<CliSelfUpdate> selfUpdate;
  std::optional<std::vector<InstallRecordEntry>> history;
  QString problem;  // history: the record was damaged and kept aside
  std::optional<CliMirror> mirror;
};

// The document's version, the JSON "schema" key.
inline constexpr int kCliSchema = 1;

// The JSON document (UTF-8, indented, one trailing line end).
QByteArray CliJsonText(const CliDocument& document);

// The human lines of a document's devices, items, results, self-update,
// history and mirror files (the error goes to standard error, not here).
QString CliHumanText(const CliDocument& document);

// The JSON texts of a device's connection ("usb", "network") and kind ("usb",
// "scanner", "printer").
const char* ConnectionText(const DeviceInfo& device);
const char* DeviceKindText(const DeviceInfo& device);

}  // namespace ridor
