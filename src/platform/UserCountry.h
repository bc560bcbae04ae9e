#pragma once

#include <QString>

namespace ridor {

// The user's country as an ISO 3166-1 three-letter code ("DEU", "TWN"), from
// the locale settings: the territory of LC_ALL, else of LC_ADDRESS, else of
// LC_MESSAGES, else of LANG (the first one that is set and not empty). Empty
// when that locale names no territory or an unknown one. Any thread.
QString UserCountryIso3();

// The three-letter code of the territory of one POSIX locale name such as
// "de_DE.UTF-8@euro"; empty when it names none.
QString Iso3CountryOfLocaleName(const QString& localeName);

}  // namespace ridor
