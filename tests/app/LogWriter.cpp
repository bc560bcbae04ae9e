// Appends COUNT entries "writer <id> entry <n> <padding>" to the log file PATH.
#include "shell/Log.h"

#include <QString>

#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 4) {
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  const QString id = QString::fromLocal8Bit(argv[2]);
  const int count = std::atoi(argv[3]);
  const QString padding(200, u'x');
  for (int n = 0; n < count; ++n) {
    ridor::WriteLog(path, QStringLiteral("writer %1 entry %2 %3").arg(id).arg(n).arg(padding));
  }
  return 0;
}
