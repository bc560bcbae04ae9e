#include "ui/kit/Pictures.h"

#include <QString>

// The resource file of a static library must be registered by hand once.
static void InitKitResources() { Q_INIT_RESOURCE(ridor_pictures); }

namespace ridor {

namespace {

void EnsureResources() {
  static const bool done = [] {
    InitKitResources();
    return true;
  }();
  (void)done;
}

}  // namespace

QPixmap LoadPng(int id) {
  EnsureResources();
  return QPixmap(QStringLiteral(":/ridor/png/%1.png").arg(id));
}

QPixmap LoadIconPicture(int id) {
  EnsureResources();
  return QPixmap(QStringLiteral(":/ridor/icon/%1.png").arg(id));
}

QIcon ProgramIcon() {
  EnsureResources();
  QIcon icon;
  icon.addFile(QStringLiteral(":/ridor/icon/127.png"));
  icon.addFile(QStringLiteral(":/ridor/icon/127_16.png"));
  return icon;
}

}  // namespace ridor
