// The administrator's settings file: what the reader takes, what it refuses
// with the line named, and the file checks that keep a file anyone but root
// could have written from redirecting the program's downloads.
#include "transfer/AdminSettings.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace ridor {
namespace {

// A file content that must parse, with the host and path prefix it must yield.
struct GoodCase {
  const char* content;
  const char* host;  // "" for no mirror
  const char* prefix;
};

TEST(AdminSettings, ReadsTheMirrorUrl) {
  const GoodCase cases[] = {
      {"", "", ""},
      {"[mirror]\n", "", ""},
      {"[mirror]\nurl = https://mirror.office.example/durorir\n", "mirror.office.example", "/durorir"},
      {"# office mirror\n; set by the role\n\n  [ Mirror ]  \n\tURL=HTTPS://Mirror.Office.Example:443/a/b.c/~d-e_f/ "
       "\r\n",
       "mirror.office.example", "/a/b.c/~d-e_f"},
      {"[mirror]\nurl = https://10.77.0.5", "10.77.0.5", ""},
      {"[mirror]\nurl = https://mirror/", "mirror", ""},
      {"# Zürich office\n[mirror]\nurl = https://m.example\n", "m.example", ""},
  };
  for (const GoodCase& c : cases) {
    // ParseAdminSettings checks content only; the file checks belong to ReadAdminSettings below.
    const AdminSettingsRead read = ParseAdminSettings(QByteArray(c.content));
    ASSERT_EQ(read.status, AdminSettingsRead::Status::Read) << c.content << " -> " << read.problem.toStdString();
    EXPECT_EQ(read.settings.mirrorHost, QString::fromLatin1(c.host)) << c.content;
    EXPECT_EQ(read.settings.mirrorPrefix, QString::fromLatin1(c.prefix)) << c.content;
    // HasMirror must be true exactly when a host is expected.
    EXPECT_EQ(read.settings.HasMirror(), *c.host != '\0');
  }
}

// problem is matched as a substring of the reader's message, so only its key part is pinned.
struct BadCase {
  QByteArray content;
  const char* problem;  // a part of the problem text
};

TEST(AdminSettings, RefusesAnythingElseNamingTheLine) {
  const QByteArray good = "[mirror]\nurl = https://m.example\n";
  // Errors within a line name that line. The limits on line count and file size apply to the whole
  // file, so those messages name none. Each size case goes one past its constant; the expected
  // texts spell out 1024 and 65536, so the constants and the messages must stay in step.
  const BadCase cases[] = {
      {"url = https://m.example\n", "line 1: key url outside a section"},
      {"[mirror]\n[proxy]\n", "line 2: unknown section [proxy]"},
      {"[mirror\n", "line 1: a section line must end with ]"},
      {"[mirror]\nhost = m.example\n", "line 2: unknown key host in [mirror]"},
      {"[mirror]\njust text\n", "line 2: neither a section"},
      {good + "url = https://n.example\n", "line 3: url given twice"},
      {"[mirror]\nurl = http://m.example\n", "line 2: the mirror's url must start with https://"},
      {"[mirror]\nurl =\n", "must start with https://"},
      {"[mirror]\nurl = https://m.example:8443/\n", "port 443 only"},
      {"[mirror]\nurl = https://m.example:/\n", "port 443 only"},
      {"[mirror]\nurl = https://admin@m.example/\n", "no user information"},
      {"[mirror]\nurl = https://m.example/?x=1\n", "no query or fragment"},
      {"[mirror]\nurl = https://m.example/#top\n", "no query or fragment"},
      {"[mirror]\nurl = https://m.example/a/../b\n", "segment"},
      {"[mirror]\nurl = https://m.example/./b\n", "segment"},
      {"[mirror]\nurl = https://m.example/a//b\n", "segment"},
      {"[mirror]\nurl = https://m.example/a%2Fb\n", "segment"},
      {"[mirror]\nurl = https://m.example/a b\n", "segment"},
      {"[mirror]\nurl = https://\n", "not a host name"},
      {"[mirror]\nurl = https://1.2.3/\n", "not a host name"},
      {"[mirror]\nurl = https://m_x.example/\n", "not a host name"},
      {"[mirror]\nurl = https://[::1]/\n", "not a host name"},
      {"[mirror]\nurl = https://m.example./\n", "not a host name"},
      {"[mirror]\nurl = https://m.example\x01/\n", "line 2: control characters"},
      {QByteArray("[mirror]\nurl = https://m.example") + '\0' + "/\n", "line 2: control characters"},
      {"[mirror]\n# \x7f\n", "line 2: control characters"},
      {"# \xff\xfe\n", "line 1: not UTF-8"},
      {"[mirror]\n#" + QByteArray(kMaxAdminSettingsLine, 'x') + "\n", "line 2: longer than 1024 bytes"},
      {QByteArray("#\n").repeated(kMaxAdminSettingsLines + 1), "more than 256 lines"},
      {QByteArray(kMaxAdminSettingsBytes + 1, '#'), "larger than 65536 bytes"},
  };
  for (const BadCase& c : cases) {
    const AdminSettingsRead read = ParseAdminSettings(c.content);
    EXPECT_EQ(read.status, AdminSettingsRead::Status::Refused) << c.content.left(80).toStdString();
    EXPECT_TRUE(read.problem.contains(QString::fromUtf8(c.problem)))
        << c.content.left(80).toStdString() << " -> " << read.problem.toStdString();
    // Holds even where a valid url came before the refused line, as in the duplicate case.
    EXPECT_FALSE(read.settings.HasMirror()) << "a refused file names no mirror";
  }
}

// The file checks need files owned by root and by another user.
class AdminSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Giving a file another owner with chown needs root, so other users skip the whole fixture.
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to make files of other owners";
    }
    ASSERT_TRUE(m_temp.isValid());
  }

  // A settings file at name with mode and owner.
  QString Make(const char* name, const QByteArray& content, mode_t mode, uid_t owner = 0) const {
    const QString path = m_temp.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    EXPECT_EQ(::chmod(path.toLocal8Bit().constData(), mode), 0);
    EXPECT_EQ(::chown(path.toLocal8Bit().constData(), owner, 0), 0);
    return path;
  }

  QTemporaryDir m_temp;
};

TEST_F(AdminSettingsFile, OnlyAPlainRootFileNooneElseCanWriteIsRead) {
  const QByteArray content = "[mirror]\nurl = https://m.example/d\n";
  // Mode 0644 (and 0600 below) leaves write access to the owner only, so both files are read.
  const QString good = Make("good.ini", content, 0644);
  AdminSettingsRead read = ReadAdminSettings(good);
  ASSERT_EQ(read.status, AdminSettingsRead::Status::Read) << read.problem.toStdString();
  EXPECT_EQ(read.settings.mirrorHost, QStringLiteral("m.example"));
  EXPECT_EQ(ReadAdminSettings(Make("private.ini", content, 0600)).status, AdminSettingsRead::Status::Read);

  // Absent: the program behaves as without settings.
  read = ReadAdminSettings(m_temp.filePath(QStringLiteral("missing.ini")));
  EXPECT_EQ(read.status, AdminSettingsRead::Status::Absent);
  EXPECT_FALSE(read.settings.HasMirror());

  const QString link = m_temp.filePath(QStringLiteral("link.ini"));
  // The link points at a file that is read when opened directly, so only the link itself is
  // refused.
  ASSERT_EQ(::symlink(good.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  const QString folder = m_temp.filePath(QStringLiteral("folder.ini"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString fifo = m_temp.filePath(QStringLiteral("fifo.ini"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0644), 0);
  // Each entry fails one check: symlink, not a regular file, owner uid 65534, group- or
  // other-writable mode, size over the limit, or a content error reported with its line.
  const struct {
    QString path;
    const char* problem;
  } refused[] = {
      {link, "is a symbolic link"},
      {folder, "is not a regular file"},
      {fifo, "is not a regular file"},
      {Make("user.ini", content, 0644, 65534), "is not owned by root"},
      {Make("group.ini", content, 0664), "is writable by group or others"},
      {Make("other.ini", content, 0646), "is writable by group or others"},
      {Make("large.ini", QByteArray(kMaxAdminSettingsBytes + 1, '#'), 0644), "larger than 65536 bytes"},
      {Make("bad.ini", "[mirror]\nurl = http://m.example\n", 0644), "line 2"},
  };
  for (const auto& c : refused) {
    read = ReadAdminSettings(c.path);
    EXPECT_EQ(read.status, AdminSettingsRead::Status::Refused) << c.path.toStdString();
    EXPECT_TRUE(read.problem.contains(QLatin1String(c.problem)))
        << c.path.toStdString() << " -> " << read.problem.toStdString();
    EXPECT_FALSE(read.settings.HasMirror());
  }
  // The message is the settings file's path followed by the problem, separated by a colon.
  EXPECT_EQ(
      AdminSettingsMessage(QStringLiteral("/etc/ridorirozoraz/settings.ini"), QStringLiteral("is a symbolic link")),
      QStringLiteral("the settings file /etc/ridorirozoraz/settings.ini: is a symbolic link"));
}

}  // namespace
}  // namespace ridor
