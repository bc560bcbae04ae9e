#pragma once

#include <QString>

#include <cstdint>

namespace ridor {

// The program's texts by id (103 to 143) in the interface language. The
// interface language is chosen once at start from the user interface
// language identifier (a Windows LANGID) and never changes during the run.
void SetInterfaceLanguage(std::uint16_t uiLanguage);

// The table that serves texts now: 5, 7, 9, 10, 12, 16, 17, 18, 21, 25, 1028,
// 1046 or 2052 (English, 9, until a language is set).
std::uint16_t InterfaceLanguage();

// True when the interface language is German.
bool IsLangDE();

// The text with that id from the interface language's table; empty for an
// unknown id.
QString LoadText(int id);

// The licence agreement in the interface language: paragraphs one per line,
// CR LF line ends, an empty line between paragraphs.
QString LoadLicenseText();

// A font height: the base height for the dialog (chosen by IsLangDE) times
// the display scale, truncated toward zero.
int ScaledFontHeight(int baseHeight, double dpiZoomInRatio);

}  // namespace ridor
