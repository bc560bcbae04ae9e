#pragma once

// Builds what the install worker tests feed it: package archives holding
// shell-script installers that are signed by a test publisher (or spoiled on
// purpose) and append how they were called to one record file, an msiexec
// stand-in that records the same way, and a run set up like the main dialog
// sets it up.

#include "catalogue/ItemInfo.h"
#include "install/InstallEnvironment.h"
#include "support/RecordingDialog.h"
#include "support/TestPki.h"
#include "update/UpdateRun.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace ridor::test {

// How an installer file comes out of the fixture.
// OtherPublisher: a valid code-signing certificate from the trusted CA, but
// not the running program's publisher.
enum class Signing { Valid, Unsigned, Altered, UnknownCa, NoCodeSigningUsage, Expired, OtherPublisher };

class InstallFixture {
 public:
  InstallFixture();
  ~InstallFixture();
  InstallFixture(const InstallFixture&) = delete;
  InstallFixture& operator=(const InstallFixture&) = delete;

  [[nodiscard]] bool Ok() const { return m_ok; }

  // A shell installer: appends "tag|arg1|arg2..." to the record file and
  // ends with exitStatus. With a gate, it first records "tag|start" and
  // waits until the gate file exists. Returns the path of the file to put
  // into a package.
  QString Installer(const QString& tag, Signing signing = Signing::Valid, const QString& gate = QString(),
                    int exitStatus = 0);
  // A signed file that is not a program (an .msi package, say).
  QString SignedData(const QString& tag);
  // A plain file with the given content.
  QString PlainFile(const QByteArray& content);

  // Writes a package archive named fileName into the downloads folder; each
  // entry is "NAME=SOURCE", "NAME=" (empty file) or "NAME/" (folder).
  QString Package(const QString& fileName, const QStringList& entries);

  // What the installers recorded, one line per call, in order.
  [[nodiscard]] QStringList Records() const;
  // Waits until a record equal to line exists; false on timeout.
  bool WaitForRecord(const QString& line, std::chrono::seconds timeout = std::chrono::seconds(60)) const;

  // The environment a test run uses: the test trust, a stand-in of the
  // running program signed by the fixture's publisher, private working and
  // program-files folders, the msiexec stand-in and shortened waits.
  InstallEnvironment Environment(bool wow64 = false);

  [[nodiscard]] QString WorkingFolder() const;
  [[nodiscard]] QString ProgramFilesFolder() const;
  [[nodiscard]] QString Root() const { return m_dir.path(); }
  [[nodiscard]] QString MsiexecPath() const;
  // The stand-in of the running program whose signer is the publisher.
  [[nodiscard]] QString PublisherProgram() const;

  // The selection item of row, owned by dialog, with the given device.
  static ItemInfo Item(const QString& displayName, RecordingDialog& dialog, int row, const DeviceInfo& device = {});
  // Status label of a row in the recording dialog.
  static int RowLabelId(int row) { return 1100 + row; }

 private:
  QString NewPath(const QString& stem);

  QTemporaryDir m_dir;
  std::unique_ptr<TestPki> m_pki;
  SigningKey m_publisher;
  bool m_ok = false;
  int m_counter = 0;
};

// Makes the run's report (one Pending entry per selected item, as the
// runner does at the start of a run), marks the downloads finished and runs
// the install worker on a thread of its own; then stops and joins the
// status animation, as the dialog's done handler does.
void RunInstallWorker(UpdateRun& run, InstallEnvironment& env);
void StopAnimation(UpdateRun& run);

}  // namespace ridor::test
