#include "install/InstallFixture.h"

#include "install/InstallThreadProc.h"
#include "sign-file/FileSigner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

#include <thread>

namespace ridor::test {

namespace {

bool WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A recording script. The shell stops at "exit", so a signature block
// appended after it is never read.
QByteArray RecordingScript(const QString& tag, const QString& record, const QString& gate, int exitStatus) {
  QByteArray script = "#!/bin/sh\n";
  if (!gate.isEmpty()) {
    script += "printf '%s\\n' '" + tag.toUtf8() + "|start' >> '" + record.toUtf8() + "'\n";
    script += "while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.02; done\n";
  }
  script += "line='" + tag.toUtf8() + "'\n";
  script += "for a in \"$@\"; do line=\"$line|$a\"; done\n";
  script += "printf '%s\\n' \"$line\" >> '" + record.toUtf8() + "'\n";
  script += "exit " + QByteArray::number(exitStatus) + "\n";
  return script;
}

}  // namespace

InstallFixture::InstallFixture() {
  if (!m_dir.isValid()) {
    return;
  }
  QDir root(m_dir.path());
  for (const char* folder : {"work", "programfiles", "downloads", "files", "bin"}) {
    if (!root.mkdir(QString::fromLatin1(folder))) {
      return;
    }
  }
  ::chmod(QFile::encodeName(WorkingFolder()).constData(), 0700);
  m_pki = std::make_unique<TestPki>(m_dir.filePath("pki"));
  if (!m_pki->Ok()) {
    return;
  }
  m_publisher = m_pki->Leaf(QStringLiteral("publisher"));
  if (m_publisher.certFile.isEmpty()) {
    return;
  }
  // The running program's stand-in names the publisher whose installers run.
  QString error;
  if (!WriteFile(PublisherProgram(), "the running program\n") || !SignFile(PublisherProgram(), m_publisher, &error)) {
    return;
  }
  // The msiexec stand-in is the machine's program, not part of a package:
  // it is not signed.
  if (!WriteFile(MsiexecPath(), RecordingScript(QStringLiteral("msiexec"), m_dir.filePath("record.txt"), {}, 0)) ||
      ::chmod(QFile::encodeName(MsiexecPath()).constData(), 0755) != 0) {
    return;
  }
  m_ok = true;
}

InstallFixture::~InstallFixture() = default;

QString InstallFixture::NewPath(const QString& stem) {
  return m_dir.filePath(QStringLiteral("files/%1-%2").arg(++m_counter).arg(stem));
}

QString InstallFixture::WorkingFolder() const { return m_dir.filePath("work"); }
QString InstallFixture::ProgramFilesFolder() const { return m_dir.filePath("programfiles"); }
QString InstallFixture::MsiexecPath() const { return m_dir.filePath("bin/msiexec"); }
QString InstallFixture::PublisherProgram() const { return m_dir.filePath("program"); }

QString InstallFixture::Installer(const QString& tag, Signing signing, const QString& gate, int exitStatus) {
  const QString path = NewPath(QStringLiteral("installer"));
  if (!WriteFile(path, RecordingScript(tag, m_dir.filePath("record.txt"), gate, exitStatus))) {
    return {};
  }
  SigningKey key = m_publisher;
  if (signing == Signing::UnknownCa || signing == Signing::NoCodeSigningUsage || signing == Signing::Expired ||
      signing == Signing::OtherPublisher) {
    TestPki::LeafOptions options;
    if (signing == Signing::OtherPublisher) {
      options.commonName = QStringLiteral("Another Publisher");
      options.organization = QStringLiteral("Another Vendor");
    } else if (signing == Signing::UnknownCa) {
      options.issuer = TestPki::Issuer::UnknownRoot;
    } else if (signing == Signing::NoCodeSigningUsage) {
      options.usage = TestPki::Usage::None;
    } else {
      options.validFromDays = -30;
      options.validToDays = -1;
    }
    key = m_pki->Leaf(QStringLiteral("leaf%1").arg(m_counter), options);
  }
  QString error;
  if (signing != Signing::Unsigned && !SignFile(path, key, &error)) {
    return {};
  }
  if (signing == Signing::Altered) {
    // One byte of the script changes after signing: still a working script.
    QByteArray bytes = ReadFile(path);
    const qsizetype at = bytes.indexOf("line='");
    bytes[at + 6] = bytes[at + 6] == 'x' ? 'y' : 'x';
    if (!WriteFile(path, bytes)) {
      return {};
    }
  }
  return path;
}

QString InstallFixture::SignedData(const QString& tag) {
  const QString path = NewPath(QStringLiteral("data"));
  QString error;
  if (!WriteFile(path, "package data " + tag.toUtf8() + "\n") || !SignFile(path, m_publisher, &error)) {
    return {};
  }
  return path;
}

QString InstallFixture::PlainFile(const QByteArray& content) {
  const QString path = NewPath(QStringLiteral("plain"));
  return WriteFile(path, content) ? path : QString();
}

QString InstallFixture::Package(const QString& fileName, const QStringList& entries) {
  const QString out = m_dir.filePath(QStringLiteral("downloads/") + fileName);
  QProcess python;
  python.start(QStringLiteral("python3"),
               QStringList{QStringLiteral(RIDOR_TEST_DATA_DIR "/install/make_package.py"), out} + entries);
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    return {};
  }
  return out;
}

QStringList InstallFixture::Records() const {
  const QString text = QString::fromUtf8(ReadFile(m_dir.filePath("record.txt")));
  return text.split(u'\n', Qt::SkipEmptyParts);
}

bool InstallFixture::WaitForRecord(const QString& line, std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Records().contains(line)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

InstallEnvironment InstallFixture::Environment(bool wow64) {
  InstallEnvironment env;
  env.trust = m_pki->Trust();
  env.publisherExecutable = PublisherProgram();
  env.programFilesFolder = ProgramFilesFolder();
  env.workingFolder = WorkingFolder();
  env.isWow64 = [wow64] { return wow64; };
  env.isWinVistaOrLater = [] { return true; };
  const QString msiexec = MsiexecPath();
  env.findMsiexec = [msiexec] { return msiexec; };
  // Polls and the animation run 25 times faster; the pause before the final
  // "Installed" stays, as it keeps the last animation frame from covering it.
  env.sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d == std::chrono::milliseconds(250) ? d : d / 25);
  };
  return env;
}

ItemInfo InstallFixture::Item(const QString& displayName, RecordingDialog& dialog, int row, const DeviceInfo& device) {
  ItemInfo item;
  item.RowIndex = static_cast<std::uint8_t>(row);
  item.DisplayName = displayName;
  item.Owner = &dialog;
  item.StatusLabel = dialog.Control(RowLabelId(row));
  item.DeviceCopy = device;
  return item;
}

void StopAnimation(UpdateRun& run) {
  run.runningTextStop.store(1);
  if (run.runningTextThread) {
    run.runningTextThread->Join();
    run.runningTextThread.reset();
  }
}

void RunInstallWorker(UpdateRun& run, InstallEnvironment& env) {
  run.report.Reset(run.selection.size());
  run.runSwitch.store(1);
  run.downloadFinished.store(1);
  // On a thread of its own, as the dialog starts it.
  const std::shared_ptr<WorkerThread> worker = WorkerThread::Start([&run, &env] { InstallThreadProc(run, env); });
  worker->Join();
  StopAnimation(run);
}

}  // namespace ridor::test
