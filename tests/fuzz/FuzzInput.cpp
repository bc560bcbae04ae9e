#include "FuzzInput.h"

#include "platform/DebugOutput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace ridor::fuzz {

void QuietOutputs() {
  static const bool done = [] {
    SetDebugOutputSink([](const QString&) {});
    return std::freopen("/dev/null", "w", stdout) != nullptr;
  }();
  (void)done;
}

QString ScratchFolder() {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ridor-fuzz-XXXXXX"));
  Require(folder.isValid(), "the scratch folder could not be made");
  return folder.path();
}

QString WriteInputFile(const QString& name, const std::uint8_t* data, std::size_t size) {
  const QString path = ScratchFolder() + u'/' + name;
  QFile file(path);
  Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file could not be opened");
  const auto length = static_cast<qint64>(size);
  Require(size == 0 || file.write(reinterpret_cast<const char*>(data), length) == length,
          "the input file could not be written");
  return path;
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
  }
}

}  // namespace ridor::fuzz
