#include "app/CRidorirOzorazApp.h"
#include "app/Log.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace ridor {
namespace {

// A stand-in program that records the arguments it was started with.
const QByteArray kRecorder =
    "#!/bin/sh\n"
    "# new version\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/started-args.tmp\"\n"
    "mv \"$(dirname \"$0\")/started-args.tmp\" \"$(dirname \"$0\")/started-args\"\n";

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(HandOver, TempNewVersionReplacesTheInstalledProgramAndStartsItInModeTwo) {
  g_strLogFilePath.clear();
  SetDebugOutputSink([](const QString&) {});
  QTemporaryDir install;
  QTemporaryDir temp;
  const QString installed = install.filePath("RidorirOzoraz");
  const QString downloaded = temp.filePath("RidorirOzoraz.exe");
  {
    QFile old(installed);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("#!/bin/sh\necho old\n");
  }
  QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  {
    QFile fresh(downloaded);
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write(kRecorder);
  }
  QFile::setPermissions(downloaded, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // What instance B reads from the command line instance A gave it.
  CRidorirOzorazApp b([] { return QString(); });
  b.ParseStartupArguments({"MANUFACTURER:Durorir", "PRODUCT:V 100", "SERIALNUMBER:S\"1",
                           "SELFUPDATESTARTUPMODE:1", "SELFUPDATEORIGINALEXEPATH:" + installed,
                           "SELFUPDATEJSONFILEPATH:/cache/RidorirOzoraz_V 100.json"});
  ASSERT_TRUE(b.RunTempNewVersion(downloaded));
  EXPECT_EQ(Read(installed), kRecorder);
  EXPECT_TRUE(QFileInfo(downloaded).exists());  // stays in the temporary folder

  const QString record = install.filePath("started-args");
  for (int i = 0; i < 600 && !QFileInfo::exists(record); ++i) {
    QThread::msleep(50);
  }
  SetDebugOutputSink({});
  EXPECT_EQ(QString::fromUtf8(Read(record)).split('\n', Qt::SkipEmptyParts),
            (QStringList{"MANUFACTURER:Durorir", "PRODUCT:V 100", "SERIALNUMBER:S\"1", "SELFUPDATESTARTUPMODE:2",
                         "SELFUPDATEORIGINALEXEPATH:" + installed,
                         "SELFUPDATEJSONFILEPATH:/cache/RidorirOzoraz_V 100.json"}));
}

}  // namespace
}  // namespace ridor
