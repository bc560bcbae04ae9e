/*
 * Runs one mirror pass into a local folder. MirrorRun::Go checks the folder and the model list and
 * creates a per-process staging folder below it. It then fetches each model's catalogue and
 * downloads every distinct package and installer URL through the download engine into staging.
 * Finished files are moved into place with their folders. Each file's result passes through Done,
 * which logs it, reports it to fileDone and records it for the index and the result. Stopping is
 * polled between steps and during each transfer, and once it trips it stays set.
 */
#include "mirror/MirrorJob.h"

#include "catalogue/CatalogueReader.h"
#include "catalogue/CatalogueRequest.h"
#include "catalogue/HttpGetToFile.h"
#include "download/DownloadEngine.h"
#include "mirror/MirrorPath.h"
#include "platform/FolderTree.h"
#include "selfupdate/InstallerCatalogue.h"
#include "selfupdate/SelfUpdateWorkers.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"
#include "transfer/TransferFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <json/json.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

namespace ridor {

namespace {

// Starts every log line of the run and is also handed to HttpGetToFile as its log prefix.
constexpr const char* kPrefix = "MirrorJob - ";
// The model the program's self-update asks for when it knows no device: its
// catalogue is the program's own update entry.
constexpr const char* kSelfUpdateModel = "ABC123456";
// Written at the top of the folder, next to the mirrored hosts' paths.
constexpr const char* kIndexName = "mirror.json";
// Turns a byte count into the MiB figure that MirrorProgram puts in SizeValue.
constexpr double kMiB = 1024.0 * 1024.0;
// How often a transfer under way looks whether the run was stopped.
constexpr std::chrono::milliseconds kStopPoll{100};

// toStdString gives UTF-8, which the writer emits unescaped.
Json::Value Text(const QString& text) { return Json::Value(text.toStdString()); }

class MirrorRun {
 public:
  // The folder is made absolute and cleaned once, so Absolute and the log use one form. Staging is
  // a name relative to the folder that carries the process id, so two processes mirroring into one
  // folder do not share staging. The transport and options are held by reference and must outlive
  // the run.
  MirrorRun(HttpTransport& transport, const MirrorJobOptions& options)
      : m_transport(transport),
        m_options(options),
        m_folder(QDir::cleanPath(QFileInfo(options.folder).absoluteFilePath())),
        m_staging(QStringLiteral(".ridor-mirror-%1").arg(QCoreApplication::applicationPid())) {}

  MirrorResult Go() {
    if (const QString problem = CheckFolder(); !problem.isEmpty()) {
      return Whole(problem);
    }
    // An empty list or one longer than kMaxMirrorModels is refused before anything is fetched; the
    // staging folder is created only after both checks pass.
    if (m_options.models.isEmpty() || m_options.models.size() > kMaxMirrorModels) {
      return Whole(QStringLiteral("between 1 and %1 models are mirrored at once").arg(kMaxMirrorModels));
    }
    if (const QString problem = MakeFoldersBelow(m_folder, m_staging); !problem.isEmpty()) {
      return Whole(QStringLiteral("cannot write in %1: %2").arg(m_folder, problem));
    }
    LogF("%smirror %s into %s", kPrefix, m_options.models.join(u','), m_folder);

    // The self-update model is added so the program's installer is mirrored too. Duplicates are
    // removed so a model given twice is fetched once. The index still lists only the models that
    // were asked for.
    QStringList models = m_options.models;
    models << QString::fromLatin1(kSelfUpdateModel);
    models.removeDuplicates();
    std::vector<ItemInfo> packages;
    QStringList programs;
    // Every catalogue is tried even after one fails; only a stop skips the rest.
    for (const QString& model : std::as_const(models)) {
      if (!Stopping()) {
        MirrorCatalogue(model, &packages, &programs);
      }
    }
    // One list of URLs covers packages and installers, so a URL that is both is downloaded once,
    // as a package.
    QStringList urls;
    for (const ItemInfo& item : packages) {
      if (!Stopping() && !urls.contains(item.URL.str())) {
        urls << item.URL.str();
        MirrorDownload(item, MirrorFile::Kind::Package);
      }
    }
    for (const QString& url : std::as_const(programs)) {
      if (!Stopping() && !urls.contains(url)) {
        urls << url;
        MirrorProgram(url);
      }
    }
    // A run without every catalogue says nothing reliable about the folder:
    // the index of the last whole run stays.
    if (m_catalogueError.isEmpty() && !m_stopped) {
      // Lists only Fetched and Kept files. A failure to write the index fails the run even when
      // every file came.
      WriteIndex();
    }
    // Staging goes on every path once it was created, including a stop, and takes any file whose
    // move failed with it.
    QDir(Absolute(m_staging)).removeRecursively();

    // Precedence is stop, then catalogue error, then index error, then the files. A stopped run
    // that also lost a catalogue reports the stop.
    MirrorResult result;
    result.files = std::move(m_files);
    if (m_stopped) {
      result.outcome = MirrorResult::Outcome::Failed;
      result.error = QStringLiteral("stopped before every file was mirrored");
    } else if (!m_catalogueError.isEmpty()) {
      result.outcome = MirrorResult::Outcome::Failed;
      result.error = m_catalogueError;
    } else if (!m_indexError.isEmpty()) {
      result.outcome = MirrorResult::Outcome::Failed;
      result.error = m_indexError;
    } else {
      // Refused and failed files both make the outcome SomeFailed.
      const bool allThere = std::all_of(result.files.begin(), result.files.end(), [](const MirrorFile& file) {
        return file.status == MirrorFile::Status::Fetched || file.status == MirrorFile::Status::Kept;
      });
      result.outcome = allThere ? MirrorResult::Outcome::Mirrored : MirrorResult::Outcome::SomeFailed;
      if (!allThere) {
        result.error = QStringLiteral("some files were not mirrored");
      }
    }
    LogF("%sdone: %s", kPrefix, result.error.isEmpty() ? QStringLiteral("every file mirrored") : result.error);
    return result;
  }

 private:
  [[nodiscard]] QString Absolute(const QString& relative) const { return m_folder + u'/' + relative; }

  // Latched: the first true answer from stopRequested is logged once, and the run stays stopped
  // from then on. An empty callback never stops the run.
  bool Stopping() {
    if (!m_stopped && m_options.stopRequested && m_options.stopRequested()) {
      LogF("%sstop requested", kPrefix);
      m_stopped = true;
    }
    return m_stopped;
  }

  // A symbolic link at the folder is refused rather than followed, since InspectNode reports links
  // as their own kind.
  [[nodiscard]] QString CheckFolder() const {
    switch (InspectNode(m_folder).kind) {
      case NodeInfo::Kind::Folder:
        return {};
      case NodeInfo::Kind::Missing:
        return QStringLiteral("the folder %1 does not exist").arg(m_folder);
      case NodeInfo::Kind::Link:
        return QStringLiteral("the folder %1 is a symbolic link").arg(m_folder);
      default:
        return QStringLiteral("%1 is not a folder").arg(m_folder);
    }
  }

  // Used only before any file is handled, so the result carries the error and no files.
  static MirrorResult Whole(const QString& error) {
    LogF("%s%s", kPrefix, error);
    MirrorResult result;
    result.error = error;
    return result;
  }

  // Falls back to "see the log" when there is no lastReport callback or it returns empty text.
  [[nodiscard]] QString LastReport() const {
    const QString text = m_options.lastReport ? m_options.lastReport() : QString();
    return text.isEmpty() ? QStringLiteral("see the log") : text;
  }

  // The counter is shared by all kinds. For example, the first call for "catalogue" gives
  // ".ridor-mirror-<pid>/catalogue-1" and the next, for "package", gives ".../package-2", so no
  // name repeats within a run.
  [[nodiscard]] QString NextStagingName(const char* kind) {
    return QStringLiteral("%1/%2-%3").arg(m_staging, QString::fromLatin1(kind)).arg(++m_counter);
  }

  // The run fails with the first catalogue that did not come.
  void NoteCatalogueError(const QString& error) {
    if (m_catalogueError.isEmpty()) {
      m_catalogueError = error;
    }
  }

  // Callers that set only an error leave status at its default. The log shows the error when there
  // is one, else the path.
  void Done(MirrorFile file) {
    LogF("%s%s %s %s", kPrefix, MirrorStatusText(file.status), file.url, file.error.isEmpty() ? file.path : file.error);
    if (m_options.fileDone) {
      m_options.fileDone(file);
    }
    m_files.push_back(std::move(file));
  }

  // Moves the staging file into place (readable by the web server), with
  // the folders on the way. Empty when done, else what went wrong.
  QString PutInPlace(const QString& staged, const QString& relative) {
    // Owner read and write, group and others read. The result is not checked, so a failure here
    // does not stop the move.
    QFile::setPermissions(Absolute(staged), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther);
    // For "a/b/c.zip" the folders "a/b" are made. A name without a slash, or with only a leading
    // one, needs none.
    if (const qsizetype slash = relative.lastIndexOf(u'/'); slash > 0) {
      if (const QString problem = MakeFoldersBelow(m_folder, relative.left(slash)); !problem.isEmpty()) {
        return problem;
      }
    }
    // The rename replaces whatever is at the destination.
    return MoveBelow(m_folder, staged, relative);
  }

  // The size and digest of a file now in place.
  void Describe(MirrorFile& file) const {
    // For a Kept file this measures and hashes the copy that was already there.
    const NodeInfo node = InspectBelow(m_folder, file.path);
    file.size = node.size;
    file.sha256 = Sha256Of(Absolute(file.path));
  }

  void MirrorCatalogue(const QString& model, std::vector<ItemInfo>* packages, QStringList* programs) {
    const QString host = QString::fromUtf8(settings::CatalogueHost);
    const QString objectName = BuildCatalogueObjectName(model);
    // The query is cut off so the mirrored path does not depend on it. With no '?', indexOf gives
    // -1 and left(-1) keeps the whole name.
    const QString path = objectName.left(objectName.indexOf(u'?'));
    MirrorFile file;
    file.kind = MirrorFile::Kind::Catalogue;
    file.url = QStringLiteral("https://") + host + path;
    // An overlong model is refused without a request. MirrorPathOf can also refuse, by returning
    // an empty relative path with a problem.
    const MirrorPath place = model.size() > kMaxMirrorModelLength
                                 ? MirrorPath{QString(), QStringLiteral("the model name is too long")}
                                 : MirrorPathOf(host, path);
    if (place.relative.isEmpty()) {
      file.status = MirrorFile::Status::Refused;
      file.error = place.problem;
      Done(std::move(file));
      return;
    }
    file.path = place.relative;
    const QString staged = NextStagingName("catalogue");
    // A failed fetch is a catalogue error: the run will fail and write no index, but the remaining
    // catalogues are still tried.
    if (!HttpGetToFile(m_transport, host, objectName, Absolute(staged), kPrefix)) {
      file.error = QStringLiteral("the catalogue of %1 could not be fetched: %2").arg(model, LastReport());
      NoteCatalogueError(file.error);
      Done(std::move(file));
      return;
    }
    // Read as the program reads it: what is not a catalogue is not
    // mirrored. No country is given, so that every item some user is
    // offered is there.
    DeviceInfo device;
    device.Model.set(model);
    std::vector<ItemInfo> items;
    // The staged file is read before it is moved. NoUpdates still mirrors the catalogue but
    // contributes no items.
    switch (LoadCatalogue(Absolute(staged), device, QString(), nullptr, items)) {
      case CatalogueOutcome::Failed:
        file.error = QStringLiteral("the catalogue of %1 could not be read: %2").arg(model, LastReport());
        NoteCatalogueError(file.error);
        Done(std::move(file));
        return;
      case CatalogueOutcome::NoUpdates:
        items.clear();
        break;
      case CatalogueOutcome::Loaded:
        break;
    }
    // The program's installer as this program's self-update would take it:
    // the first Windows build newer than this one.
    const InstallerCheck installer = ReadInstallerCatalogue(Absolute(staged), ProgramFileVersion());
    if (installer.outcome == InstallerCheck::Outcome::Update && !programs->contains(installer.downloadUrl)) {
      programs->append(installer.downloadUrl);
    }
    // A failed move is a file failure, not a catalogue error. The return comes before the insert,
    // so this catalogue's packages are not downloaded.
    if (const QString problem = PutInPlace(staged, file.path); !problem.isEmpty()) {
      file.error = problem;
      Done(std::move(file));
      return;
    }
    file.status = MirrorFile::Status::Fetched;
    Describe(file);
    // For a catalogue the bytes counted are its size on disk.
    file.bytes = file.size;
    packages->insert(packages->end(), items.begin(), items.end());
    Done(std::move(file));
  }

  void MirrorProgram(const QString& url) {
    // An item of the installer's URL, held to the self-update's limit
    // (PackageSizeLimit adds a quarter and the slack to the listed size).
    ItemInfo item;
    // A URL that does not fit the fixed-capacity URL field is refused, and only its first 256
    // characters are reported.
    if (static_cast<std::size_t>(url.size()) >= decltype(item.URL)::capacity()) {
      MirrorFile file;
      file.kind = MirrorFile::Kind::Program;
      file.url = url.left(256);
      file.status = MirrorFile::Status::Refused;
      file.error = QStringLiteral("the URL is too long");
      Done(std::move(file));
      return;
    }
    item.URL.set(url);
    // The installer byte cap, converted to MiB, is divided by kPackageSizeMargin so that the
    // engine's margin brings it back near the cap.
    item.SizeValue = static_cast<double>(SelfUpdateWorkers::kMaxInstallerBytes) / kMiB / kPackageSizeMargin;
    MirrorDownload(item, MirrorFile::Kind::Program);
  }

  void MirrorDownload(const ItemInfo& item, MirrorFile::Kind kind) {
    MirrorFile file;
    file.kind = kind;
    file.url = item.URL.str();
    // An empty relative path means the URL maps to nothing below the folder.
    const MirrorPath place = MirrorPathOfUrl(file.url);
    if (place.relative.isEmpty()) {
      file.status = MirrorFile::Status::Refused;
      file.error = place.problem;
      Done(std::move(file));
      return;
    }
    file.path = place.relative;
    // Only a plain file reached without a link counts as mirrored before;
    // anything else there is replaced by the rename.
    const QString present =
        InspectBelow(m_folder, file.path).kind == NodeInfo::Kind::File ? Absolute(file.path) : QString();
    const QString staged = NextStagingName("package");
    DownloadRun run;
    run.selection = {item};
    run.report.Reset(1);
    run.runSwitch = 1;
    // staged and present are captured by reference. That holds because the engine thread is joined
    // before this function returns.
    run.place = [this, &staged, &present](const ItemInfo&) { return DownloadPlace{Absolute(staged), present}; };
    // The engine on a worker of its own, so that a stop can cancel its
    // transfer through the engine's own flag.
    run.downloadThread = WorkerThread::Start([this, &run] { DownloadThreadProc(run, m_transport); });
    // Checks for a stop every 100 ms. Once a stop is seen, cancelDownload stays 1 and the loop
    // waits for the engine to wind down.
    while (!run.downloadThread->Finished()) {
      if (Stopping()) {
        run.cancelDownload = 1;
      }
      std::this_thread::sleep_for(kStopPoll);
    }
    // Joins the engine and its display workers.
    DownloadThreadExit(run, std::any(), [](WorkerThread& worker) { worker.Join(); });
    // report was sized to one item by Reset(1).
    const ItemOutcome outcome = run.report.At(0);
    if (outcome.result == ItemResult::Cancelled) {
      file.error = QStringLiteral("cancelled");
      Done(std::move(file));
      return;
    }
    if (outcome.result != ItemResult::Downloaded) {
      file.error = outcome.error.isEmpty() ? LastReport() : outcome.error;
      Done(std::move(file));
      return;
    }
    // The engine kept the existing copy, so nothing is moved and bytes is left unset.
    if (!present.isEmpty() && outcome.localPath == present) {
      file.status = MirrorFile::Status::Kept;
    } else if (const QString problem = PutInPlace(staged, file.path); !problem.isEmpty()) {
      file.error = problem;
      Done(std::move(file));
      return;
    } else {
      file.status = MirrorFile::Status::Fetched;
      file.bytes = outcome.bytes;
    }
    Describe(file);
    Done(std::move(file));
  }

  void WriteIndex() {
    // Schema 1, the models as requested, only files that are in place, and a UTC ISO timestamp.
    Json::Value root(Json::objectValue);
    root["schema"] = 1;
    Json::Value modelList(Json::arrayValue);
    for (const QString& model : m_options.models) {
      modelList.append(Text(model));
    }
    root["models"] = modelList;
    Json::Value files(Json::arrayValue);
    for (const MirrorFile& file : m_files) {
      if (file.status == MirrorFile::Status::Fetched || file.status == MirrorFile::Status::Kept) {
        Json::Value row(Json::objectValue);
        row["url"] = Text(file.url);
        row["path"] = Text(file.path);
        row["bytes"] = Json::Value(static_cast<Json::UInt64>(file.size));
        row["sha256"] = Text(file.sha256);
        files.append(row);
      }
    }
    root["files"] = files;
    root["time"] = Text(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    std::ostringstream out;
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(root, &out);
    // The writer emits no trailing line feed.
    out << '\n';
    const QString staged = NextStagingName("index");
    QFile index(Absolute(staged));
    const QByteArray bytes = QByteArray::fromStdString(out.str());
    // The index is written in staging and then renamed, so readers never see a partial file. If
    // any step fails, the previous index stays.
    if (!index.open(QIODevice::WriteOnly | QIODevice::NewOnly) || index.write(bytes) != bytes.size() ||
        !index.flush()) {
      m_indexError = QStringLiteral("%1 could not be written").arg(QString::fromLatin1(kIndexName));
      return;
    }
    index.close();
    if (const QString problem = PutInPlace(staged, QString::fromLatin1(kIndexName)); !problem.isEmpty()) {
      m_indexError = QStringLiteral("%1 could not be written: %2").arg(QString::fromLatin1(kIndexName), problem);
    }
  }

  HttpTransport& m_transport;
  const MirrorJobOptions& m_options;
  const QString m_folder;
  const QString m_staging;  // below the folder
  int m_counter = 0;
  std::vector<MirrorFile> m_files;
  // Holds only the first catalogue error; later ones are kept only on their files.
  QString m_catalogueError;
  QString m_indexError;
  bool m_stopped = false;
};

}  // namespace

// Package, and any value outside the enumerators, gives "package".
const char* MirrorKindText(MirrorFile::Kind kind) {
  switch (kind) {
    case MirrorFile::Kind::Catalogue:
      return "catalogue";
    case MirrorFile::Kind::Program:
      return "program";
    case MirrorFile::Kind::Package:
      break;
  }
  return "package";
}

// Failed, and any value outside the enumerators, gives "failed".
const char* MirrorStatusText(MirrorFile::Status status) {
  switch (status) {
    case MirrorFile::Status::Fetched:
      return "fetched";
    case MirrorFile::Status::Kept:
      return "kept";
    case MirrorFile::Status::Refused:
      return "refused";
    case MirrorFile::Status::Failed:
      break;
  }
  return "failed";
}

MirrorJob::MirrorJob(HttpTransport& transport, MirrorJobOptions options)
    : m_transport(transport), m_options(std::move(options)) {}

// A fresh MirrorRun each call, so the counter, file list and stop latch start empty. The options
// must stay unchanged while it runs, since they are held by reference.
MirrorResult MirrorJob::Run() { return MirrorRun(m_transport, m_options).Go(); }

}  // namespace ridor
