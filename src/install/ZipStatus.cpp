/*
 * Maps each ZipStatus to the text shown for it; Ok has no text.
 */
#include "install/ZipStatus.h"

namespace ridor {

QString ZipStatusText(ZipStatus status) {
  switch (status) {
    case ZipStatus::Ok:
      return {};
    case ZipStatus::CannotOpen:
      return QStringLiteral("cannot open zip file");
    case ZipStatus::CannotCreateDestination:
      return QStringLiteral("cannot create destination file");
    case ZipStatus::NotContained:
      return QStringLiteral("file is not contained in zip file");
    case ZipStatus::WrongPassword:
      return QStringLiteral("wrong password");
    case ZipStatus::ReadFailed:
      return QStringLiteral("cannot read zip entry");
  }
  // Reached only for a value outside the enumerators, which gets ReadFailed's text.
  return QStringLiteral("cannot read zip entry");
}

}  // namespace ridor
