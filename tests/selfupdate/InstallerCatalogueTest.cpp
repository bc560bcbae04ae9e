/*
 * Drives ReadInstallerCatalogue over a temporary catalogue file and checks the InstallerCheck it
 * returns: the outcome, the version label, the download URL and the message-box text. The fixture
 * sends debug output into m_debug and captures the log in m_log for each test, so what was logged
 * or printed can be compared exactly. Write always uses one file name and truncates it, so in the
 * table-driven loops each case replaces the body the previous case left. The cases cover which
 * installer entry decides, which bodies fail to read or to open, how line ends and comments are
 * handled, and the size cap.
 */
#include "catalogue/CatalogueFile.h"
#include "platform/DebugOutput.h"
#include "selfupdate/InstallerCatalogue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

namespace ridor {
namespace {

using Outcome = InstallerCheck::Outcome;

const VersionNumbers kCurrent{1, 0, 0, 17};

class InstallerCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set for each test and cleared in TearDown, so no output is sent into the list of a fixture
    // that has been destroyed.
    SetDebugOutputSink([this](const QString& text) { m_debug << text; });
  }
  void TearDown() override { SetDebugOutputSink({}); }

  QString Write(const QByteArray& body) {
    // One fixed name: each call truncates and replaces whatever an earlier case wrote there.
    const QString path = m_dir.filePath(QStringLiteral("RidorirOzoraz_V100.json"));
    QFile file(path);
    // A failed open only records a test failure; the path is still returned, so the read under
    // test then takes its own failure path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
    return path;
  }

  QTemporaryDir m_dir;
  test::LogCapture m_log;
  QStringList m_debug;
};

TEST_F(InstallerCatalogueTest, DecidesFromTheFirstNewerWindowsEntry) {
  const struct {
    const char* name;
    const char* installers;
    Outcome outcome;
    const char* label;
    const char* url;
  } cases[] = {
      {"other platforms are passed over",
       R"([{"title":"Mac","version":"9.9.9.9","download_url":"https://cdn.durorir.example/mac"},
           {"title":"Windows","version":"1.0.0.17","download_url":"https://cdn.durorir.example/win"}])",
       Outcome::NoUpdate, "Latest Version: 1.0.0.17", ""},
      {"second entry newer",
       R"([{"title":"RidorirOzoraz for Windows","version":"1.0","download_url":"https://cdn.durorir.example/old"},
           {"title":"windows 11","version":"1.0.0.18","download_url":"https://cdn.durorir.example/new"},
           {"title":"Windows","version":"3","download_url":"https://cdn.durorir.example/later"}])",
       Outcome::Update, "Latest Version: 1.0.0.18", "https://cdn.durorir.example/new"},
      {"empty list", "[]", Outcome::NoUpdate, "", ""},
      {"no Windows entry", R"([{"title":"Linux","version":"5"}])", Outcome::NoUpdate, "", ""},
      {"not an array", R"({"title":"Windows","version":"5"})", Outcome::NoUpdate, "", ""},
      {"odd members are empty texts",
       R"([7, {"title":5,"version":"9"}, {"title":"WIN","version":null}, {"title":"Win","version":"1.0.1"}])",
       Outcome::Update, "Latest Version: 1.0.1", ""},
      {"label shows every number", R"([{"title":"WIN","version":"1.0.0.17.1","download_url":"u"}])", Outcome::Update,
       "Latest Version: 1.0.0.17.1", "u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's array is wrapped into a whole catalogue with status and result members beside
    // installer, so only the installer array differs between cases.
    const QByteArray body = QByteArray(R"({"status":"Success","result":{},"installer":)") + c.installers + "}";
    const InstallerCheck check = ReadInstallerCatalogue(Write(body), kCurrent);
    EXPECT_EQ(check.outcome, c.outcome);
    EXPECT_EQ(check.latestVersionLabel, QString::fromLatin1(c.label));
    EXPECT_EQ(check.downloadUrl, QString::fromLatin1(c.url));
    // None of these bodies is a read failure, so no message-box text is set.
    EXPECT_TRUE(check.boxText.isEmpty());
  }
}

TEST_F(InstallerCatalogueTest, FilesThatAreNotACatalogueFailWithTheirBox) {
  const struct {
    const char* name;
    QByteArray body;
    const char* box;
  } cases[] = {
      {"HTML error page", "<html><body><h1>404 Not Found</h1></body></html>\n", "Failed to read json file."},
      {"no installer member", R"({"status":"Success","result":{}})", "Failed to read json file."},
      {"null installer", R"({"status":"Success","installer":null})", "Failed to read json file."},
      {"root is an array", R"([{"installer":[]}])", "Failed to read json file."},
      {"cut short", R"({"installer":[{"title":"Windows","version":"9","download_url":"u"})",
       "Failed to read json file."},
      {"empty file", "", "Failed to read json file."},
      // Joined lines: a line comment runs to the end of the document.
      {"line comment", "{ // builds\n \"installer\": []\n}\n", "Failed to read json file."},
  };
  // Every body here reaches the parser and is refused, whether it is not JSON, lacks the installer
  // member, has the wrong root or is cut short.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InstallerCheck check = ReadInstallerCatalogue(Write(c.body), kCurrent);
    EXPECT_EQ(check.outcome, Outcome::FailedRead);
    EXPECT_EQ(check.boxText, QString::fromLatin1(c.box));
    // A refused catalogue never yields a download URL.
    EXPECT_TRUE(check.downloadUrl.isEmpty());
  }
  // A path that does not exist gives FailedOpen, separate from FailedRead, with its own box text.
  const InstallerCheck missing = ReadInstallerCatalogue(m_dir.filePath("none.json"), kCurrent);
  EXPECT_EQ(missing.outcome, Outcome::FailedOpen);
  EXPECT_EQ(missing.boxText, "Failed to open json file.");
  EXPECT_FALSE(QFile::exists(m_dir.filePath("none.json")));  // opened for reading, never created
}

TEST_F(InstallerCatalogueTest, LinesAreJoinedCommentsAllowedAndEveryStepLogged) {
  // The lines are joined before parsing, so a line comment would run to the
  // end of the document; block comments are what a catalogue can carry.
  const QByteArray body =
      "{\r\n"
      "  /* offered builds */\r\n"
      "  \"installer\": [\r\n"
      "    {\"title\": \"Windows\", \"version\": \"1.0.0.18\",\n"
      "     \"download_url\": \"https://cdn.durorir.example/files/RidorirOzoraz.exe\"}\r\n"
      "  ]\r\n"
      "}\r\n";
  const InstallerCheck check = ReadInstallerCatalogue(Write(body), kCurrent);
  EXPECT_EQ(check.outcome, Outcome::Update);
  EXPECT_EQ(check.latestVersion, (VersionNumbers{1, 0, 0, 18}));
  EXPECT_EQ(check.downloadUrl, "https://cdn.durorir.example/files/RidorirOzoraz.exe");
  // Exactly three entries in order: the body's size, the latest version label, then the update
  // decision.
  const QStringList log = m_log.Entries();
  ASSERT_EQ(log.size(), 3);
  // The catalogue's size is logged, never its text.
  EXPECT_TRUE(log[0].startsWith("CSelfUpdateDlg - json: ")) << log[0].toStdString();
  EXPECT_TRUE(log[0].endsWith(" bytes")) << log[0].toStdString();
  // No entry may contain the word installer, which would show up if any of the body's text were
  // logged.
  EXPECT_FALSE(m_log.Whole().contains("installer")) << m_log.Whole().toStdString();
  EXPECT_EQ(log[1], "CSelfUpdateDlg - Latest Version: 1.0.0.18");
  EXPECT_EQ(log[2], "CSelfUpdateDlg - current version is older than the version of server");
  // The chosen entry's download URL goes to debug output with a trailing newline, not to the log.
  EXPECT_EQ(m_debug, QStringList{"https://cdn.durorir.example/files/RidorirOzoraz.exe\n"});
}

// The file is read in one go: a megabyte of line ends is refused at once, a
// document spread over a million lines or padded into one long line decides
// like its compact form, and a file over the size cap is refused unread.
TEST_F(InstallerCatalogueTest, ShapesOfLinesAndTheSizeCap) {
  const QByteArray compact =
      R"({"installer":[{"title":"Windows","version":"1.0.0.18","download_url":"https://cdn.durorir.example/new"}]})";
  // Each byte of the compact document followed by CRLF, then a megabyte of bare line ends: about
  // three times the compact size plus 1000000 bytes, which has to stay within kMaxCatalogueBytes
  // for the case to expect Update.
  QByteArray spread;
  for (const char c : compact) {
    spread.append(c).append("\r\n");
  }
  spread.append(QByteArray(1000000, '\n'));
  const struct {
    const char* name;
    QByteArray body;
    Outcome outcome;
  } cases[] = {
      {"compact", compact, Outcome::Update},
      {"a million line ends", QByteArray(1000000, '\n'), Outcome::FailedRead},
      {"a line end after every byte", spread, Outcome::Update},
      {"one line of a megabyte", compact + QByteArray(1000000, ' '), Outcome::Update},
      {"at the size cap", compact + QByteArray(kMaxCatalogueBytes - compact.size(), ' '), Outcome::Update},
      {"one byte over the size cap", compact + QByteArray(kMaxCatalogueBytes - compact.size() + 1, ' '),
       Outcome::FailedRead},
      {"nested deeper than the JSON reader's stack limit", "{\"installer\":" + QByteArray(2000, '['),
       Outcome::FailedRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log size before the call, so only this case's entries are examined.
    const qsizetype logged = m_log.Entries().size();
    const InstallerCheck check = ReadInstallerCatalogue(Write(c.body), kCurrent);
    EXPECT_EQ(check.outcome, c.outcome);
    const QStringList entries = m_log.Entries().mid(logged);
    // Every case, accepted or refused, logs at least one line.
    ASSERT_FALSE(entries.isEmpty());
    if (c.outcome == Outcome::Update) {
      EXPECT_EQ(check.downloadUrl, "https://cdn.durorir.example/new");
      EXPECT_EQ(check.latestVersionLabel, "Latest Version: 1.0.0.18");
      EXPECT_TRUE(entries[0].startsWith("CSelfUpdateDlg - json: ")) << entries[0].toStdString();
      EXPECT_TRUE(entries[0].endsWith(" bytes")) << entries[0].toStdString();
    } else {
      EXPECT_EQ(check.boxText, "Failed to read json file.");
      // A failure ends with the box text logged under the class prefix.
      EXPECT_EQ(entries.back(), "CSelfUpdateDlg - Failed to read json file.");
    }
  }
  // Refused by its size: nothing of it reaches the log.
  EXPECT_EQ(m_log.Entries().filter("CSelfUpdateDlg - json: ").size(), 6);
}

}  // namespace
}  // namespace ridor
