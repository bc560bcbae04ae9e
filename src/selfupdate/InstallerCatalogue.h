#pragma once

#include "selfupdate/SelfUpdateVersion.h"

#include <QString>

namespace ridor {

// What the self-update check does with a fetched catalogue file.
struct InstallerCheck {
  enum class Outcome {
    FailedOpen,  // box "Failed to open json file.", then the check fails
    FailedRead,  // box "Failed to read json file.", then the check fails
    NoUpdate,    // "No updates available."
    Update,      // download downloadUrl
  };
  Outcome outcome = Outcome::NoUpdate;
  // The text of the box to show for FailedOpen and FailedRead; empty otherwise.
  QString boxText;
  // The latest-version label as the last examined Windows entry left it
  // ("Latest Version: 1.0.0.18"); empty when no Windows entry was examined,
  // in which case the label keeps its "Checking" text.
  QString latestVersionLabel;
  // The numbers of the last examined Windows entry.
  VersionNumbers latestVersion;
  // "download_url" of the newer entry (Update only).
  QString downloadUrl;
};

// Reads the "installer" entries of the catalogue file at path and compares
// the first Windows build ("title" containing "WIN" in any case) that is newer
// than current; entries are examined in order and the first newer one wins.
// Logs the document, each examined version and the decision with the
// self-update's prefix. A member that is missing or not a string reads as
// empty text; an entry that is not an object is not for Windows; an
// "installer" that is not an array has no entries. A document that does not
// parse to its end counts as having no "installer" (a catalogue cut short is
// not read in part). Shows nothing itself. Runs on the dialog's thread.
InstallerCheck ReadInstallerCatalogue(const QString& path, const VersionNumbers& current);

}  // namespace ridor
