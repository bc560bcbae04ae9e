#pragma once

#include <QString>

#include <functional>

namespace ridor {

// Opens a web page in the user's default browser (QDesktopServices), without
// looking at the outcome. Called on the GUI thread.
void OpenUrlInBrowser(const QString& url);

// Replaces the browser for the whole process (tests record the URL instead);
// an empty function restores the default browser.
void SetUrlOpener(std::function<void(const QString&)> opener);

}  // namespace ridor
