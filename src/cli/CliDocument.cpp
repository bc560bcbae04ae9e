/*
 * Renders a CliDocument either as one JSON document or as readable lines. Each optional section
 * has its own row function: devices, items, results, self-update, history and mirror. CliJsonText
 * writes every section that is present. CliHumanText shows devices only for the devices subcommand
 * and items only for updates, since other subcommands name the device inside their rows.
 * ConnectionText and DeviceKindText give both outputs the same labels.
 */
#include "cli/CliDocument.h"

#include "shell/Format.h"

#include <json/json.h>

#include <memory>
#include <sstream>

namespace ridor {

namespace {

// The text goes in as UTF-8, and the writer's emitUTF8 keeps it unescaped.
Json::Value Text(const QString& text) { return Json::Value(text.toStdString()); }

Json::Value TextList(const QStringList& texts) {
  Json::Value list(Json::arrayValue);
  for (const QString& text : texts) {
    list.append(Text(text));
  }
  return list;
}

Json::Value DeviceValue(const DeviceInfo& device) {
  Json::Value row(Json::objectValue);
  row["connection"] = ConnectionText(device);
  row["kind"] = DeviceKindText(device);
  row["vendor"] = Text(device.Vendor.str());
  row["model"] = Text(device.Model.str());
  row["serial"] = Text(device.SN.str());
  // USB devices get an empty string rather than no key, so "address" is always a string.
  row["address"] = Text(device.ConnectType == ConnectUsb ? QString() : device.IP.str());
  return row;
}

Json::Value ItemValue(const CliItemRow& item) {
  Json::Value row(Json::objectValue);
  row["model"] = Text(item.model);
  row["name"] = Text(item.name);
  row["version"] = Text(item.version);
  row["size"] = Text(item.size);
  row["recipe"] = Text(item.recipe);
  row["queue"] = Text(item.queue);
  row["default"] = item.isDefault;
  // A null here tells "not installed" apart from an installed item whose version text is empty.
  row["installed_version"] = item.installedVersion ? Text(*item.installedVersion) : Json::Value(Json::nullValue);
  row["up_to_date"] = item.upToDate;
  return row;
}

Json::Value ResultValue(const CliResultRow& result) {
  Json::Value row(Json::objectValue);
  row["model"] = Text(result.model);
  row["name"] = Text(result.name);
  row["version"] = Text(result.version);
  row["status"] = Text(result.status);
  // bytes are widened to UInt64, so large downloads are not cut to the range of an int.
  row["bytes"] = Json::Value(static_cast<Json::UInt64>(result.bytes));
  row["seconds"] = result.seconds;
  row["error"] = Text(result.error);
  row["ran"] = TextList(result.ran);
  row["exit_status"] = result.exitStatus;
  row["queue"] = Text(result.queue);
  return row;
}

Json::Value HistoryValue(const InstallRecordEntry& entry) {
  Json::Value row(Json::objectValue);
  row["model"] = Text(entry.model);
  row["item"] = Text(entry.item);
  row["version"] = Text(entry.version);
  row["url"] = Text(entry.url);
  row["sha256"] = Text(entry.sha256);
  row["ran"] = TextList(entry.ran);
  row["exit_status"] = entry.exitStatus;
  row["time"] = Text(entry.time);
  row["result"] = Text(entry.result);
  return row;
}

Json::Value MirrorFileValue(const MirrorFile& file) {
  Json::Value row(Json::objectValue);
  row["url"] = Text(file.url);
  row["path"] = Text(file.path);
  row["kind"] = MirrorKindText(file.kind);
  row["status"] = MirrorStatusText(file.status);
  row["bytes"] = Json::Value(static_cast<Json::UInt64>(file.bytes));
  row["error"] = Text(file.error);
  return row;
}

// Keeps the rows' order, and an empty vector gives an empty JSON array.
template <typename T, typename F>
Json::Value ListValue(const std::vector<T>& rows, F toValue) {
  Json::Value list(Json::arrayValue);
  for (const T& row : rows) {
    list.append(toValue(row));
  }
  return list;
}

QString DeviceLine(const DeviceInfo& device) {
  // Connection and kind are padded to 8 columns, so the vendor and model line up across devices,
  // as in "usb      usb      Vendor Model".
  QString line = Format("%-8s %-8s %s %s", ConnectionText(device), DeviceKindText(device), device.Vendor.str(),
                        device.Model.str());
  if (device.ConnectType != ConnectUsb) {
    line += Format(" (%s)", device.IP.str());
  }
  if (!device.SN.empty()) {
    line += Format("  serial %s", device.SN.str());
  }
  return line;
}

QString ItemLine(const CliItemRow& item) {
  QString line = Format("%s  %s  %s  %s  %s", item.model, item.name, item.version, item.size, item.recipe);
  if (item.isDefault) {
    line += QStringLiteral("  [default]");
  }
  if (!item.queue.isEmpty()) {
    line += Format("  queue \"%s\"", item.queue);
  }
  // upToDate is tested first. An item with an installed version but not up to date reads
  // "installed 1.0, update available".
  if (item.upToDate) {
    line += QStringLiteral("  installed, up to date");
  } else if (item.installedVersion) {
    line += Format("  installed %s, update available", *item.installedVersion);
  } else {
    line += QStringLiteral("  not installed");
  }
  return line;
}

QString ResultLine(const CliResultRow& result) {
  QString line = Format("%s  %s  %s %s", result.status, result.model, result.name, result.version);
  // Size and time appear only once bytes were moved. 1048576 bytes in 2.345 s gives "(1048576
  // bytes, 2.3 s)".
  if (result.bytes > 0) {
    line += Format("  (%llu bytes, %.1f s)", static_cast<unsigned long long>(result.bytes), result.seconds);
  }
  if (!result.queue.isEmpty()) {
    line += Format("  queue \"%s\"", result.queue);
  }
  if (!result.error.isEmpty()) {
    line += Format(": %s", result.error);
  }
  return line;
}

QString MirrorLine(const MirrorFile& file) {
  QString line = Format("%-7s %-9s %s", MirrorStatusText(file.status), MirrorKindText(file.kind), file.url);
  if (!file.path.isEmpty()) {
    line += Format("  %s", file.path);
  }
  if (file.bytes > 0) {
    line += Format("  (%llu bytes)", static_cast<unsigned long long>(file.bytes));
  }
  if (!file.error.isEmpty()) {
    line += Format(": %s", file.error);
  }
  return line;
}

QString HistoryLine(const InstallRecordEntry& entry) {
  QString line = Format("%s  %s  %s %s  %s", entry.time, entry.model, entry.item, entry.version, entry.result);
  // The exit status is shown only when it is 0 or above.
  if (entry.exitStatus >= 0) {
    line += Format("  (exit status %d)", entry.exitStatus);
  }
  return line;
}

}  // namespace

const char* ConnectionText(const DeviceInfo& device) { return device.ConnectType == ConnectUsb ? "usb" : "network"; }

const char* DeviceKindText(const DeviceInfo& device) {
  // Every value other than the two network kinds, USB included, reads "usb".
  switch (device.ConnectType) {
    case ConnectNetworkScanner:
      return "scanner";
    case ConnectNetworkPrinter:
      return "printer";
    default:
      return "usb";
  }
}

QByteArray CliJsonText(const CliDocument& document) {
  Json::Value root(Json::objectValue);
  // schema, command and exit_code are always written, and error and problem only when non-empty. A
  // section that is present but empty is written as [], while an absent one has no key at all.
  root["schema"] = kCliSchema;
  root["command"] = CliCommandName(document.command);
  root["exit_code"] = document.exitCode;
  if (!document.error.isEmpty()) {
    root["error"] = Text(document.error);
  }
  if (document.devices) {
    root["devices"] = ListValue(*document.devices, DeviceValue);
  }
  if (document.items) {
    root["items"] = ListValue(*document.items, ItemValue);
  }
  if (document.results) {
    root["results"] = ListValue(*document.results, ResultValue);
  }
  if (document.selfUpdate) {
    Json::Value update(Json::objectValue);
    update["current"] = Text(document.selfUpdate->current);
    update["latest"] = Text(document.selfUpdate->latest);
    update["update_available"] = document.selfUpdate->updateAvailable;
    update["replaced"] = document.selfUpdate->replaced;
    root["self_update"] = update;
  }
  if (document.history) {
    root["history"] = ListValue(*document.history, HistoryValue);
  }
  if (!document.problem.isEmpty()) {
    root["problem"] = Text(document.problem);
  }
  if (document.mirror) {
    Json::Value mirror(Json::objectValue);
    mirror["folder"] = Text(document.mirror->folder);
    mirror["models"] = TextList(document.mirror->models);
    mirror["files"] = ListValue(document.mirror->files, MirrorFileValue);
    root["mirror"] = mirror;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  // Seconds to the millisecond: the clock's noise digits say nothing.
  builder["precision"] = 3;
  // "decimal" counts the 3 digits after the point, so 2.34567 s is written as 2.346. This applies
  // to every real number in the document.
  builder["precisionType"] = "decimal";
  std::ostringstream out;
  const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  writer->write(root, &out);
  // The document ends with a line break, so it reads as a complete line on standard output.
  out << '\n';
  return QByteArray::fromStdString(out.str());
}

QString CliHumanText(const CliDocument& document) {
  QStringList lines;
  // The devices a search found; the other subcommands name them in their
  // items and results.
  if (document.devices && document.command == CliCommand::Devices) {
    if (document.devices->empty()) {
      // An empty search still answers with a line rather than printing nothing.
      lines << QStringLiteral("no device found");
    }
    for (const DeviceInfo& device : *document.devices) {
      lines << DeviceLine(device);
    }
  }
  if (document.items && document.command == CliCommand::Updates) {
    if (document.items->empty()) {
      lines << QStringLiteral("no items offered");
    }
    for (const CliItemRow& item : *document.items) {
      lines << ItemLine(item);
    }
  }
  if (document.results) {
    for (const CliResultRow& result : *document.results) {
      lines << ResultLine(result);
    }
  }
  if (document.selfUpdate) {
    const CliSelfUpdate& update = *document.selfUpdate;
    lines << Format("current version %s, latest %s", update.current,
                    update.latest.isEmpty() ? QStringLiteral("unknown") : update.latest);
    if (update.replaced) {
      lines << QStringLiteral("the installed program was replaced by the new version");
    } else if (update.updateAvailable) {
      lines << QStringLiteral("a newer version is available");
    } else if (document.exitCode == 0) {
      lines << QStringLiteral("no newer version");
    }
  }
  if (document.history) {
    if (document.history->empty()) {
      lines << QStringLiteral("the install record is empty");
    }
    for (const InstallRecordEntry& entry : *document.history) {
      lines << HistoryLine(entry);
    }
  }
  if (document.mirror) {
    for (const MirrorFile& file : document.mirror->files) {
      lines << MirrorLine(file);
    }
  }
  // Without any line the result is empty. Otherwise every line, the last included, ends in a line
  // break.
  return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

}  // namespace ridor
