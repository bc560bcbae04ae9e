#include "record/InstallRecord.h"

#include "platform/FileLock.h"
#include "platform/FileReplace.h"
#include "platform/PrivateFolder.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"

#include <json/json.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace ridor {

namespace {

constexpr int kSchema = 1;
// Installers run one or two commands per item; the bound keeps one entry far
// below the file's bound however long its lines are.
constexpr int kMaxRanLines = 64;
constexpr int kRecordMode = 0644;
constexpr int kMaxAsideNames = 100;

// The temporary file's name holds the process id and this count, so that no
// two writes of this machine ever pick the same name.
std::atomic<unsigned> g_temporaryCount{0};

QString Cut(const QString& text) {
  if (text.size() <= InstallRecord::kMaxTextLength) {
    return text;
  }
  QString cut = text.left(InstallRecord::kMaxTextLength);
  if (cut.back().isHighSurrogate()) {
    cut.chop(1);  // never half a character
  }
  return cut;
}

InstallRecordEntry Bounded(const InstallRecordEntry& entry) {
  InstallRecordEntry bounded = entry;
  for (QString* text : {&bounded.model, &bounded.item, &bounded.version, &bounded.url, &bounded.sha256, &bounded.time,
                        &bounded.result}) {
    *text = Cut(*text);
  }
  if (bounded.ran.size() > kMaxRanLines) {
    bounded.ran = bounded.ran.mid(0, kMaxRanLines);
  }
  for (QString& line : bounded.ran) {
    line = Cut(line);
  }
  return bounded;
}

Json::Value ToJson(const InstallRecordEntry& entry) {
  Json::Value value(Json::objectValue);
  value["model"] = entry.model.toStdString();
  value["item"] = entry.item.toStdString();
  value["version"] = entry.version.toStdString();
  value["url"] = entry.url.toStdString();
  value["sha256"] = entry.sha256.toStdString();
  Json::Value ran(Json::arrayValue);
  for (const QString& line : entry.ran) {
    ran.append(line.toStdString());
  }
  value["ran"] = ran;
  value["exit_status"] = entry.exitStatus;
  value["time"] = entry.time.toStdString();
  value["result"] = entry.result.toStdString();
  return value;
}

bool TextMember(const Json::Value& object, const char* key, QString* text) {
  const Json::Value& member = object[key];
  if (!member.isString()) {
    return false;
  }
  *text = Cut(QString::fromStdString(member.asString()));
  return true;
}

// False for an entry with a field missing or of another type: what a bug or
// a hand edit left, never to be taken for an installed item.
bool FromJson(const Json::Value& value, InstallRecordEntry* entry) {
  if (!value.isObject()) {
    return false;
  }
  const Json::Value& ran = value["ran"];
  const Json::Value& exitStatus = value["exit_status"];
  if (!TextMember(value, "model", &entry->model) || !TextMember(value, "item", &entry->item) ||
      !TextMember(value, "version", &entry->version) || !TextMember(value, "url", &entry->url) ||
      !TextMember(value, "sha256", &entry->sha256) || !TextMember(value, "time", &entry->time) ||
      !TextMember(value, "result", &entry->result) || !ran.isArray() || !exitStatus.isInt()) {
    return false;
  }
  entry->exitStatus = exitStatus.asInt();
  entry->ran.clear();
  for (Json::ArrayIndex i = 0; i < ran.size() && i < static_cast<Json::ArrayIndex>(kMaxRanLines); ++i) {
    if (!ran[i].isString()) {
      return false;
    }
    entry->ran << Cut(QString::fromStdString(ran[i].asString()));
  }
  return true;
}

QByteArray Serialize(const std::vector<InstallRecordEntry>& entries, std::size_t first) {
  Json::Value root(Json::objectValue);
  root["schema"] = kSchema;
  Json::Value list(Json::arrayValue);
  for (std::size_t i = first; i < entries.size(); ++i) {
    list.append(ToJson(entries[i]));
  }
  root["entries"] = list;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  std::string text = Json::writeString(builder, root);
  text += '\n';
  return QByteArray::fromStdString(text);
}

enum class ReadState { Missing, Whole, Damaged, Failed };

struct ReadResult {
  ReadState state = ReadState::Missing;
  std::vector<InstallRecordEntry> entries;
  QString problem;  // why it is damaged or could not be read
};

ReadResult Damaged(const char* why) { return {ReadState::Damaged, {}, QString::fromLatin1(why)}; }

// Reads the record at path; the caller holds the lock.
ReadResult ReadRecordFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) {
    return {};
  }
  // Anything but a plain file (a link above all) is never followed: it is
  // kept aside like a record that does not parse.
  if (info.isSymLink() || !info.isFile()) {
    return Damaged("not a plain file");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {ReadState::Failed, {}, file.errorString()};
  }
  // One byte more than the bound, so that a record that grew past it since
  // its size was taken is caught too; QIODevice::read sets aside as much as
  // it is asked for, so never more.
  const QByteArray bytes = file.read(std::min(file.size(), InstallRecord::kMaxFileBytes) + 1);
  if (bytes.size() > InstallRecord::kMaxFileBytes) {
    return Damaged("larger than the record may be");
  }
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  // The reader throws rather than reports for some documents (nesting deeper
  // than its limit).
  try {
    parsed = reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &root, &errors);
  } catch (const Json::Exception&) {
    parsed = false;
  }
  if (!parsed) {
    return Damaged("not JSON");
  }
  if (!root.isObject() || !root["schema"].isInt() || root["schema"].asInt() != kSchema || !root["entries"].isArray()) {
    return Damaged("not an install record of this program");
  }
  const Json::Value& list = root["entries"];
  ReadResult result{ReadState::Whole, {}, {}};
  const Json::ArrayIndex count = list.size();
  const Json::ArrayIndex first =
      count > static_cast<Json::ArrayIndex>(InstallRecord::kMaxEntries) ? count - InstallRecord::kMaxEntries : 0;
  int skipped = 0;
  for (Json::ArrayIndex i = first; i < count; ++i) {
    InstallRecordEntry entry;
    if (FromJson(list[i], &entry)) {
      result.entries.push_back(std::move(entry));
    } else {
      ++skipped;
    }
  }
  if (skipped > 0) {
    LogF("InstallRecord - %d entries of %s are not whole and were skipped", skipped, path);
  }
  return result;
}

// Gives the damaged record at path a name of its own beside it; the caller
// holds the lock. Empty when it could not be moved.
QString MoveAside(const QString& path) {
  const QString base = path + QStringLiteral(".damaged-") +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const QString aside = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
    const QFileInfo taken(aside);
    if (taken.exists() || taken.isSymLink()) {
      continue;
    }
    return RenameWithoutReplacing(path, aside) ? aside : QString();
  }
  return {};
}

// Removes temporary files that writers killed between writing and renaming
// left behind; the caller holds the lock, so no other writer is between
// those steps now.
void RemoveLeftovers(const QString& folder) {
  const QDir dir(folder);
  const QStringList leftovers = dir.entryList({QStringLiteral("install-record.json.tmp-*")},
                                              QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : leftovers) {
    QFile::remove(dir.filePath(name));
  }
}

}  // namespace

InstallRecord::InstallRecord(QString folder) : m_folder(std::move(folder)) {}

QString InstallRecord::SystemFolder() { return QString::fromUtf8(settings::StateFolder); }

QString InstallRecord::FilePath() const { return QDir(m_folder).filePath(QStringLiteral("install-record.json")); }

InstallRecord::Contents InstallRecord::Load() const {
  Contents contents;
  const QFileInfo folder(m_folder);
  if (!folder.exists() && !folder.isSymLink()) {
    return contents;  // nothing was ever recorded here
  }
  if (const QString refused = EnsureOwnFolder(m_folder); !refused.isEmpty()) {
    contents.problem = QStringLiteral("the state folder %1 %2; the install record was not read").arg(m_folder, refused);
    LogF("InstallRecord - %s", contents.problem);
    return contents;
  }
  const FileLock lock(QDir(m_folder).filePath(QStringLiteral("install-record.lock")));
  if (!lock.IsHeld()) {
    contents.problem = QStringLiteral("cannot lock the install record in %1: %2").arg(m_folder, lock.Error());
    LogF("InstallRecord - %s", contents.problem);
    return contents;
  }
  ReadResult read = ReadRecordFile(FilePath());
  switch (read.state) {
    case ReadState::Missing:
      break;
    case ReadState::Whole:
      contents.entries = std::move(read.entries);
      break;
    case ReadState::Failed:
      contents.problem = QStringLiteral("cannot read the install record %1: %2").arg(FilePath(), read.problem);
      LogF("InstallRecord - %s", contents.problem);
      break;
    case ReadState::Damaged:
      contents.keptAsidePath = MoveAside(FilePath());
      contents.problem = contents.keptAsidePath.isEmpty()
                             ? QStringLiteral("the install record %1 is damaged (%2) and could not be kept aside")
                                   .arg(FilePath(), read.problem)
                             : QStringLiteral("the install record %1 was damaged (%2) and was kept aside as %3")
                                   .arg(FilePath(), read.problem, contents.keptAsidePath);
      LogF("InstallRecord - %s", contents.problem);
      break;
  }
  return contents;
}

bool InstallRecord::Append(const InstallRecordEntry& entry, QString* error) const {
  auto fail = [error](const QString& problem) {
    LogF("InstallRecord - %s", problem);
    if (error != nullptr) {
      *error = problem;
    }
    return false;
  };
  if (const QString refused = EnsureOwnFolder(m_folder); !refused.isEmpty()) {
    return fail(QStringLiteral("the state folder %1 %2").arg(m_folder, refused));
  }
  const FileLock lock(QDir(m_folder).filePath(QStringLiteral("install-record.lock")));
  if (!lock.IsHeld()) {
    return fail(QStringLiteral("cannot lock the install record in %1: %2").arg(m_folder, lock.Error()));
  }
  ReadResult read = ReadRecordFile(FilePath());
  if (read.state == ReadState::Failed) {
    return fail(QStringLiteral("cannot read the install record %1: %2").arg(FilePath(), read.problem));
  }
  if (read.state == ReadState::Damaged) {
    const QString aside = MoveAside(FilePath());
    if (aside.isEmpty()) {
      return fail(QStringLiteral("the install record %1 is damaged (%2) and could not be kept aside")
                      .arg(FilePath(), read.problem));
    }
    LogF("InstallRecord - the install record %s was damaged (%s) and was kept aside as %s; a new one begins",
         FilePath(), read.problem, aside);
  }
  std::vector<InstallRecordEntry>& entries = read.entries;
  entries.push_back(Bounded(entry));
  std::size_t first = entries.size() > static_cast<std::size_t>(kMaxEntries) ? entries.size() - kMaxEntries : 0;
  QByteArray bytes = Serialize(entries, first);
  // The oldest entries go until the record fits its bound again, so that it
  // never becomes a record the next reader takes for damaged.
  while (bytes.size() > kMaxFileBytes && first + 1 < entries.size()) {
    first += std::max<std::size_t>(1, (entries.size() - first) / 8);
    first = std::min(first, entries.size() - 1);
    bytes = Serialize(entries, first);
  }
  RemoveLeftovers(m_folder);
  const QString temporary =
      FilePath() +
      QStringLiteral(".tmp-%1-%2").arg(QCoreApplication::applicationPid()).arg(g_temporaryCount.fetch_add(1));
  QString why;
  if (!WriteFileAtomically(FilePath(), temporary, bytes, kRecordMode, &why)) {
    return fail(QStringLiteral("cannot write the install record: %1").arg(why));
  }
  return true;
}

std::optional<InstallRecordEntry> InstallRecord::LastInstalled(const QString& model, const QString& item) const {
  const Contents contents = Load();
  for (auto entry = contents.entries.rbegin(); entry != contents.entries.rend(); ++entry) {
    if (entry->model == model && entry->item == item && entry->result == QLatin1String("installed")) {
      return *entry;
    }
  }
  return std::nullopt;
}

}  // namespace ridor
