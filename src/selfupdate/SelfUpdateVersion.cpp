#include "selfupdate/SelfUpdateVersion.h"

#include "app/BuildSettings.h"
#include "app/TextHelpers.h"

#include <QStringList>

#include <algorithm>

namespace ridor {

VersionNumbers ProgramFileVersion() {
  VersionNumbers version(4, 0);
  const QStringList pieces = QString::fromLatin1(settings::ProgramVersion).split(u'.');
  for (qsizetype i = 0; i < pieces.size() && i < 4; ++i) {
    version[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(ParseDecimal(pieces[i])) & 0xFFFFu;
  }
  return version;
}

VersionNumbers ParseVersionText(const QString& text) {
  VersionNumbers numbers;
  for (const QString& piece : text.split(u'.', Qt::SkipEmptyParts)) {
    numbers.push_back(static_cast<std::uint32_t>(ParseDecimal(piece)));
  }
  return numbers;
}

bool IsOlderVersion(const VersionNumbers& current, const VersionNumbers& latest) {
  return std::lexicographical_compare(current.begin(), current.end(), latest.begin(), latest.end());
}

}  // namespace ridor
