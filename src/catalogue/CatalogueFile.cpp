#include "catalogue/CatalogueFile.h"

#include "shell/Log.h"

#include <json/json.h>

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace ridor {

namespace {

// The text with every line end taken out, in one pass: a file of nothing but
// line ends costs no more than any other file of its size.
QByteArray JoinLines(const QByteArray& text) {
  QByteArray joined;
  joined.reserve(text.size());
  const char* p = text.constData();
  const char* const end = p + text.size();
  while (p != end) {
    const auto* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = newline != nullptr ? newline : end;
    const char* lineEnd = stop;
    if (newline != nullptr && lineEnd != p && lineEnd[-1] == '\r') {
      --lineEnd;
    }
    joined.append(p, lineEnd - p);
    p = newline != nullptr ? newline + 1 : end;
  }
  return joined;
}

}  // namespace

CatalogueFileStatus ReadCatalogueFile(const QString& path, const char* prefix, Json::Value* root, bool* validUtf8) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    return CatalogueFileStatus::CannotOpen;
  }
  if (file.size() > kMaxCatalogueBytes) {
    return CatalogueFileStatus::TooLarge;
  }
  // One read of the file's size and one byte more (a file that grew since its
  // size was taken is still caught), never of the cap: QIODevice::read sets
  // aside as much as it is asked for.
  const QByteArray whole = file.read(std::min<qint64>(file.size(), kMaxCatalogueBytes) + 1);
  file.close();
  if (whole.size() > kMaxCatalogueBytes) {
    return CatalogueFileStatus::TooLarge;
  }
  const QByteArray joined = JoinLines(whole);

  QStringDecoder decoder(QStringDecoder::Utf8);
  // Decoded only to learn whether it is UTF-8 (the decoder works when its
  // result is taken).
  [[maybe_unused]] const QString text = decoder(joined);
  // The size only: the file may be one a command line named (a mode-2
  // start) or whatever a server sent, and the root process's log must not
  // become a way to read a file or to carry a server's text.
  LogF("%sjson: %d bytes", prefix, static_cast<int>(joined.size()));
  *validUtf8 = !decoder.hasError();

  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  builder["allowComments"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The reader throws rather than reports for some documents (nesting deeper
  // than its stack limit): an exception must not end the program, so such a
  // document counts as one that does not parse.
  bool parsed = false;
  try {
    parsed = reader->parse(joined.constData(), joined.constData() + joined.size(), root, &errors);
  } catch (const Json::Exception&) {
    parsed = false;
  }
  if (!parsed) {
    *root = Json::Value();
  }
  return CatalogueFileStatus::Read;
}

}  // namespace ridor
