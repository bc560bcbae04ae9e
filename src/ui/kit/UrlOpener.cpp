#include "ui/kit/UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace ridor {

namespace {
std::function<void(const QString&)>& Opener() {
  static std::function<void(const QString&)> opener;
  return opener;
}
}  // namespace

void OpenUrlInBrowser(const QString& url) {
  if (Opener()) {
    Opener()(url);
    return;
  }
  QDesktopServices::openUrl(QUrl(url));
}

void SetUrlOpener(std::function<void(const QString&)> opener) { Opener() = std::move(opener); }

}  // namespace ridor
