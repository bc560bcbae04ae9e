/*
 * Tests RunTempNewVersion, the step where a second instance started in self-update mode 1 from the
 * downloaded copy replaces the installed program and starts it again in mode 2. Each test gets its
 * own TMPDIR, so that GetUpdateTempFolder yields a fresh working folder. It also gets an install
 * folder holding an old signed program, and a downloaded copy of kRecorder signed with the
 * publisher key. kRecorder writes its arguments to a temporary file and then renames it to
 * started-args, so that file only ever appears complete; the tests poll for it. The keys are made
 * once for the whole suite.
 */
#include "app/CRidorirOzorazApp.h"
#include "platform/DebugOutput.h"
#include "shell/Log.h"
#include "shell/SystemHelpers.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/PublisherKeys.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace ridor {
namespace {

// A stand-in program that records the arguments it was started with.
const QByteArray kRecorder =
    "#!/bin/sh\n"
    "# new version\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/started-args.tmp\"\n"
    "mv \"$(dirname \"$0\")/started-args.tmp\" \"$(dirname \"$0\")/started-args\"\n"
    "exit 0\n";

// Gives empty bytes when the file cannot be opened, so a missing file compares as empty.
QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Instance B's world: a private TMPDIR holding the working folder, an install
// folder with the installed program (signed by the publisher), and the
// downloaded new version in the working folder.
class HandOver : public ::testing::Test {
 protected:
  // Made once for all tests of the suite and deleted in TearDownTestSuite.
  static void SetUpTestSuite() { s_keys = new test::PublisherKeys(); }
  static void TearDownTestSuite() { delete s_keys; }

  void SetUp() override {
    ASSERT_TRUE(s_keys->pki.Ok());
    SetDebugOutputSink([](const QString&) {});
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    const QString working = GetUpdateTempFolder();
    ASSERT_FALSE(working.isEmpty());
    m_downloaded = working + "/RidorirOzoraz.exe";
    m_installed = m_install.filePath("ridorirozoraz");
    // The bytes are kept so that tests can tell which program ends up at m_installed.
    m_oldProgram = WriteSigned(m_installed, "#!/bin/sh\necho old\nexit 0\n", s_keys->publisher);
    m_newProgram = WriteSigned(m_downloaded, kRecorder, s_keys->publisher);
    ASSERT_FALSE(m_oldProgram.isEmpty());
    ASSERT_FALSE(m_newProgram.isEmpty());
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    SetDebugOutputSink({});
  }

  // Writes text to path (0700), signed with key when it has a certificate;
  // the file's bytes.
  static QByteArray WriteSigned(const QString& path, const QByteArray& text, const SigningKey& key) {
    {
      // The inner scope closes the file before its permissions are set and it is signed.
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        return {};
      }
    }
    // Owner read, write and execute only; this also clears a WriteOther that an earlier case
    // added.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString error;
    // A key with no certificate, such as {}, leaves the file unsigned. The bytes are read after
    // signing, so they include the signature.
    if (!key.certFile.isEmpty() && !SignFile(path, key, &error)) {
      return {};
    }
    return Read(path);
  }

  HandOverRules Rules() const { return {m_downloaded, m_installed, s_keys->pki.Trust()}; }

  // Instance B as instance A starts it, naming originalExePath.
  std::unique_ptr<CRidorirOzorazApp> InstanceB(const QString& originalExePath) {
    // An empty common folder; these tests use no log folder.
    auto b = std::make_unique<CRidorirOzorazApp>([] { return QString(); });
    // PRODUCT holds a space and SERIALNUMBER a double quote, to check that arguments reach the
    // started program unchanged.
    b->ParseStartupArguments({"MANUFACTURER:Durorir", "PRODUCT:V 100", "SERIALNUMBER:S\"1", "SELFUPDATESTARTUPMODE:1",
                              "SELFUPDATEORIGINALEXEPATH:" + originalExePath,
                              "SELFUPDATEJSONFILEPATH:/cache/RidorirOzoraz_V 100.json"});
    return b;
  }

  // The arguments the started program recorded next to itself; empty when
  // nothing was started within the wait.
  static QStringList StartedArguments(const QString& folder, int waits) {
    const QString record = folder + "/started-args";
    // Polls every 50 ms: 600 waits is up to 30 s, 20 is 1 s and 1 is 50 ms.
    for (int i = 0; i < waits && !QFileInfo::exists(record); ++i) {
      QThread::msleep(50);
    }
    // SkipEmptyParts drops the empty piece after the last newline; a missing file gives an empty
    // list.
    return QString::fromUtf8(Read(record)).split('\n', Qt::SkipEmptyParts);
  }

  static inline test::PublisherKeys* s_keys = nullptr;

  QTemporaryDir m_temp;
  QTemporaryDir m_install;
  QString m_downloaded;
  QString m_installed;
  QByteArray m_oldProgram;
  QByteArray m_newProgram;
};

TEST_F(HandOver, TempNewVersionReplacesTheInstalledProgramAndStartsItInModeTwo) {
  test::LogCapture log;
  auto b = InstanceB(m_installed);
  // On failure the captured log is printed, to show why the hand-over refused.
  ASSERT_TRUE(b->RunTempNewVersion(m_downloaded, Rules())) << log.Whole().toStdString();
  EXPECT_EQ(Read(m_installed), m_newProgram);
  EXPECT_TRUE(QFileInfo(m_downloaded).exists());  // stays in the working folder
  EXPECT_TRUE(log.Whole().contains("CRidorirOzorazApp - executable replaced"));

  // The same arguments as instance B got, with mode 1 changed to 2 and DEBUGMODE:1 appended.
  EXPECT_EQ(StartedArguments(m_install.path(), 600),
            (QStringList{"MANUFACTURER:Durorir", "PRODUCT:V 100", "SERIALNUMBER:S\"1", "SELFUPDATESTARTUPMODE:2",
                         "SELFUPDATEORIGINALEXEPATH:" + m_installed,
                         "SELFUPDATEJSONFILEPATH:/cache/RidorirOzoraz_V 100.json", "DEBUGMODE:1"}));
}

TEST_F(HandOver, ASpelledDifferentlyInstalledPathIsStillTheInstalledProgram) {
  // The same file reached through "." and ".." parts must still be taken as the installed program.
  auto b = InstanceB(m_install.path() + "/./sub/../ridorirozoraz");
  ASSERT_TRUE(b->RunTempNewVersion(m_downloaded, Rules()));
  EXPECT_EQ(Read(m_installed), m_newProgram);
  // The result is ignored; the call only waits for the started program to write its record.
  StartedArguments(m_install.path(), 600);  // let the started stand-in finish before the folder goes
}

// Every mode-1 start that is not the real chain ends without touching a file
// and without starting anything.
TEST_F(HandOver, AnyOtherModeOneStartChangesNothing) {
  const QString victim = m_install.filePath("victim");
  // An unsigned file in the install folder, so that the folder holds two files in every case.
  const QByteArray victimBytes = WriteSigned(victim, "#!/bin/sh\necho victim\nexit 0\n", {});
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath("RidorirOzoraz.exe");
  // A signed copy that lies outside the working folder.
  ASSERT_TRUE(QFile::copy(m_downloaded, outside));

  struct Case {
    const char* name;
    QString self;
    QString original;
    std::function<void()> arrange;
    const char* logged;
  };
  const Case cases[] = {
      {"another file named", m_downloaded, victim, {}, "is not the installed program"},
      {"the working folder itself named", m_downloaded, m_downloaded, {}, "is not the installed program"},
      {"started from outside the working folder", outside, m_installed, {}, "not started as the downloaded"},
      {"started as the installed program", m_installed, m_installed, {}, "not started as the downloaded"},
      {"download writable by others", m_downloaded, m_installed,
       [this] { QFile::setPermissions(m_downloaded, QFile::permissions(m_downloaded) | QFile::WriteOther); },
       "not started as the downloaded"},
      {"download unsigned", m_downloaded, m_installed, [this] { WriteSigned(m_downloaded, kRecorder, {}); },
       "new version not verified"},
      {"download of another publisher", m_downloaded, m_installed,
       [this] { WriteSigned(m_downloaded, kRecorder, s_keys->otherPublisher); }, "new version not verified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a freshly written, signed download with 0700 permissions, undoing the
    // previous case's arrange step.
    ASSERT_FALSE(WriteSigned(m_downloaded, kRecorder, s_keys->publisher).isEmpty());
    if (c.arrange) {
      c.arrange();
    }
    test::LogCapture log;
    auto b = InstanceB(c.original);
    EXPECT_FALSE(b->RunTempNewVersion(c.self, Rules()));
    EXPECT_TRUE(log.Whole().contains(c.logged)) << log.Whole().toStdString();
    EXPECT_EQ(Read(victim), victimBytes);
    EXPECT_EQ(Read(m_installed), m_oldProgram);
    // Two files, the installed program and the victim: any backup or temporary file left behind
    // raises the count.
    EXPECT_EQ(QDir(m_install.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2)
        << QDir(m_install.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(' ').toStdString();
  }
  // Nothing was started by any of them.
  EXPECT_TRUE(StartedArguments(m_install.path(), 20).isEmpty());
  EXPECT_TRUE(StartedArguments(elsewhere.path(), 1).isEmpty());
}

}  // namespace
}  // namespace ridor
