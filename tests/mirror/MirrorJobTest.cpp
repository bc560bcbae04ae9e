// The mirror job against a stand-in of the vendor's service: real TLS on
// loopback, the program's own transport, a real folder.
#include "catalogue/CatalogueReader.h"
#include "catalogue/CatalogueRequest.h"
#include "catalogue/HttpGetToFile.h"
#include "download/DownloadEngine.h"
#include "mirror/MirrorJob.h"
#include "support/RecordingMessageBoxes.h"
#include "support/VendorStandIn.h"
#include "transfer/MirrorTransport.h"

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

// Host name that Url() puts in front of every package path; the mirror keeps such files in a
// folder of that name, so the driver of the first test lands at this host followed by
// "/pkg/V100_Driver_V1.05.zip" below Folder().
constexpr const char* kDownloads = "downloads.durorir.example";
// Path below the mirror folder where a model's catalogue is stored, with the model name appended:
// the V100 catalogue is expected at this path plus "V100".
const QString kCataloguePath = QStringLiteral("support.durorir.example/en/wp-json/rerudu/wpdm/installer/");

// Gives an empty array both when the file cannot be opened and when it is empty, so callers that
// test isEmpty() cannot tell a missing file from an empty one.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A catalogue entry for Windows.
QByteArray Entry(const QString& name, const QString& url, const char* size = "1") {
  // The four-argument arg() fills %1 to %4 in one pass, so the %2E or %2F sequences inside the
  // hostile URLs are not taken as markers. file_name is the URL's last segment: lastIndexOf('/') +
  // 1 turns ".../pkg/ScanTool_3.2.zip" into "ScanTool_3.2.zip". Values go in unescaped, so they
  // must hold no quote or backslash.
  return QStringLiteral(R"({"os_support": "Windows 10/11", "display_name": "%1", "package_size": "%2",)"
                        R"( "download_url": "%3", "lang_version": "1.0", "file_name": "%4"})")
      .arg(name, QLatin1String(size), url, url.mid(url.lastIndexOf(u'/') + 1))
      .toUtf8();
}

// A catalogue: one driver and the software entries, and an installer entry
// naming installerUrl (none when empty), newer than any build.
QByteArray Catalogue(const QByteArray& driver, const QByteArrayList& software, const QString& installerUrl = {}) {
  // software.join(", ") turns an empty list into "[]", which is still valid JSON; "]}" closes the
  // Software array and the result object, so an installer key is added at the top level.
  QByteArray text =
      R"({"status": "Success", "result": {"Driver": [)" + driver + R"(], "Software": [)" + software.join(", ") + "]}";
  // With an empty installerUrl there is no installer key, and the catalogue then names no program
  // to mirror.
  if (!installerUrl.isEmpty()) {
    text += R"(, "installer": [{"title": "RidorirOzoraz for Windows", "version": "99.0.0.0", "download_url": ")" +
            installerUrl.toUtf8() + R"("}])";
  }
  // Closes the top-level object opened on the first line of text.
  return text + "}";
}

// The placeholder catalogue the vendor keeps for a request without a model.
QByteArray NoModelCatalogue(const QString& installerUrl) {
  // Has no result object, only the installer list; the first test expects this exact text back at
  // the ABC123456 catalogue path.
  return R"({"status": "Failed", "installer": [{"title": "RidorirOzoraz for Windows", "version": "99.0.0.0",)"
         R"( "download_url": ")" +
         installerUrl.toUtf8() + R"("}]})";
}

// The path must begin with '/', because it is appended straight after the host name.
QString Url(const char* path) {
  return QStringLiteral("https://%1%2").arg(QLatin1String(kDownloads), QLatin1String(path));
}

// Each test gets its own temporary folder holding an empty "mirror" folder as the job's target,
// and a vendor server that is already started.
class MirrorJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.isValid());
    // The engine's working folder stays below the test's folder.
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("mirror")));
    // Transport() and Server() are used only after this has succeeded, so a server that fails to
    // start ends the test here.
    ASSERT_TRUE(m_vendor.Start());
  }
  // TMPDIR is unset because m_temp, which it names, is removed when the fixture is destroyed.
  void TearDown() override { ::unsetenv("TMPDIR"); }

  [[nodiscard]] QString Folder() const { return m_temp.filePath(QStringLiteral("mirror")); }

  // Sets only the folder and the models; stopRequested and any other option keep their defaults.
  // Each call builds a new MirrorJob over the same transport, so the server's request log adds up
  // across calls.
  MirrorResult Mirror(const QStringList& models) {
    MirrorJobOptions options;
    options.folder = Folder();
    options.models = models;
    return MirrorJob(*m_vendor.Transport(), options).Run();
  }

  // The files of a result by their URL.
  static std::map<QString, MirrorFile> ByUrl(const MirrorResult& result) {
    // A later file with the same URL replaces an earlier one, so the map holds one row per
    // distinct URL; the size checks on it rely on that.
    std::map<QString, MirrorFile> files;
    for (const MirrorFile& file : result.files) {
      files[file.url] = file;
    }
    return files;
  }

  // GET requests the vendor saw for a path.
  [[nodiscard]] int Gets(const std::string& path) const {
    // Counts over everything the server has logged since Start, not per run: after two runs a
    // count of 1 means the second run sent no GET for that path.
    int count = 0;
    for (const test::SeenRequest& request : m_vendor.Server().Requests()) {
      count += request.method == "GET" && request.target == path ? 1 : 0;
    }
    return count;
  }

  // Every path below the test's folder except the mirror's and the engine's
  // working folder: what a run may not have written.
  [[nodiscard]] QStringList OutsideMirror() const {
    // QDir::System is included so that broken symbolic links are listed too.
    QStringList found;
    QDirIterator it(m_temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // Plain prefix tests: the mirror folder, the "RidorirOzoraz" folder below the test's folder,
      // and the "outside" folder that some tests create and then check themselves.
      if (!path.startsWith(Folder()) && !path.startsWith(m_temp.filePath(QStringLiteral("RidorirOzoraz"))) &&
          !path.startsWith(m_temp.filePath(QStringLiteral("outside")))) {
        found << path;
      }
    }
    return found;
  }

  QTemporaryDir m_temp;
  test::RecordingMessageBoxes m_boxes;
  // mutable because the const helpers Gets() and OutsideMirror() call Server().
  mutable VendorStandIn m_vendor;
};

TEST_F(MirrorJobTest, MirrorsTheLayoutAndASecondRunKeepsThePackages) {
  // Each body has its own size and fill byte, so a file that ends up at the wrong place shows in
  // the comparison.
  const QByteArray driver(70000, 'd');
  const QByteArray tool(3000, 't');
  const QByteArray program(5000, 'p');
  const QString programUrl = Url("/pkg/RidorirOzoraz-99.exe");
  // The program URL is named in both catalogues and is still counted once among the five files.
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
  // An empty expected body only checks that the file exists and is not empty; the no-model
  // catalogue and the three packages are compared byte for byte.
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
    // lstat, not stat, so the mode checked is that of the entry itself and not of something a link
    // points to.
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
  // bytes of a fetched file is the size of the body received.
  EXPECT_EQ(fetched.at(Url("/pkg/V100_Driver_V1.05.zip")).bytes, static_cast<std::uint64_t>(driver.size()));

  // mirror.json lists what the folder holds, with digests.
  const QJsonObject index = QJsonDocument::fromJson(ReadAll(Folder() + QStringLiteral("/mirror.json"))).object();
  EXPECT_EQ(index.value(QStringLiteral("schema")).toInt(), 1);
  EXPECT_EQ(index.value(QStringLiteral("models")).toArray(), QJsonArray{QStringLiteral("V100")});
  // One row per file of the run, the same five as in first.files.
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
      // A kept package reports zero bytes transferred but still carries its digest.
      EXPECT_EQ(file.bytes, 0u);
      EXPECT_FALSE(file.sha256.isEmpty());
    }
  }
  // Counted across both runs: 1 means only the first run downloaded each body.
  EXPECT_EQ(Gets("/pkg/V100_Driver_V1.05.zip"), 1);
  EXPECT_EQ(Gets("/pkg/ScanTool_3.2.zip"), 1);
  EXPECT_EQ(Gets("/pkg/RidorirOzoraz-99.exe"), 1);
  EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/downloads.durorir.example/pkg/V100_Driver_V1.05.zip")), driver);
}

TEST_F(MirrorJobTest, HostileUrlsAreRefusedAndNothingIsWrittenOutsideTheFolder) {
  ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("outside")));
  // Literal dots, upper- and lower-case encoded dots, an encoded slash and backslash, a
  // leading-dot name, an encoded NUL, a host with an underscore and a host of "..".
  const QStringList hostile{
      Url("/pkg/../../../outside/dots.zip"),
      Url("/pkg/%2E%2E%2F%2E%2E%2F%2E%2E%2Foutside%2Fencoded.zip"),
      Url("/pkg/%2e%2e/%2e%2e/%2e%2e/outside/lower.zip"),
      Url("/pkg/a%2Fb.zip"),
      Url("/pkg/a%5Cb.zip"),
      Url("/pkg/.hidden.zip"),
      Url("/pkg/a%00.zip"),
      QStringLiteral("https://odd_host.example/pkg/x.zip"),
      QStringLiteral("https://../pkg/x.zip"),
  };
  QByteArrayList software;
  for (const QString& url : hostile) {
    // software.size() is read before the append, so the items are named "Item 0" to "Item 8".
    software << Entry(QStringLiteral("Item %1").arg(software.size()), url);
  }
  // Encoded dot-dot-slash steps in the program URL, so the installer entry is refused as well.
  const QString programUrl = Url("/..%2F..%2F..%2Foutside/RidorirOzoraz-99.exe");
  m_vendor.SetCatalogue(QStringLiteral("V100"),
                        Catalogue(Entry(QStringLiteral("V100 Driver"), Url("/pkg/good.zip")), software, programUrl));
  m_vendor.SetCatalogue(QStringLiteral("ABC123456"), NoModelCatalogue(programUrl));
  // Whatever a client that followed the URLs would get.
  m_vendor.SetPackage("/pkg/good.zip", {"good"});
  // The server does serve bodies at the paths the hostile URLs would resolve to, so any followed
  // URL would leave a file holding "evil".
  for (const char* path : {"/outside/dots.zip", "/outside/encoded.zip", "/outside/lower.zip", "/pkg/a/b.zip",
                           "/pkg/.hidden.zip", "/outside/RidorirOzoraz-99.exe"}) {
    m_vendor.SetPackage(path, {"evil"});
  }

  const MirrorResult result = Mirror({QStringLiteral("V100")});
  EXPECT_EQ(result.outcome, MirrorResult::Outcome::SomeFailed);
  const std::map<QString, MirrorFile> files = ByUrl(result);
  // Two catalogues, the good package, the hostile ones and the program.
  ASSERT_EQ(files.size(), 4u + static_cast<std::size_t>(hostile.size()));
  EXPECT_EQ(files.at(Url("/pkg/good.zip")).status, MirrorFile::Status::Fetched);
  for (const QString& url : hostile + QStringList{programUrl}) {
    EXPECT_EQ(files.at(url).status, MirrorFile::Status::Refused) << url.toStdString();
    EXPECT_TRUE(files.at(url).path.isEmpty());
  }
  // Refused before any request, and nothing written outside the folder.
  for (const test::SeenRequest& request : m_vendor.Server().Requests()) {
    // rfind(prefix, 0) == 0 tests whether the target starts with the prefix: only catalogue
    // requests and the good package may reach the server.
    EXPECT_TRUE(request.target == "/pkg/good.zip" || request.target.rfind("/en/wp-json/", 0) == 0)
        << request.method << " " << request.target;
  }
  EXPECT_TRUE(QDir(m_temp.filePath(QStringLiteral("outside"))).isEmpty());
  EXPECT_TRUE(OutsideMirror().isEmpty()) << OutsideMirror().join(u' ').toStdString();
  QDirIterator inside(Folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (inside.hasNext()) {
    const QString path = inside.next();
    // Nothing inside the folder may hold the body of a refused URL either.
    EXPECT_NE(ReadAll(path), "evil") << path.toStdString();
  }
}

TEST_F(MirrorJobTest, LinksPlantedInTheFolderAreNotFollowed) {
  const QString outside = m_temp.filePath(QStringLiteral("outside"));
  ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("outside")));
  const QByteArray package(4000, 'b');
  const QString victim = outside + QStringLiteral("/victim");
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Filled with 'v' while the package is all 'b', so any write through a link would show in the
    // victim.
    file.write(QByteArray(package.size(), 'v'));  // the size the vendor announces
  }
  // An ASSERT inside the lambda only returns from the lambda, so a failed plant records a failure
  // but does not stop the test.
  const auto plant = [this](const QString& relative, const QString& target) {
    const QString link = Folder() + u'/' + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0) << link.toStdString();
  };
  // A host folder that is a link out of the folder; a package and a
  // catalogue that are links to a file outside.
  plant(QStringLiteral("downloads.durorir.example"), outside);
  plant(QStringLiteral("cdn.durorir.example/pkg/b.zip"), victim);
  plant(kCataloguePath + QStringLiteral("V100"), victim);

  m_vendor.SetCatalogue(
      QStringLiteral("V100"),
      Catalogue(Entry(QStringLiteral("V100 Driver"), Url("/pkg/a.zip")),
                {Entry(QStringLiteral("Tool"), QStringLiteral("https://cdn.durorir.example/pkg/b.zip"))}));
  // No installer entry, so the run mirrors no program.
  m_vendor.SetCatalogue(QStringLiteral("ABC123456"), R"({"status": "Failed"})");
  m_vendor.SetPackage("/pkg/a.zip", {"a"});
  m_vendor.SetPackage("/pkg/b.zip", {package});

  const MirrorResult result = Mirror({QStringLiteral("V100")});
  EXPECT_EQ(result.outcome, MirrorResult::Outcome::SomeFailed);
  const std::map<QString, MirrorFile> files = ByUrl(result);
  // Below the linked host folder: not written at all.
  EXPECT_EQ(files.at(Url("/pkg/a.zip")).status, MirrorFile::Status::Failed);
  EXPECT_TRUE(files.at(Url("/pkg/a.zip")).error.contains(QLatin1String("folder")))
      << files.at(Url("/pkg/a.zip")).error.toStdString();
  // A link of the right size is no package mirrored before: fetched, and
  // the link replaced by the file itself.
  EXPECT_EQ(files.at(QStringLiteral("https://cdn.durorir.example/pkg/b.zip")).status, MirrorFile::Status::Fetched);
  // Both the package link and the catalogue link are now plain files.
  for (const QString& relative :
       {QStringLiteral("cdn.durorir.example/pkg/b.zip"), kCataloguePath + QStringLiteral("V100")}) {
    const QFileInfo info(Folder() + u'/' + relative);
    EXPECT_FALSE(info.isSymLink()) << relative.toStdString();
    EXPECT_TRUE(info.isFile()) << relative.toStdString();
  }
  EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/cdn.durorir.example/pkg/b.zip")), package);
  // The victim keeps its own bytes, and the outside folder still holds only the victim, so nothing
  // was written through any of the three links.
  EXPECT_EQ(ReadAll(victim), QByteArray(package.size(), 'v'));
  EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"victim"});
}

TEST_F(MirrorJobTest, AnUnusableFolderOrAnUnreadableCatalogueFailsTheRun) {
  const QString file = m_temp.filePath(QStringLiteral("file"));
  {
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  }
  const QString link = m_temp.filePath(QStringLiteral("link"));
  // The link points at the real, usable mirror folder, so the refusal comes from its being a link.
  ASSERT_EQ(::symlink(Folder().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  const struct {
    QString folder;
    const char* error;
  } unusable[] = {
      {m_temp.filePath(QStringLiteral("missing")), "does not exist"},
      {file, "is not a folder"},
      {link, "is a symbolic link"},
  };
  // Each unusable folder fails the whole run with no file in its report.
  for (const auto& c : unusable) {
    MirrorJobOptions options;
    options.folder = c.folder;
    options.models = {QStringLiteral("V100")};
    const MirrorResult result = MirrorJob(*m_vendor.Transport(), options).Run();
    EXPECT_EQ(result.outcome, MirrorResult::Outcome::Failed) << c.folder.toStdString();
    EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << result.error.toStdString();
    EXPECT_TRUE(result.files.empty());
  }
  // None of the three runs sent any request.
  EXPECT_TRUE(m_vendor.Server().Requests().empty());

  // The vendor answers an error page instead of a catalogue: nothing of it
  // is mirrored, and the index of the last whole run stays.
  const QString index = Folder() + QStringLiteral("/mirror.json");
  {
    QFile earlier(index);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("{\"schema\": 1}\n");
  }
  // From here on every request is answered as not found, catalogues included.
  m_vendor.SetFault(VendorStandIn::Fault::NotFound);
  const MirrorResult result = Mirror({QStringLiteral("V100")});
  EXPECT_EQ(result.outcome, MirrorResult::Outcome::Failed);
  EXPECT_TRUE(result.error.contains(QLatin1String("the catalogue of V100 could not be read")))
      << result.error.toStdString();
  // Neither the error page nor anything else is stored as the V100 catalogue.
  EXPECT_FALSE(QFileInfo::exists(Folder() + u'/' + kCataloguePath + QStringLiteral("V100")));
  EXPECT_EQ(ReadAll(index), "{\"schema\": 1}\n");
}

// What the folder holds, served as it is (a static file server, as nginx
// would), answers the program's own requests through MirrorTransport: the
// catalogue request and the download engine find every file at the place
// the routing asks for, and the vendor sees none of those requests.
TEST_F(MirrorJobTest, AServedFolderAnswersTheProgramsRequestsThroughTheMirrorRouting) {
  const QByteArray driver(20000, 'd');
  m_vendor.SetCatalogue(
      QStringLiteral("V100"),
      Catalogue(Entry(QStringLiteral("V100 Driver"), QStringLiteral("https://cdn.durorir.example/download/V100.zip")),
                {Entry(QStringLiteral("Scan Tool"), Url("/pkg/Scan+Tool~3.2.zip"))}));
  m_vendor.SetCatalogue(QStringLiteral("ABC123456"), R"({"status": "Failed"})");
  // The driver's link goes through a redirect, as the vendor's do.
  m_vendor.SetAnswer("/download/V100.zip", 302, "https://downloads.durorir.example/pkg/V100.zip");
  m_vendor.SetPackage("/pkg/V100.zip", {driver});
  // A file name with '+' and '~' must lead to the same stored file when mirrored and when served
  // again.
  m_vendor.SetPackage("/pkg/Scan+Tool~3.2.zip", {"tool"});
  const MirrorResult mirrored = Mirror({QStringLiteral("V100")});
  ASSERT_EQ(mirrored.outcome, MirrorResult::Outcome::Mirrored) << mirrored.error.toStdString();
  EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/cdn.durorir.example/download/V100.zip")), driver);
  // Taken after the mirror run, so any later request to the vendor would change the count.
  const std::size_t vendorRequests = m_vendor.Server().Requests().size();

  VendorStandIn office;
  // The second server serves the mirror folder as plain files below /durorir.
  ASSERT_TRUE(office.Server().Http().set_mount_point("/durorir", Folder().toStdString()));
  ASSERT_TRUE(office.Start());
  MirrorTransport pc(office.Transport(), QStringLiteral("cdn.durorir.example"), QStringLiteral("/durorir"));

  const QString catalogue = m_temp.filePath(QStringLiteral("pc-catalogue.json"));
  // The catalogue is fetched through the routing transport into a file of its own, as the program
  // would fetch it.
  ASSERT_TRUE(HttpGetToFile(pc, QStringLiteral("support.durorir.example"),
                            BuildCatalogueObjectName(QStringLiteral("V100")), catalogue, "CRidorirOzorazDlg - "));
  DeviceInfo device;
  device.Model.set(QStringLiteral("V100"));
  DownloadRun run;
  // The model V100 selects the driver and the one software entry of the catalogue.
  ASSERT_EQ(LoadCatalogue(catalogue, device, QString(), nullptr, run.selection), CatalogueOutcome::Loaded);
  ASSERT_EQ(run.selection.size(), 2u);
  // The report is sized to the selection before the run, one slot per item.
  run.report.Reset(run.selection.size());
  run.runSwitch = 1;
  // The download runs on this thread; DownloadThreadExit then finishes the run, with a callback
  // that joins a worker.
  DownloadThreadProc(run, pc);
  DownloadThreadExit(run, std::any(), [](WorkerThread& worker) { worker.Join(); });
  const std::vector<ItemOutcome> outcomes = run.report.Snapshot();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].result, ItemResult::Downloaded) << outcomes[0].error.toStdString();
  EXPECT_EQ(ReadAll(outcomes[0].localPath), driver);
  EXPECT_EQ(outcomes[1].result, ItemResult::Downloaded) << outcomes[1].error.toStdString();
  EXPECT_EQ(ReadAll(outcomes[1].localPath), "tool");
  // Every request of the catalogue fetch and the downloads went to the second server.
  EXPECT_EQ(m_vendor.Server().Requests().size(), vendorRequests) << "the PC never asks the vendor";
  for (const test::SeenRequest& request : office.Server().Requests()) {
    // Each of the second server's requests starts with the /durorir prefix and carries no query
    // key.
    EXPECT_EQ(request.target.rfind("/durorir/", 0), 0u) << request.target;
    EXPECT_EQ(request.target.find("api_key"), std::string::npos);
  }
}

TEST_F(MirrorJobTest, AStopCancelsTheTransferUnderWayAndBeginsNothingMore) {
  m_vendor.SetCatalogue(QStringLiteral("V100"), Catalogue(Entry(QStringLiteral("V100 Driver"), Url("/pkg/big.zip")),
                                                          {Entry(QStringLiteral("Scan Tool"), Url("/pkg/next.zip"))}));
  m_vendor.SetCatalogue(QStringLiteral("ABC123456"), R"({"status": "Failed"})");
  // The driver's body stops after its first bytes until the gates open,
  // which they never do while the run goes on.
  m_vendor.SetPackage("/pkg/big.zip", {QByteArray(200000, 'b'), VendorStandIn::Delivery::Gated, 1000});
  m_vendor.SetPackage("/pkg/next.zip", {"next"});
  MirrorJobOptions options;
  options.folder = Folder();
  options.models = {QStringLiteral("V100")};
  // The stop arrives once the driver's GET is under way.
  options.stopRequested = [this] { return Gets("/pkg/big.zip") > 0; };
  const MirrorResult result = MirrorJob(*m_vendor.Transport(), options).Run();
  // The gates open only after Run has returned, so the run never received the whole body.
  m_vendor.ReleaseGates();
  EXPECT_EQ(result.outcome, MirrorResult::Outcome::Failed);
  EXPECT_TRUE(result.error.contains(QLatin1String("stopped"))) << result.error.toStdString();
  const std::map<QString, MirrorFile> files = ByUrl(result);
  EXPECT_EQ(files.at(Url("/pkg/big.zip")).status, MirrorFile::Status::Failed);
  // Cancelled through the engine's flag, not left to the receive timeout.
  EXPECT_EQ(files.at(Url("/pkg/big.zip")).error, QStringLiteral("cancelled"));
  // Nothing after the stop even shows up in the report.
  EXPECT_EQ(files.count(Url("/pkg/next.zip")), 0u) << "nothing begun after the stop";
  EXPECT_EQ(Gets("/pkg/next.zip"), 0);
  // No part of the driver, no index, no staging left.
  EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/downloads.durorir.example/pkg/big.zip")));
  // Only the catalogues' host folder remains: no downloads host folder, no mirror.json and no
  // staging.
  EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("support.durorir.example")});
}

}  // namespace
}  // namespace ridor
