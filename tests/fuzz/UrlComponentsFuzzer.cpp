// Arbitrary texts as download addresses (from the catalogue, or a server's
// Location): the URL splitter and the escaping of the object name that goes
// on the request line.
#include "FuzzInput.h"

#include "download/UrlComponents.h"

namespace {

// What may stand on a request line: printable ASCII without the blank.
bool RequestLineSafe(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  ridor::UrlComponents parts;
  if (ridor::CrackUrl(url, &parts)) {
    ridor::fuzz::Require(parts.scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
                             parts.scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0,
                         "a scheme other than http or https");
    ridor::fuzz::Require(!parts.host.isEmpty() && RequestLineSafe(parts.host), "an empty or unsafe host");
    ridor::fuzz::Require(RequestLineSafe(ridor::EscapeObjectName(parts.path)), "an unsafe object name");
  }
  ridor::fuzz::Require(RequestLineSafe(ridor::EscapeObjectName(url)), "an unsafe escaped text");
  return 0;
}
