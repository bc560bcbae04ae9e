/*
 * Tests LoadCatalogue, which reads a JSON catalogue file and fills a list of ItemInfo for a
 * device. Tests also cover VersionTagOf and the locale-based country lookup. The fixture writes
 * each document to a temporary file and loads it for a fixed network device, a given country and a
 * dialog port that does nothing. Message boxes and log lines are collected by the support classes.
 * The cases cover status texts, the choice between beta and release drivers, OS and country
 * filters, checks on each entry, cut fields, the size cap and the item cap.
 */
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueReader.h"
#include "platform/UserCountry.h"
#include "support/LogCapture.h"
#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace ridor {
namespace {

// One catalogue entry as JSON.
QByteArray Entry(const char* os, const char* name, const char* size = "10", const char* version = "1.0",
                 const char* file = "Pkg_V1.0.zip") {
  // All six fields are texts, and the defaults give an entry that is listed: Windows, size 10, a
  // URL and a file name.
  return QByteArray(R"({"os_support":")") + os + R"(","display_name":")" + name + R"(","package_size":")" + size +
         R"(","download_url":"https://downloads.durorir.example/)" + file + R"(","lang_version":")" + version +
         R"(","file_name":")" + file + "\"}";
}

QByteArray List(std::initializer_list<QByteArray> entries) {
  QByteArrayList list(entries);
  return "[" + list.join(',') + "]";
}

class CatalogueReader : public ::testing::Test {
 protected:
  // Writes the document to a file and reads it.
  CatalogueOutcome Load(const QByteArray& document, const QString& country = QString()) {
    // The same file is truncated and rewritten on each call, so one test can load several
    // documents in turn.
    const QString path = m_dir.filePath(QStringLiteral("RidorirOzoraz_V100.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(document);
    file.close();
    DeviceInfo device;
    device.Model = QStringLiteral("V100");
    device.ConnectType = ConnectNetworkPrinter;
    device.IP = QStringLiteral("192.0.2.7");
    // m_items is filled in place, and each item keeps a pointer to m_owner.
    return LoadCatalogue(path, device, country, &m_owner, m_items);
  }

  CatalogueOutcome LoadResult(const QByteArray& result, const QString& country = QString()) {
    // Wraps a result in a Success status, so tests of the result part always get past the status
    // check.
    return Load(R"({"status":"Success","result":)" + result + "}", country);
  }

  QStringList Names() const {
    QStringList names;
    for (const ItemInfo& item : m_items) {
      names << item.DisplayName.str();
    }
    return names;
  }

  struct NoDialog : DialogPort {
    void PostAppMessage(int, std::any) override {}
    LabelPort* Control(int) override { return nullptr; }
    void SetProgressPos(int, int) override {}
  } m_owner;
  QTemporaryDir m_dir;
  std::vector<ItemInfo> m_items;
  // These collectors live for the whole test; one made inside a test collects what happens while
  // it lives.
  test::RecordingMessageBoxes m_boxes;
  test::LogCapture m_log;
};

TEST_F(CatalogueReader, StatusTextsDecideBetweenItemsNoUpdatesAndFailure) {
  struct Case {
    QByteArray document;
    CatalogueOutcome outcome;
    QStringList boxes;
  };
  const QString readBox = QStringLiteral("Failed to read json file.");
  // A status text that starts with success, in any case, loads, even with no result. Any other
  // text means no updates. A status that is not a text, a document that is not an object,
  // cut-short or non-UTF-8 JSON, and empty or HTML files fail with one error box.
  const Case cases[] = {
      {R"({"status":"Success","result":{}})", CatalogueOutcome::Loaded, {}},
      {R"({"status":"success"})", CatalogueOutcome::Loaded, {}},
      {R"({"status":"SUCCESSFUL"})", CatalogueOutcome::Loaded, {}},
      {R"({"status":"Succes"})", CatalogueOutcome::NoUpdates, {}},
      {R"({"status":"Failed","message":"Unknown model"})", CatalogueOutcome::NoUpdates, {}},
      {R"({"status":""})", CatalogueOutcome::NoUpdates, {}},
      {R"({"status":null})", CatalogueOutcome::Failed, {readBox}},
      {R"({"status":7})", CatalogueOutcome::Failed, {readBox}},
      {R"({"code":"rest_forbidden","message":"Invalid API key.","data":{"status":403}})",
       CatalogueOutcome::Failed,
       {readBox}},
      {"<!DOCTYPE html><html><body>Not found</body></html>", CatalogueOutcome::Failed, {readBox}},
      {"", CatalogueOutcome::Failed, {readBox}},
      {R"({"status":"Success","result":{"Driver":[)", CatalogueOutcome::Failed, {readBox}},  // cut short
      {"{\"status\":\"Success\",\"x\":\"\xff\"}", CatalogueOutcome::Failed, {readBox}},      // not UTF-8
      {"[1,2]", CatalogueOutcome::Failed, {readBox}},
      // Deeper than the JSON reader's stack limit: it throws instead of failing.
      {QByteArray(R"({"status":)") + QByteArray(2000, '['), CatalogueOutcome::Failed, {readBox}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.toStdString());
    test::RecordingMessageBoxes boxes;
    EXPECT_EQ(Load(c.document), c.outcome);
    EXPECT_EQ(boxes.Texts(), c.boxes);
    for (const auto& box : boxes.Boxes()) {
      EXPECT_EQ(box.second, BoxIcon::Error);
    }
  }
  EXPECT_TRUE(m_log.Entries().contains("CRidorirOzorazDlg - Failed to read json file"));
}

TEST_F(CatalogueReader, AFileThatCannotBeOpenedFails) {
  std::vector<ItemInfo> items(1);
  // A file that cannot be opened still clears the list, and a null owner is accepted on this path.
  EXPECT_EQ(LoadCatalogue(m_dir.filePath(QStringLiteral("none.json")), DeviceInfo{}, QString(), nullptr, items),
            CatalogueOutcome::Failed);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(m_boxes.Texts(), QStringList{QStringLiteral("Failed to open json file.")});
  EXPECT_EQ(m_log.Entries(), QStringList{QStringLiteral("CRidorirOzorazDlg - Failed to open json file")});
}

TEST_F(CatalogueReader, AtMostOneDriverFromBetaOrRelease) {
  struct Case {
    const char* name;
    QByteArray result;
    QStringList items;
    const char* logged;
  };
  const QByteArray release = List(
      {Entry("macOS", "Mac R"), Entry("Windows 10/11", "Win R1"), Entry("Windows", "Win R2"), Entry("WIN7", "Win R3")});
  // At most one driver is listed: the first Windows entry of the beta list if that list has
  // entries, otherwise of the release list. A beta list with no Windows entry gives no driver,
  // with no fallback to release. An unusable first Windows entry is not replaced by the next one.
  const Case cases[] = {
      {"beta with two, release with three",
       R"({"Beta Driver":)" + List({Entry("Windows", "Beta 1"), Entry("Windows", "Beta 2")}) + R"(,"Driver":)" +
           release + "}",
       {"Beta 1"},
       "Beta version Driver"},
      {"empty beta", R"({"Beta Driver":[],"Driver":)" + release + "}", {"Win R1"}, "Release version Driver"},
      {"no beta", R"({"Driver":)" + release + "}", {"Win R1"}, "Release version Driver"},
      {"beta for macOS only",
       R"({"Beta Driver":)" + List({Entry("macOS", "Beta Mac")}) + R"(,"Driver":)" + release + "}",
       {},
       "Beta version Driver"},
      {"first Windows driver unusable",
       R"({"Driver":)" + List({Entry("Windows", "No size", "0"), Entry("Windows", "Second")}) + "}",
       {},
       "Release version Driver"},
      {"no lists", "{}", {}, "Release version Driver"},
      {"result not an object", "[]", {}, "Release version Driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    ASSERT_EQ(LoadResult(c.result), CatalogueOutcome::Loaded);
    EXPECT_EQ(Names(), c.items);
    EXPECT_TRUE(log.Entries().contains(QStringLiteral("CRidorirOzorazDlg - ") + QLatin1String(c.logged)));
  }
}

TEST_F(CatalogueReader, ApplicationsForWindowsInCatalogueOrder) {
  struct Case {
    const char* os;
    bool listed;
  };
  // An OS text counts as Windows when it contains win in any case, so Darwin is listed, while
  // Linux, macOS and the empty text are not.
  const Case cases[] = {{"Windows 10/11", true}, {"win", true}, {"WIN7", true},  {"Darwin", true},
                        {"Linux", false},        {"", false},   {"macOS", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os);
    ASSERT_EQ(LoadResult(R"({"Software":)" + List({Entry(c.os, "App"), Entry("Windows", "Last")}) + "}"),
              CatalogueOutcome::Loaded);
    EXPECT_EQ(Names(), c.listed ? QStringList({"App", "Last"}) : QStringList({"Last"}));
  }
}

TEST_F(CatalogueReader, WorldCardAndVozedEzorAreLeftOutInTaiwanAndHongKong) {
  const QByteArray result =
      R"({"Software":)" +
      List({Entry("Windows", "VozedEzor Pro"), Entry("Windows", "Scan Tool"), Entry("Windows", "World Card Lite")}) +
      "}";
  struct Case {
    QString country;
    QStringList items;
  };
  // The country code matches in any case, so twn drops the same entries as TWN; other countries
  // and an unknown country keep all of them.
  const Case cases[] = {
      {QStringLiteral("twn"), {"Scan Tool"}},
      {QStringLiteral("HKG"), {"Scan Tool"}},
      {QStringLiteral("DEU"), {"VozedEzor Pro", "Scan Tool", "World Card Lite"}},
      {QString(), {"VozedEzor Pro", "Scan Tool", "World Card Lite"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country.toStdString());
    test::LogCapture log;
    ASSERT_EQ(LoadResult(result, c.country), CatalogueOutcome::Loaded);
    EXPECT_EQ(Names(), c.items);
    // A left-out entry is not read at all.
    EXPECT_EQ(log.Entries().count(QStringLiteral("itemInfo.DisplayName: VozedEzor Pro")),
              c.items.contains("VozedEzor Pro") ? 1 : 0);
  }
}

TEST_F(CatalogueReader, SizesAndEmptyTextsDecideWhetherAnEntryIsListed) {
  struct Case {
    QByteArray entry;
    bool listed;
    double size;
  };
  // The size is the leading number of its text, so 7.25MB gives 7.25, and a leading space and 1e2
  // are accepted. Zero, a non-number, an empty text and nan are not listed. An empty name, version
  // or file name, a missing URL, or a number where a text belongs also keeps the entry off the
  // list.
  const Case cases[] = {
      {Entry("Windows", "A", "12.5"), true, 12.5},
      {Entry("Windows", "A", "7.25MB"), true, 7.25},
      {Entry("Windows", "A", " 3"), true, 3.0},
      {Entry("Windows", "A", "1e2"), true, 100.0},
      {Entry("Windows", "A", "0"), false, 0.0},
      {Entry("Windows", "A", "abc"), false, 0.0},
      {Entry("Windows", "A", ""), false, 0.0},
      {Entry("Windows", "A", "nan"), false, 0.0},
      {Entry("Windows", "A", "10", ""), false, 10.0},
      {Entry("Windows", "", "10"), false, 10.0},
      {Entry("Windows", "A", "10", "1.0", ""), false, 10.0},
      {R"({"os_support":"Windows","display_name":"A","package_size":"10","lang_version":"1",)"
       R"("file_name":"a.zip"})",
       false, 10.0},  // no download_url
      {R"({"os_support":"Windows","display_name":"A","package_size":10,"download_url":"https://x/a.zip",)"
       R"("lang_version":"1","file_name":"a.zip"})",
       false, 0.0},  // a number where a text belongs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    test::LogCapture log;
    ASSERT_EQ(LoadResult(R"({"Software":[)" + c.entry + "]}"), CatalogueOutcome::Loaded);
    ASSERT_EQ(m_items.size(), c.listed ? 1u : 0u);
    if (c.listed) {
      EXPECT_DOUBLE_EQ(m_items[0].SizeValue, c.size);
    }
    // Dropped or not, the entry's lines are logged.
    EXPECT_EQ(log.Entries().filter(QStringLiteral("itemInfo.")).size(), 5);
  }
}

TEST_F(CatalogueReader, ItemsCarryTheEntryTheDeviceAndTheOwner) {
  const QByteArray long300(300, 'u');
  const QByteArray result = R"({"Driver":[{"os_support":"Windows","display_name":"Treiber für V100",)"
                            R"("package_size":"48.6","download_url":"https://downloads.durorir.example/)" +
                            long300 + R"(","lang_version":"1.05","file_name":"Driver_V1.05.zip"}],"Software":[)" +
                            Entry("Windows", "Same file A", "1", "1", "Shared_2.1.exe") + "," +
                            Entry("Windows", "Same file B", "1", "1", "Shared_2.1.exe") + "]}";
  ASSERT_EQ(LoadResult(result), CatalogueOutcome::Loaded);
  ASSERT_EQ(m_items.size(), 3u);
  const ItemInfo& driver = m_items[0];
  EXPECT_EQ(driver.DisplayName.str(), QStringLiteral("Treiber für V100"));
  EXPECT_EQ(driver.SizeInMB.str(), "48.6");
  EXPECT_DOUBLE_EQ(driver.SizeValue, 48.6);
  // The URL is 34 characters of prefix plus 300 more, 334 in all, and is cut to 255.
  EXPECT_EQ(driver.URL.length(), 255);  // cut to the field
  EXPECT_EQ(driver.Version.str(), "1.05");
  EXPECT_EQ(driver.DownLoadFileName.str(), "Driver_V1.05.zip");
  EXPECT_EQ(driver.VersionTag.str(), "V1.05");
  // Each item points to the owner given to LoadCatalogue and holds its own copy of the device;
  // label, installed state and row start at empty and 0.
  EXPECT_EQ(driver.Owner, &m_owner);
  EXPECT_EQ(driver.StatusLabel, nullptr);
  EXPECT_EQ(driver.Installed, 0);
  EXPECT_EQ(driver.RowIndex, 0);
  EXPECT_EQ(driver.DeviceCopy.Model.str(), "V100");
  EXPECT_EQ(driver.DeviceCopy.IP.str(), "192.0.2.7");
  EXPECT_EQ(driver.DeviceCopy.ConnectType, ConnectNetworkPrinter);
  // Two entries with the same file name are both listed.
  EXPECT_EQ(m_items[1].DownLoadFileName.str(), m_items[2].DownLoadFileName.str());
  // The version tag comes from the file name, so Shared_2.1.exe gives 2.1.
  EXPECT_EQ(m_items[2].VersionTag.str(), "2.1");

  const QStringList log = m_log.Entries();
  const QStringList expected = {
      "CRidorirOzorazDlg - get driver info",
      "CRidorirOzorazDlg - Release version Driver",
      QStringLiteral("itemInfo.DisplayName: Treiber für V100"),
      "itemInfo.SizeInMB: 48.6",
      "itemInfo.URL: " + QString::fromLatin1("https://downloads.durorir.example/" + long300).left(255),
      "itemInfo.Version: 1.05",
      "itemInfo.DownLoadFileName: Driver_V1.05.zip",
      "",
      "CRidorirOzorazDlg - get software info",
  };
  ASSERT_GE(log.size(), 1 + expected.size());
  // The catalogue's size is logged, never its text.
  EXPECT_TRUE(log[0].startsWith("CRidorirOzorazDlg - json: ")) << log[0].toStdString();
  EXPECT_TRUE(log[0].endsWith(" bytes")) << log[0].toStdString();
  // No part of the JSON text may appear in the log, so a key such as "status" must be absent.
  EXPECT_FALSE(m_log.Whole().contains("\"status\"")) << m_log.Whole().toStdString();
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log[1 + i], expected[i]) << "entry " << 1 + i;
  }
}

TEST_F(CatalogueReader, LinesAreJoinedWithoutTheirEnds) {
  // The file is 39 bytes; removing its seven line-end bytes (two CR LF and three LF) leaves the 32
  // that are logged.
  ASSERT_EQ(Load("{\r\n\"status\":\r\n\"Success\",\n\"result\":{}\n}\n"), CatalogueOutcome::Loaded);
  // {"status":"Success","result":{}} without the five line ends of the file
  EXPECT_EQ(m_log.Entries().value(0), "CRidorirOzorazDlg - json: 32 bytes");
}

// The file is read in one go, whatever its lines look like: a megabyte of
// line ends is refused at once as not a catalogue, and a catalogue spread over
// a million lines (line ends even inside its texts) or padded into one long
// line reads exactly like its compact form.
TEST_F(CatalogueReader, ShapesOfLinesDoNotChangeWhatIsRead) {
  const QByteArray compact = R"({"status":"Success","result":{"Driver":[)" + Entry("Windows 11", "Driver", "48.6") +
                             R"(],"Software":[)" + Entry("Windows", "Scan Tool", "12.5", "3.2", "ScanTool_3.2.zip") +
                             "]}}";
  QByteArray spread;
  for (const char c : compact) {
    // Every byte is followed by CR LF, even inside strings, and a million LF are added; it still
    // loads, so all CR and LF are removed before parsing.
    spread.append(c).append("\r\n");
  }
  spread.append(QByteArray(1000000, '\n'));
  // Removing every line end leaves nothing, so this fails like an empty file.
  const QByteArray mega(1000000, '\n');
  struct Case {
    const char* name;
    QByteArray document;
    CatalogueOutcome outcome;
  };
  const Case cases[] = {
      {"compact", compact, CatalogueOutcome::Loaded},
      {"a million line ends", mega, CatalogueOutcome::Failed},
      {"a million CR LF", QByteArray(2000000, '\r').replace("\r\r", "\r\n"), CatalogueOutcome::Failed},
      {"a line end after every byte", spread, CatalogueOutcome::Loaded},
      {"one line of a megabyte", compact + QByteArray(1000000, ' '), CatalogueOutcome::Loaded},
      {"one line of a megabyte that is no catalogue", QByteArray(1000000, 'x'), CatalogueOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingMessageBoxes boxes;
    ASSERT_EQ(Load(c.document), c.outcome);
    if (c.outcome == CatalogueOutcome::Failed) {
      EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Failed to read json file.")});
      continue;
    }
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(Names(), (QStringList{"Driver", "Scan Tool"}));
    EXPECT_DOUBLE_EQ(m_items[1].SizeValue, 12.5);
    EXPECT_EQ(m_items[1].VersionTag.str(), "3.2");
  }
}

// The size cap: a file of exactly kMaxCatalogueBytes is read, one byte more
// is refused without being read or logged.
TEST_F(CatalogueReader, AFileOverTheSizeCapIsRefused) {
  const QByteArray compact = R"({"status":"Success","result":{"Driver":[)" + Entry("Windows", "Driver") + "]}}";
  // Spaces pad the compact catalogue to exactly kMaxCatalogueBytes, and JSON ignores trailing
  // whitespace.
  const QByteArray atCap = compact + QByteArray(kMaxCatalogueBytes - compact.size(), ' ');
  ASSERT_EQ(Load(atCap), CatalogueOutcome::Loaded);
  EXPECT_EQ(Names(), QStringList{"Driver"});

  test::LogCapture log;
  ASSERT_EQ(Load(atCap + ' '), CatalogueOutcome::Failed);
  EXPECT_TRUE(m_items.empty());
  EXPECT_EQ(m_boxes.Texts(), QStringList{QStringLiteral("Failed to read json file.")});
  // The log shows only the failure, with no json bytes line, so the file was refused before it was
  // read; the list from the previous load is cleared.
  EXPECT_EQ(log.Entries(), QStringList{QStringLiteral("CRidorirOzorazDlg - Failed to read json file")});
}

TEST_F(CatalogueReader, OnlyTheFirstTenItemsAreKept) {
  QByteArrayList entries;
  for (int i = 0; i < 12; ++i) {
    entries << Entry("Windows", QByteArray("App ").append(QByteArray::number(i)).constData());
  }
  // One driver comes before twelve applications.
  ASSERT_EQ(LoadResult(R"({"Driver":[)" + Entry("Windows", "Driver") + R"(],"Software":[)" + entries.join(',') + "]}"),
            CatalogueOutcome::Loaded);
  ASSERT_EQ(m_items.size(), kMaxCatalogueItems);
  EXPECT_EQ(m_items.front().DisplayName.str(), "Driver");
  // The driver takes the first slot, so the tenth and last item kept is App 8.
  EXPECT_EQ(m_items.back().DisplayName.str(), "App 8");
}

TEST(VersionTag, IsCutBetweenTheLastMarkerAndTheExtension) {
  struct Case {
    const char* fileName;
    const char* tag;
  };
  // The tag is the text between the last underscore and the last dot after it. A_V1_V2.0.zip gives
  // V2.0, while a name with no underscore, or with no dot after its last underscore (Pkg_V1,
  // x.y_z, v.1_2), gives an empty tag.
  const Case cases[] = {
      {"Driver_V1.05.zip", "V1.05"}, {"Setup_2.1.exe", "2.1"}, {"Tool_v2b.zip", "v2b"}, {"Readme.zip", ""},
      {"a_V1_V2.0.zip", "V2.0"},     {"Pkg_V1", ""},           {"x.y_z", ""},           {"", ""},
      {"Scan_Tool_3.zip", "3"},      {"Driver_V.zip", "V"},    {"v.1_2", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionTagOf(QLatin1String(c.fileName)), QLatin1String(c.tag)) << c.fileName;
  }
}

TEST(UserCountry, ComesFromTheFirstLocaleSettingThatIsSet) {
  struct Case {
    const char* all;
    const char* address;
    const char* messages;
    const char* lang;
    const char* country;
  };
  // The first variable that is set and not empty is used, checked in the order LC_ALL, LC_ADDRESS,
  // LC_MESSAGES, LANG; an empty LC_ALL is skipped. Its region becomes a three-letter code. C,
  // POSIX or an unknown region gives an empty text and does not fall through to LANG.
  const Case cases[] = {
      {"zh_TW.UTF-8", "de_DE.UTF-8", nullptr, "en_US.UTF-8", "TWN"},
      {nullptr, "zh_HK.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "HKG"},
      {"", nullptr, "de_AT@euro", "en_US.UTF-8", "AUT"},
      {nullptr, nullptr, nullptr, "en_GB.ISO-8859-1", "GBR"},
      {nullptr, nullptr, nullptr, "C.UTF-8", ""},
      {"POSIX", nullptr, nullptr, "en_US.UTF-8", ""},
      {nullptr, nullptr, nullptr, "xx_QQ.UTF-8", ""},
      {nullptr, nullptr, nullptr, nullptr, ""},
  };
  // A null value removes the variable, so unset and empty can both be tested.
  auto put = [](const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    put("LC_ALL", c.all);
    put("LC_ADDRESS", c.address);
    put("LC_MESSAGES", c.messages);
    put("LANG", c.lang);
    EXPECT_EQ(UserCountryIso3(), QLatin1String(c.country))
        << (c.all ? c.all : "-") << " " << (c.address ? c.address : "-") << " " << (c.lang ? c.lang : "-");
  }
  test::LogCapture log;
  put("LC_ALL", "ja_JP.UTF-8");
  // ReadUserCountry returns the same code and also logs it.
  EXPECT_EQ(ReadUserCountry(), "JPN");
  EXPECT_EQ(log.Entries(), QStringList{"CRidorirOzorazDlg - strCountry: JPN"});
  put("LC_ALL", nullptr);
}

}  // namespace
}  // namespace ridor
