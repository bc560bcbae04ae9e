#pragma once

#include "transfer/HttpTransport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace ridor {

// One file of a mirror run.
struct MirrorFile {
  enum class Kind { Catalogue, Package, Program };
  enum class Status {
    Fetched,  // transferred from the vendor and put in place
    Kept,     // already in the folder with the size the vendor announces: no body sent
    Refused,  // its URL names no place in the folder (MirrorPath): nothing written
    Failed,   // the transfer or the folder failed: error says why
  };
  QString url;   // as the vendor names it; a catalogue's without its query key
  QString path;  // below the folder ('/'-separated); empty when refused
  Kind kind = Kind::Package;
  Status status = Status::Failed;
  std::uint64_t bytes = 0;  // transferred by this run (0 when kept)
  QString sha256;           // of the file in place (fetched or kept)
  std::uint64_t size = 0;   // of the file in place (fetched or kept)
  QString error;
};

// The JSON texts of a kind ("catalogue", "package", "program") and a status
// ("fetched", "kept", "refused", "failed").
const char* MirrorKindText(MirrorFile::Kind kind);
const char* MirrorStatusText(MirrorFile::Status status);

struct MirrorResult {
  enum class Outcome {
    Mirrored,    // every file fetched or kept
    SomeFailed,  // some files failed or were refused, every catalogue came
    Failed,      // the folder is unusable, or a catalogue could not be fetched or read: error says why
  };
  Outcome outcome = Outcome::Failed;
  QString error;
  std::vector<MirrorFile> files;
};

// The most models one run takes, and the longest model name: a model names a
// catalogue request and a folder of the mirror.
inline constexpr qsizetype kMaxMirrorModels = 64;
inline constexpr qsizetype kMaxMirrorModelLength = 63;

struct MirrorJobOptions {
  // The mirror's folder: must exist, be a folder (not a link) and writable.
  QString folder;
  QStringList models;
  // The text of the last error report (the command line's message boxes),
  // for a file's error; empty: "see the log".
  std::function<QString()> lastReport;
  // Told of each file once it is done, in order (may be empty).
  std::function<void(const MirrorFile&)> fileDone;
  // Asked between files and while a package transfers (may be empty): once
  // true, the transfer under way is cancelled, no further file is begun, the
  // run ends Failed and mirror.json stays as it was.
  std::function<bool()> stopRequested;
};

// The administrator's mirror job: fetches from the vendor, over transport
// (the program's transport without any mirror of the settings), the
// catalogue of each model and the program's own update entry (the catalogue
// the self-update asks for), the packages those catalogues offer and the
// program's installer they name, into the folder at the places MirrorPath
// gives, plus "mirror.json" listing what the folder holds from this run:
// {"schema":1,"models":[...],"files":[{"url","path","bytes","sha256"}],
// "time"} (not rewritten by a run in which a catalogue did not come). The same catalogue request and the same download
// engine as the program; a package whose file in the folder has the size the vendor's HEAD announces is kept without a
// GET.
//
// Everything is written below the folder without following a link: into a
// staging folder of the run first, then renamed into place, so that a web
// server serving the folder meanwhile serves the old file or the new one,
// never a part. Catalogues are bounded as the program reads them, packages
// by their catalogue's size (PackageSizeLimit), the installer by the
// self-update's limit. Blocks the calling thread; needs no administrator
// rights.
class MirrorJob {
 public:
  MirrorJob(HttpTransport& transport, MirrorJobOptions options);

  MirrorResult Run();

 private:
  HttpTransport& m_transport;
  MirrorJobOptions m_options;
};

}  // namespace ridor
