#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ridor {

// One installed (or failed) item, as the install record keeps it.
struct InstallRecordEntry {
  QString model;        // the device's model
  QString item;         // the catalogue's display name
  QString version;      // the catalogue's version of the item
  QString url;          // the package URL
  QString sha256;       // of the package file, 64 lowercase hex digits; empty when unknown
  QStringList ran;      // each installer command run, as one line (program and arguments)
  int exitStatus = -1;  // of the last installer run; -1 when none ran or one did not exit normally
  QString time;         // UTC, ISO 8601 ("2026-12-17T04:05:06Z")
  QString result;       // ItemResultText: "installed", "install-failed", "refused", "download-failed"
};

// The machine's record of what was installed: a small JSON file
// ("install-record.json") in the system state folder, written by the main
// dialog and the command line after each item.
//
// Every change is one step under an exclusive lock on "install-record.lock"
// beside it: read the record, add the entry, write a temporary file in the
// same folder, flush it to disk, rename it over the record, flush the
// folder. A crash, a kill or a second writer (another process or thread)
// therefore never leaves the record half-written nor loses an entry.
//
// A record that cannot be read (not JSON, not a record, too large) is never
// silently dropped: it is renamed "install-record.json.damaged-<UTC time>"
// and the problem reported, and a new record begins.
//
// Bounds: the file is read only up to kMaxFileBytes and at most kMaxEntries
// entries are kept (the oldest go first); every text is cut to
// kMaxTextLength characters.
//
// Any thread; each call opens, locks and closes the files itself.
class InstallRecord {
 public:
  static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
  static constexpr int kMaxEntries = 5000;
  static constexpr int kMaxTextLength = 1024;

  // The record in folder (created 0755, owned by the caller, when missing;
  // a folder that is a link or writable by others is refused).
  explicit InstallRecord(QString folder);

  // The system state folder of this build (a build setting,
  // /var/lib/ridorirozoraz by default).
  static QString SystemFolder();

  struct Contents {
    std::vector<InstallRecordEntry> entries;  // oldest first
    QString problem;                          // empty when the record was read whole (or does not exist)
    QString keptAsidePath;                    // where a damaged record was moved; empty when none
  };

  // Reads the record (under the lock, so never half a write).
  [[nodiscard]] Contents Load() const;

  // Adds entry; false (with *error set, when given) when the record could not
  // be written, and the record on disk is then unchanged.
  bool Append(const InstallRecordEntry& entry, QString* error = nullptr) const;

  // The newest entry for model and item whose result is "installed".
  [[nodiscard]] std::optional<InstallRecordEntry> LastInstalled(const QString& model, const QString& item) const;

  [[nodiscard]] QString FilePath() const;

 private:
  QString m_folder;
};

}  // namespace ridor
