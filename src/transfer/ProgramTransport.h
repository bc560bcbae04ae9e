#pragma once

#include "transfer/HttpTransport.h"

#include <QString>

#include <memory>

namespace ridor {

// The transport the composition roots (the program's start-up and the
// command line) hand to everything that transfers, chosen by the
// administrator's settings file at settingsPath: without a file, direct (the
// vendor's hosts); with a mirror named, MirrorTransport around direct; with a
// file that is refused, ClosedTransport, and problem says why as
// AdminSettingsMessage writes it (logged now, and again with every refused
// connection: the program turns its log on only after it has made its
// transport).
struct ProgramTransport {
  std::shared_ptr<HttpTransport> transport;
  QString problem;  // empty unless the settings file was refused
};

ProgramTransport MakeProgramTransport(const QString& settingsPath, std::shared_ptr<HttpTransport> direct);

}  // namespace ridor
