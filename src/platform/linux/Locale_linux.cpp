#include "platform/Locale.h"

#include <unicode/uloc.h>

#include <QByteArray>
#include <QRegularExpression>

#include <cstdlib>

namespace ridor {

namespace {

constexpr std::uint16_t kEnglishUnitedStates = 1033;

QString Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? QString() : QString::fromLocal8Bit(value);
}

// The locale that names the interface language, or empty when none is set.
QString ChosenLocale(const LocaleSettings& settings) {
  // LANGUAGE is a priority list; the program shows one language, the first.
  const QString firstChoice = settings.language.section(QLatin1Char(':'), 0, 0);
  for (const QString& candidate : {firstChoice, settings.lcAll, settings.lcMessages, settings.lang}) {
    if (!candidate.isEmpty()) {
      return candidate;
    }
  }
  return {};
}

// language[_Territory] (or a BCP 47 tag with hyphens) without the POSIX
// codeset and modifier parts; empty when the name is not of that shape, so
// that nothing but letters, digits and underscores ever reaches ICU.
QByteArray LocaleId(const QString& posixName) {
  QString name = posixName.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z]{2,8}(_[A-Za-z0-9]{2,8}){0,3}$"));
  if (!shape.match(name).hasMatch()) {
    return {};
  }
  return name.toLatin1();
}

QByteArray Part(const QByteArray& id, int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
  char buffer[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = get(id.constData(), buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof buffer)) {
    return {};
  }
  return QByteArray(buffer, length);
}

}  // namespace

LocaleSettings ReadLocaleSettings() {
  return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

std::uint16_t UILanguageFromLocale(const LocaleSettings& settings) {
  const QString chosen = ChosenLocale(settings);
  const QByteArray id = LocaleId(chosen);
  if (id.isEmpty() || id == "C" || id == "POSIX") {
    return kEnglishUnitedStates;
  }

  // ICU knows the Windows identifiers of language and territory pairs. A
  // Windows user interface language always has a territory, so a bare
  // language takes its likeliest one; the script stays only when it was given
  // (zh_Hant -> zh_Hant_TW), since ICU maps language_Script_Territory only
  // for the languages written in more than one script.
  const QByteArray language = Part(id, uloc_getLanguage);
  const QByteArray script = Part(id, uloc_getScript);
  QByteArray territory = Part(id, uloc_getCountry);
  if (language.isEmpty()) {
    return kEnglishUnitedStates;
  }
  if (territory.isEmpty()) {
    if (const QByteArray likeliest = Part(id, uloc_addLikelySubtags); !likeliest.isEmpty()) {
      territory = Part(likeliest, uloc_getCountry);
    }
  }
  QByteArray full = language;
  if (!script.isEmpty()) {
    full += '_' + script;
  }
  if (!territory.isEmpty()) {
    full += '_' + territory;
  }
  std::uint32_t lcid = uloc_getLCID(full.constData());
  if (lcid == 0) {
    lcid = uloc_getLCID(language.constData());
  }
  // A locale identifier carries the language identifier in its low 16 bits;
  // a sort order above them is no part of it.
  const auto langId = static_cast<std::uint16_t>(lcid & 0xFFFFu);
  return langId == 0 ? kEnglishUnitedStates : langId;
}

std::uint16_t GetUILanguage() { return UILanguageFromLocale(ReadLocaleSettings()); }

}  // namespace ridor
