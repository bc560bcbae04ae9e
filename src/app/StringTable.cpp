/*
 * Serves the program's texts by numeric id from one table built on first use, alongside the
 * current interface language, the licence text and a font-height helper. The language is kept in
 * an atomic that SetInterfaceLanguage writes and InterfaceLanguage and IsLangDE read. LoadText
 * looks an id up in the table and turns its UTF-8 bytes into a QString, so an id outside the table
 * gives an empty string rather than an error.
 */
#include "app/StringTable.h"

#include <atomic>
#include <map>

namespace ridor {

// Placeholder: English only, until the thirteen tables exist.
namespace {
// Starts as 9, the English table, so texts are served before SetInterfaceLanguage is called.
std::atomic<std::uint16_t> g_language{9};

// A function-local static, so the map is built once, on the first call, and every later lookup
// shares it by reference.
const std::map<int, const char*>& English() {
  static const std::map<int, const char*> table{
      {103, "Windows sockets initialization failed."},
      {104, "Checking for updates"},
      {105, "Current Version"},
      {106, "Latest Version"},
      {107, "Checking"},
      {108, "Downloading"},
      {109, "No updates available."},
      {110, "Update failed"},
      {111, "Downloaded"},
      {112, "I agree"},
      {113, "I do not agree"},
      {114, "License Agreement"},
      {115, "Select the device that needs to be updated"},
      {116, "Please make sure your device is connected to your computer."},
      {117, "Select Device"},
      {118, "Next"},
      {119, "Cancel"},
      {120, "Refresh"},
      {121, "Searching for USB devices"},
      {122, "Searching for network devices"},
      {123, "Please select the applications you want to install"},
      {124, "Reset"},
      {125, "Install"},
      {126, "The installation has been completed."},
      {127, "Thank you for choosing Durorir."},
      {128, "Total download size"},
      {129, "Pause download\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8E"},
      {130, "Pause install\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8E"},
      {131, "Extracting"},
      {132, "Installing"},
      {133, "Installed"},
      {134, "Resume"},
      {135, "Pause"},
      {136, "Previous"},
      {137, "Exit"},
      {138, "For more information, please refer to our official website."},
      {139, "OK"},
      {140, "No Internet connection."},
      {141, "Download Failed"},
      {142, "Device IP Address"},
      {143, "Manually Download"},
  };
  return table;
}
}  // namespace

void SetInterfaceLanguage(std::uint16_t) { g_language = 9; }
std::uint16_t InterfaceLanguage() { return g_language; }
bool IsLangDE() { return g_language == 7; }

QString LoadLicenseText() { return QStringLiteral("RidorirOzoraz End-User License Agreement\r\n"); }

// The product is truncated toward zero by the cast: a base of 13 at a scale of 1.5 gives 19.5,
// which becomes 19, and 20 at 1.25 gives exactly 25.
int ScaledFontHeight(int baseHeight, double dpiZoomInRatio) {
  return static_cast<int>(baseHeight * dpiZoomInRatio);
}

// Both calls to English() return the same static map, so comparing against its end() is valid.
QString LoadText(int id) {
  const auto it = English().find(id);
  return it == English().end() ? QString() : QString::fromUtf8(it->second);
}

}  // namespace ridor
