/*
 * Finds the user's country as a three-letter ISO code from the locale environment variables,
 * taking the locale name's territory part and mapping it through ICU.
 */
#include "platform/UserCountry.h"

#include <unicode/locid.h>

#include <cstdlib>

namespace ridor {

QString Iso3CountryOfLocaleName(const QString& localeName) {
  // language[_territory][.codeset][@modifier]
  QString name = localeName;
  // Cutting at '.' and then at '@' leaves language and territory: "de_AT.UTF-8@euro" becomes
  // "de_AT".
  for (const QChar stop : {QChar(u'.'), QChar(u'@')}) {
    if (const qsizetype at = name.indexOf(stop); at >= 0) {
      name.truncate(at);
    }
  }
  const qsizetype underscore = name.indexOf(u'_');
  if (underscore < 0) {
    return {};
  }
  const QString territory = name.mid(underscore + 1);
  if (territory.isEmpty() || territory.size() > 3) {
    return {};
  }
  // Only one to three ASCII letters or digits reach ICU, such as "AT" or "419".
  for (const QChar c : territory) {
    if (!(c.isLetter() && c.unicode() < 0x80) && !(c.isDigit() && c.unicode() < 0x80)) {
      return {};
    }
  }
  const QByteArray country = territory.toUpper().toLatin1();
  const icu::Locale locale("und", country.constData());
  return QString::fromLatin1(locale.getISO3Country());
}

QString UserCountryIso3() {
  // The first non-empty variable decides, even when it has no territory and so gives an empty
  // result.
  for (const char* variable : {"LC_ALL", "LC_ADDRESS", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      return Iso3CountryOfLocaleName(QString::fromLocal8Bit(value));
    }
  }
  return {};
}

}  // namespace ridor
