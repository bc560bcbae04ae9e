#pragma once

#include <QString>

namespace Json {
class Value;
}

namespace ridor {

// A catalogue is a few kilobytes; a file far beyond this is not one. Neither
// reader takes a larger file into memory, and the fetch stops a body that
// grows past it.
inline constexpr qint64 kMaxCatalogueBytes = 16 * 1024 * 1024;

enum class CatalogueFileStatus {
  CannotOpen,  // missing or unreadable: "Failed to open json file."
  TooLarge,    // larger than kMaxCatalogueBytes: "Failed to read json file."
  Read,        // read and parsed (root may still be null)
};

// The start both catalogue readers share: opens the file at path, refuses one
// larger than kMaxCatalogueBytes, reads it whole in one go, drops its line
// ends ("\n" and "\r\n": the lines are joined without a separator), logs
// "<prefix>json: %d bytes" with the joined text's size (never the text) and
// parses it with comments allowed. *root is the document, or null when the text does not parse to its
// end (a catalogue cut short is not trusted in part). *validUtf8 tells whether
// the joined text is well-formed UTF-8. Both are set only for Read.
CatalogueFileStatus ReadCatalogueFile(const QString& path, const char* prefix, Json::Value* root, bool* validUtf8);

}  // namespace ridor
