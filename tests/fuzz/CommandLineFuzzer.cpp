// Arbitrary texts as the command line one instance of the self-update chain
// hands the next: whatever the split gives, quoting its elements again and
// splitting the result must give the same elements.
#include "FuzzInput.h"

#include "shell/CommandLine.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList elements = ridor::SplitCommandLine(line);
  QStringList quoted;
  for (const QString& element : elements) {
    quoted << ridor::QuoteForCommandLine(element);
  }
  ridor::fuzz::Require(ridor::SplitCommandLine(quoted.join(u' ')) == elements,
                       "quoting does not give the elements back");
  return 0;
}
