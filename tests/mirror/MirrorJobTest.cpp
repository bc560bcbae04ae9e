// The mirror job against a stand-in of the vendor's service: real TLS on
// loopback, the program's own transport, a real folder.
#include "catalogue/CatalogueRequest.h"
#include "mirror/MirrorJob.h"
#include "support/RecordingMessageBoxes.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace ridor {
namespace {

using test::VendorStandIn;

constexpr const char* kDownloads = "downloads.durorir.example";
const QString kCataloguePath = QStringLiteral("support.durorir.example/en/wp-json/rerudu/wpdm/installer/");

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A catalogue entry for Windows.
QByteArray Entry(const QString& name, const QString& url, const char* size = "1") {
  return QStringLiteral(R"({"os_support": "Windows 10/11", "display_name": "%1", "package_size": "%2",)"
                        R"( "download_url": "%3", "lang_version": "1.0", "file_name": "%4"})")
      .arg(name, QLatin1String(size), url, url.mid(url.lastIndexOf(u'/') + 1))
      .toUtf8();
}

// A catalogue: one driver and the software entries, and an installer entry
// naming installerUrl (none when empty), newer than any build.
QByteArray Catalogue(const QByteArray& driver, const QByteArrayList& software, const QString& installerUrl = {}) {
  QByteArray text =
      R"({"status": "Success", "result": {"Driver": [)" + driver + R"(], "Software": [)" + software.join(", ") + "]}";
  if (!installerUrl.isEmpty()) {
    text += R"(, "installer": [{"title": "RidorirOzoraz for Windows", "version": "99.0.0.0", "download_url": ")" +
            installerUrl.toUtf8() + R"("}])";
  }
  return text + "}";
}

// The placeholder catalogue the vendor keeps for a request without a model.
QByteArray NoModelCatalogue(const QString& installerUrl) {
  return R"({"status": "Failed", "installer": [{"title": "RidorirOzoraz for Windows", "version": "99.0.0.0",)"
         R"( "download_url": ")" +
         installerUrl.toUtf8() + R"("}]})";
}

QString Url(const char* path) {
  return QStringLiteral("https://%1%2").arg(QLatin1String(kDownloads), QLatin1String(path));
}

class MirrorJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.isValid());
    // The engine's working folder stays below the test's folder.
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("mirror")));
    ASSERT_TRUE(m_vendor.Start());
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  [[nodiscard]] QString Folder() const { return m_temp.filePath(QStringLiteral("mirror")); }

  MirrorResult Mirror(const QStringList& models) {
    MirrorJobOptions options;
    options.folder = Folder();
    options.models = models;
    return MirrorJob(*m_vendor.Transport(), options).Run();
  }

  // The files of a result by their URL.
  static std::map<QString, MirrorFile> ByUrl(const MirrorResult& result) {
    std::map<QString, MirrorFile> files;
    for (const MirrorFile& file : result.files) {
      files[file.url] = file;
    }
    return files;
  }

  // GET requests the vendor saw for a path.
  [[nodiscard]] int Gets(const std::string& path) const {
    int count = 0;
    for (const test::SeenRequest& request : m_vendor.Server().Requests()) {
      count += request.method == "GET" && request.target == path ? 1 : 0;
    }
    return count;
  }

  // Every path below the test's folder except the mirror's and the engine's
  // working folder: what a run may not have written.
  [[nodiscard]] QStringList OutsideMirror() const {
    QStringList found;
    QDirIterator it(m_temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!path.startsWith(Folder()) && !path.startsWith(m_temp.filePath(QStringLiteral("RidorirOzoraz"))) &&
          !path.startsWith(m_temp.filePath(QStringLiteral("outside")))) {
        found << path;
      }
    }
    return found;
  }

  QTemporaryDir m_temp;
  test::RecordingMessageBoxes m_boxes;
  mutable VendorStandIn m_vendor;
};

TEST_F(MirrorJobTest, MirrorsTheLayoutAndASecondRunKeepsThePackages) {
  const QByteArray driver(70000, 'd');
  const QByteArray tool(3000, 't');
  const QByteArray program(5000, 'p');
  const QString programUrl = Url("/pkg/RidorirOzoraz-99.exe");
  m_vendor.SetCatalogue(QStringLiteral("V100"),
                        Catalogue(Entry(QStringLiteral("V100 Driver"), Url("/pkg/V100_Driver_V1.05.zip")),
                                  {Entry(QStringLiteral("Scan Tool"), Url("/pkg/ScanTool_3.2.zip"))}, programUrl));
  m_vendor.SetCatalogue(QStringLiteral("ABC123456"), NoModelCatalogue(programUrl));
  m_vendor.SetPackage("/pkg/V100_Driver_V1.05.zip", {driver});
  m_vendor.SetPackage("/pkg/ScanTool_3.2.zip", {tool});
  m_vendor.SetPackage("/pkg/RidorirOzoraz-99.exe", {program});

  const MirrorResult first = Mirror({QStringLiteral("V100")});
  ASSERT_EQ(first.outcome, MirrorResult::Outcome::Mirrored) << first.error.toStdString();
  // Two catalogues, two packages, the program: each at its place.
  ASSERT_EQ(first.files.size(), 5u);
  const std::map<QString, QByteArray> expected{
      {kCataloguePath + QStringLiteral("V100"), {}},
      {kCataloguePath + QStringLiteral("ABC123456"), NoModelCatalogue(programUrl)},
      {QStringLiteral("downloads.durorir.example/pkg/V100_Driver_V1.05.zip"), driver},
      {QStringLiteral("downloads.durorir.example/pkg/ScanTool_3.2.zip"), tool},
      {QStringLiteral("downloads.durorir.example/pkg/RidorirOzoraz-99.exe"), program},
  };
  for (const auto& [path, body] : expected) {
    const QByteArray content = ReadAll(Folder() + u'/' + path);
    EXPECT_FALSE(content.isEmpty()) << path.toStdString();
    if (!body.isEmpty()) {
      EXPECT_EQ(content, body) << path.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QString(Folder() + u'/' + path).toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a web server must read " << path.toStdString();
  }
  for (const MirrorFile& file : first.files) {
    EXPECT_EQ(file.status, MirrorFile::Status::Fetched) << file.url.toStdString();
    EXPECT_FALSE(file.url.contains(QLatin1String("api_key"))) << "the query key stays out of the report";
  }
  const std::map<QString, MirrorFile> fetched = ByUrl(first);
  EXPECT_EQ(fetched.at(programUrl).kind, MirrorFile::Kind::Program);
  EXPECT_EQ(fetched.at(Url("/pkg/V100_Driver_V1.05.zip")).bytes, static_cast<std::uint64_t>(driver.size()));

  // mirror.json lists what the folder holds, with digests.
  const QJsonObject index = QJsonDocument::fromJson(ReadAll(Folder() + QStringLiteral("/mirror.json"))).object();
  EXPECT_EQ(index.value(QStringLiteral("schema")).toInt(), 1);
  EXPECT_EQ(index.value(QStringLiteral("models")).toArray().size(), 2);
  ASSERT_EQ(index.value(QStringLiteral("files")).toArray().size(), 5);
  bool driverListed = false;
  for (const QJsonValue& row : index.value(QStringLiteral("files")).toArray()) {
    if (row[QStringLiteral("path")].toString().endsWith(QLatin1String("V100_Driver_V1.05.zip"))) {
      driverListed = true;
      EXPECT_EQ(row[QStringLiteral("bytes")].toInteger(), driver.size());
      EXPECT_EQ(row[QStringLiteral("sha256")].toString(),
                QString::fromLatin1(QCryptographicHash::hash(driver, QCryptographicHash::Sha256).toHex()));
    }
  }
  EXPECT_TRUE(driverListed);
  // Nothing of the run's staging is left for the web server to show.
  EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 3)
      << QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u' ').toStdString();

  // The second run asks for the catalogues again but no package body.
  const MirrorResult second = Mirror({QStringLiteral("V100")});
  ASSERT_EQ(second.outcome, MirrorResult::Outcome::Mirrored) << second.error.toStdString();
  for (const MirrorFile& file : second.files) {
    const bool catalogue = file.kind == MirrorFile::Kind::Catalogue;
    EXPECT_EQ(file.status, catalogue ? MirrorFile::Status::Fetched : MirrorFile::Status::Kept)
        << file.url.toStdString();
    if (!catalogue) {
      EXPECT_EQ(file.bytes, 0u);
      EXPECT_FALSE(file.sha256.isEmpty());
    }
  }
  EXPECT_EQ(Gets("/pkg/V100_Driver_V1.05.zip"), 1);
  EXPECT_EQ(Gets("/pkg/ScanTool_3.2.zip"), 1);
  EXPECT_EQ(Gets("/pkg/RidorirOzoraz-99.exe"), 1);
  EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/downloads.durorir.example/pkg/V100_Driver_V1.05.zip")), driver);
}

}  // namespace
}  // namespace ridor
