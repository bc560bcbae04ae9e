#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace ridor {

// The program's texts by id (103 to 143) in the interface language, and its
// licence agreement. The interface language is chosen once at start from the
// user interface language identifier (a Windows LANGID, GetUILanguage in
// platform/Locale.h) and never changes during the run. The texts are UTF-8
// files below src/app/texts, compiled into the program; every function here
// may be called from any thread.

// The table languages, each by the identifier its table is stored under:
// Czech, German, English, Spanish, French, Italian, Japanese, Korean, Polish
// and Russian without a country; Chinese (Traditional, Taiwan), Portuguese
// (Brazil) and Chinese (Simplified, PRC) with one.
inline constexpr std::array<std::uint16_t, 13> kTableLanguages{5, 7, 9, 10, 12, 16, 17, 18, 21, 25, 1028, 1046, 2052};
inline constexpr std::uint16_t kLangEnglish = 9;
inline constexpr std::uint16_t kLangGerman = 7;
inline constexpr int kFirstTextId = 103;
inline constexpr int kLastTextId = 143;

// The table that serves a user interface language identifier: 1028, 1046 and
// 2052 by the exact identifier; otherwise the table of its primary language
// (low 10 bits) when there is one; otherwise English.
std::uint16_t InterfaceLanguageOf(std::uint16_t uiLanguage);

// Chooses the interface language for the identifier read at start (the
// application object keeps that identifier in m_wUILanguage). Called once on
// the first thread before any dialog exists.
void SetInterfaceLanguage(std::uint16_t uiLanguage);

// The table that serves texts now (English until a language is set).
std::uint16_t InterfaceLanguage();

// True when the interface language is German; each dialog copies it into its
// bIsLangDE to pick its smaller German font heights.
bool IsLangDE();

// The text with that id from the interface language's table; empty for an
// unknown id.
QString LoadText(int id);

// The text with that id from one table, without any fallback; empty when the
// table or the id does not exist.
QString TableText(std::uint16_t tableLanguage, int id);

// The licence agreement in the interface language: paragraphs one per line,
// CR LF line ends, an empty line between paragraphs. English when the
// language has none.
QString LoadLicenseText();

// The licence agreement of one table language, without fallback; empty when
// there is none.
QString LicenseTextOf(std::uint16_t tableLanguage);

// A font height in logical units: the dialog's base height (chosen by
// IsLangDE) times the display scale m_dpiZoomInRatio, truncated toward zero.
// The scale is the screen's logical vertical dots per inch / 96; it is read
// through Qt Gui by the dialogs' layer, so this layer stays display-free.
int ScaledFontHeight(int baseHeight, double dpiZoomInRatio);

}  // namespace ridor
