#include "platform/Process.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace ridor {
namespace {

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Process, RunsHiddenWithArgumentsPassedVerbatim) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out.txt");
  // Nothing is interpreted by a shell on our side: the quotes, blanks and the
  // semicolon arrive as they are.
  const QStringList arguments = {"-c",
                                 "printf '%s|' \"$@\" > \"$0.args\"; readlink /proc/self/fd/2 > \"$0.fd\"; exit 7",
                                 out,
                                 "-s",
                                 "-f1\"C:\\a b\\setup.iss\"",
                                 "x; rm -rf /"};
  int exitCode = 0;
  ASSERT_TRUE(RunHiddenAndWait("/bin/sh", arguments, &exitCode));
  EXPECT_EQ(exitCode, 7);
  EXPECT_EQ(ReadText(out + ".args"), "-s|-f1\"C:\\a b\\setup.iss\"|x; rm -rf /|");
  EXPECT_EQ(ReadText(out + ".fd").trimmed(), "/dev/null");
}

TEST(Process, ReportsAProgramThatCannotStart) {
  QTemporaryDir dir;
  EXPECT_FALSE(RunHiddenAndWait(dir.filePath("missing"), {}));
  EXPECT_FALSE(StartProcess(dir.filePath("missing"), {}));
  QFile plain(dir.filePath("not-executable"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("#!/bin/sh\nexit 0\n");
  plain.close();
  EXPECT_FALSE(RunHiddenAndWait(dir.filePath("not-executable"), {}));
}

TEST(Process, StartsWithoutWaiting) {
  QTemporaryDir dir;
  const QString marker = dir.filePath("started");
  ASSERT_TRUE(StartProcess("/bin/sh", {"-c", "sleep 0.2; touch \"$0\"", marker}));
  EXPECT_FALSE(QFileInfo::exists(marker));  // still sleeping when the call returned
  for (int i = 0; i < 600 && !QFileInfo::exists(marker); ++i) {
    QThread::msleep(50);
  }
  EXPECT_TRUE(QFileInfo::exists(marker));
}

// The firewall reads nft's and firewall-cmd's answers this way: the output
// comes back with the exit status, and a talkative command past the cap is
// drained to its end instead of blocking on a full pipe.
TEST(Process, CapturesTheOutputUpToItsCap) {
  QByteArray output;
  EXPECT_EQ(RunAndCapture({"/bin/sh", {"-c", "printf 'table inet host'; echo oops >&2; exit 3"}}, &output), 3);
  EXPECT_EQ(output, "table inet host");
  EXPECT_EQ(RunAndCapture({"/bin/sh", {"-c", "head -c 1000000 /dev/zero; exit 0"}}, &output, 10), 0);
  EXPECT_EQ(output, QByteArray(10, '\0'));
  EXPECT_EQ(RunAndCapture({"/nonexistent/tool", {}}, &output), -1);
  EXPECT_TRUE(output.isEmpty());
}

TEST(Process, KnowsTheRunningExecutable) {
  const QString path = RunningExecutablePath();
  EXPECT_TRUE(QFileInfo(path).isExecutable());
  EXPECT_TRUE(path.endsWith("/platform_tests"));
}

}  // namespace
}  // namespace ridor
