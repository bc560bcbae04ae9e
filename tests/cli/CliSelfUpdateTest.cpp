// The command line's self-update against the vendor's stand-in: the check's
// exit codes, and a downloaded build that does not verify is never put in
// place of the installed program.

#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "shell/BuildSettings.h"
#include "shell/MessageBoxService.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/SelfUpdateWorld.h"

#include <QDateTime>
#include <QFileInfo>

namespace ridor {
namespace {

// One build for the "Windows" title, with a version far above the installed one, so the check
// reports an update.
const QByteArray kNewer =
    R"([{"title":"Windows","version":"9.0.0.0","download_url":"https://cdn.durorir.example/files/RidorirOzoraz.exe"}])";

// SetUp points the message-box service at m_boxes, so boxes raised during a run become error lines
// in m_err. TearDown clears the service before the fixture's members are destroyed.
class CliSelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_world.Ok());
    SetMessageBoxService(&m_boxes);
  }
  void TearDown() override { SetMessageBoxService(nullptr); }

  // Builds a session with the world's transport, this fixture's output and boxes, and a state
  // folder inside the world. A stop is never requested.
  CliDocument Run(const QStringList& arguments) {
    const CliParse parse = ParseCliArguments(arguments);
    EXPECT_EQ(parse.error, QString());
    CliEnvironment environment;
    environment.transport = m_world.Vendor().Transport();
    environment.output = &m_output;
    environment.boxes = &m_boxes;
    environment.recordFolder = m_world.Path(QStringLiteral("state"));
    environment.stopRequested = [] { return false; };
    CliSession session(parse.arguments, environment);
    return session.Run();
  }

  test::SelfUpdateWorld m_world;
  QByteArray m_err;
  // JSON mode with standard output discarded and standard error kept. m_output is declared before
  // m_boxes, which is built from it.
  CliOutput m_output{true, false, [](const QByteArray&) {}, [this](const QByteArray& b) { m_err += b; }};
  TerminalMessageBoxes m_boxes{m_output};
};

// An empty list, an equal version and another title all succeed. Only the equal version reports a
// latest. A newer build gives kExitUpdates, and a "null" body fails. A check never replaces the
// program.
TEST_F(CliSelfUpdate, CheckSaysWhetherANewerBuildIsOffered) {
  const struct {
    QByteArray installers;
    int exitCode;
    const char* latest;
  } cases[] = {
      {"[]", kExitSuccess, ""},
      {R"([{"title":"Windows","version":"1.0.0.17","download_url":"u"}])", kExitSuccess, "1.0.0.17"},
      {R"([{"title":"Mac","version":"9.9.9.9","download_url":"u"}])", kExitSuccess, ""},
      {kNewer, kExitUpdates, "9.0.0.0"},
      {"null", kExitFailure, ""},  // not a catalogue of builds
  };
  for (const auto& c : cases) {
    m_world.Offer(QStringLiteral("ABC123456"), c.installers);
    const CliDocument document = Run({"self-update", "--check"});
    EXPECT_EQ(document.exitCode, c.exitCode) << c.installers.toStdString();
    ASSERT_TRUE(document.selfUpdate);
    EXPECT_EQ(document.selfUpdate->current, QStringLiteral("1.0.0.17"));
    EXPECT_EQ(document.selfUpdate->latest, QString::fromLatin1(c.latest));
    EXPECT_EQ(document.selfUpdate->updateAvailable, c.exitCode == kExitUpdates);
    EXPECT_FALSE(document.selfUpdate->replaced);
  }
}

// Existence and modification time are taken before the run, so the test holds whether or not the
// installed program exists. The refused build stays in the working file, byte for byte.
TEST_F(CliSelfUpdate, ABuildThatDoesNotVerifyIsNeverPutInPlace) {
  // An unsigned build, offered as newer and downloaded whole.
  const QByteArray build = m_world.WriteProgram(QStringLiteral("unsigned"), {}, "not the publisher's");
  ASSERT_FALSE(build.isEmpty());
  m_world.Shelf().Put("RidorirOzoraz.exe", build);
  m_world.Offer(QStringLiteral("ABC123456"), kNewer);
  const QFileInfo installed(QString::fromUtf8(settings::InstalledProgram));
  const bool existed = installed.exists();
  const QDateTime modified = installed.lastModified();

  const CliDocument document = Run({"self-update"});
  EXPECT_EQ(document.exitCode, kExitRefused) << document.error.toStdString();
  ASSERT_TRUE(document.selfUpdate);
  EXPECT_FALSE(document.selfUpdate->replaced);
  EXPECT_EQ(test::SelfUpdateWorld::Read(m_world.WorkingFile(QStringLiteral("RidorirOzoraz.exe"))), build);
  const QFileInfo after(QString::fromUtf8(settings::InstalledProgram));
  EXPECT_EQ(after.exists(), existed);
  EXPECT_EQ(after.lastModified(), modified);
}

}  // namespace
}  // namespace ridor
