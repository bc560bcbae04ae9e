/*
 * Reads the administrator's settings file once and returns the transport that every transfer in
 * the program will share, along with the text of any refusal.
 */
#include "transfer/ProgramTransport.h"

#include "shell/Log.h"
#include "transfer/AdminSettings.h"
#include "transfer/MirrorTransport.h"

#include <utility>

namespace ridor {

namespace {
constexpr const char* kPrefix = "ProgramTransport - ";
}  // namespace

ProgramTransport MakeProgramTransport(const QString& settingsPath, std::shared_ptr<HttpTransport> direct) {
  const AdminSettingsRead read = ReadAdminSettings(settingsPath);
  ProgramTransport made;
  switch (read.status) {
    // Both a missing file and a file that names no mirror hand over the direct transport
    // unchanged.
    case AdminSettingsRead::Status::Absent:
      made.transport = std::move(direct);
      break;
    case AdminSettingsRead::Status::Refused:
      // Fail closed: never to the vendor when the administrator's choice
      // cannot be read.
      made.problem = AdminSettingsMessage(settingsPath, read.problem);
      LogF("%s%s; every connection is refused", kPrefix, made.problem);
      // The same message is returned in problem and kept by ClosedTransport, so it is logged again
      // at every refused connection.
      made.transport = std::make_shared<ClosedTransport>(made.problem);
      break;
    case AdminSettingsRead::Status::Read:
      if (read.settings.HasMirror()) {
        LogF("%severy transfer via mirror %s%s", kPrefix, read.settings.mirrorHost, read.settings.mirrorPrefix);
        made.transport =
            std::make_shared<MirrorTransport>(std::move(direct), read.settings.mirrorHost, read.settings.mirrorPrefix);
      } else {
        made.transport = std::move(direct);
      }
      break;
  }
  return made;
}

}  // namespace ridor
