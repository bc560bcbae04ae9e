/*
 * Runs a cupsd of the test's own and talks to it over IPP. WriteFiles builds a temporary tree: the
 * two configuration files, a spool owned by root and group lp, and program and data folders that
 * link into the system's CUPS folders but hold a test PPD in place of the system's drivers. It
 * also picks a loopback port. Launch spawns /usr/sbin/cupsd in the foreground on that tree and
 * polls until it answers. Start does both; Restart only relaunches on the same tree and port.
 * Queue, AddQueue, DeleteQueue and PrintRaw each open a fresh unencrypted connection, send one
 * request and close it.
 */
#include "support/cups/PrivateCupsd.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// posix_spawn is given this, so cupsd inherits the test process's environment.
extern char** environ;

namespace ridor::test {

namespace {

// A minimal PostScript printer description; its NickName is the driver's
// make-and-model.
constexpr char kPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "DURTEST.PPD"
*Manufacturer: "Durorir"
*Product: "(Durorir Test)"
*ModelName: "Durorir Test"
*ShortNickName: "Durorir Test"
*NickName: "Durorir Test Printer Driver"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

// Truncates any existing file; true only when it opened and every byte was written.
bool WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A folder whose entries link to those of source, except the ones named in
// skip: cupsd's data and program folders with our own drivers in place of the
// machine's (whose driver programs could look for printers on the network).
bool LinkFolder(const QString& source, const QString& target, const QStringList& skip) {
  // mkpath also succeeds on a target that already exists, and it makes any missing parents.
  if (!QDir().mkpath(target)) {
    return false;
  }
  for (const QString& entry : QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    // Each link points at the source entry's full path. The first failure returns false and leaves
    // the links made so far in place.
    if (!skip.contains(entry) && !QFile::link(source + '/' + entry, target + '/' + entry)) {
      return false;
    }
  }
  // Each skipped name becomes an empty real folder, so cupsd finds the folder but none of the
  // machine's content; WriteFiles then puts the test PPD into data/model.
  for (const QString& entry : skip) {
    if (!QDir().mkpath(target + '/' + entry)) {
      return false;
    }
  }
  return true;
}

http_t* ConnectTo(int port) {
  // Blocking, with a 5000 ms timeout and never encrypted; returns nullptr when no connection is
  // made, which every caller checks.
  return httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
}

void AddUri(ipp_t* request, const QString& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   queue.toUtf8().constData());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
}

// Sends an administrative request (which it frees) to the cupsd on port;
// true when cupsd did what it asks.
bool Administer(int port, ipp_t* request) {
  // The request is freed on both paths: here when there is no connection, otherwise by
  // cupsDoRequest.
  http_t* http = ConnectTo(port);
  if (http == nullptr) {
    ippDelete(request);
    return false;
  }
  ipp_t* response = cupsDoRequest(http, request, "/admin/");
  // Any status up to successful-ok-conflicting counts as done, so an ignored or substituted
  // attribute still passes.
  const bool ok = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(response);
  httpClose(http);
  return ok;
}

}  // namespace

// Binding port 0 lets the kernel choose a port, and getsockname reads it back. The socket is
// closed so that cupsd can bind the port. Any failed step gives 0, which WriteFiles treats as
// failure.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) {
    ::close(fd);
  }
  return port;
}

PrivateCupsd::PrivateCupsd() = default;

PrivateCupsd::~PrivateCupsd() { Stop(); }

bool PrivateCupsd::WriteFiles(QString* error) {
  // Each call makes a fresh temporary folder; assigning it drops any earlier one.
  m_dir = std::make_unique<QTemporaryDir>();
  if (!m_dir->isValid()) {
    *error = QStringLiteral("no temporary folder");
    return false;
  }
  const QString d = m_dir->path();
  // cupsd's helpers run as user lp and must reach the configuration and data.
  ::chmod(QFile::encodeName(d).constData(), 0755);
  // These sit under d because cups-files.conf points every folder cupsd writes into here.
  for (const char* sub : {"root", "spool/tmp", "cache", "state", "log"}) {
    QDir().mkpath(d + '/' + sub);
  }
  const group* lp = ::getgrnam("lp");
  if (lp == nullptr) {
    *error = QStringLiteral("no group lp");
    return false;
  }
  const QByteArray spool = QFile::encodeName(d + "/spool");
  const QByteArray spoolTmp = QFile::encodeName(d + "/spool/tmp");
  // chown to uid 0 only works when the test runs as root. The spool is root:lp with mode 0710, and
  // spool/tmp is root:lp with mode 01770: group-writable, with the sticky bit set.
  if (::chown(spool.constData(), 0, lp->gr_gid) != 0 || ::chmod(spool.constData(), 0710) != 0 ||
      ::chown(spoolTmp.constData(), 0, lp->gr_gid) != 0 || ::chmod(spoolTmp.constData(), 01770) != 0) {
    *error = QStringLiteral("cannot prepare the spool folder (tests with cupsd run as root)");
    return false;
  }
  // Only the driver and model folders are replaced. The PPD is written under kPpdName, the name
  // AddQueue asks for.
  if (!LinkFolder("/usr/lib/cups", d + "/bin", {"driver"}) || !LinkFolder("/usr/share/cups", d + "/data", {"model"}) ||
      !WriteText(d + "/data/model/" + kPpdName, kPpd)) {
    *error = QStringLiteral("cannot build the data and program folders");
    return false;
  }
  // Chosen before the configuration because the Listen line needs it. It is kept across Restart,
  // so later connections still find cupsd.
  m_port = FreeLoopbackPort();
  // Sets every path cupsd uses to one under d. Helpers run as lp, and FileDevice No keeps file:
  // device URIs out.
  const QByteArray files = QStringLiteral(
                               "ServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                               "StateDir %1/state\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                               "PageLog %1/log/page_log\nServerBin %1/bin\nDataDir %1/data\nUser lp\nGroup lp\n"
                               "SystemGroup root lpadmin\nFileDevice No\n")
                               .arg(d)
                               .toUtf8();
  const QByteArray conf = QStringLiteral(
                              "LogLevel debug\nListen 127.0.0.1:%1\nListen %2/cups.sock\nBrowsing No\n"
                              "WebInterface No\nDefaultAuthType None\nJobRetryLimit 0\n"
                              "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                              "<Location /admin>\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                              .arg(m_port)
                              .arg(d)
                              .toUtf8();
  // A zero port is only checked here, after the texts were built with it.
  if (m_port == 0 || !WriteText(d + "/cups-files.conf", files) || !WriteText(d + "/cupsd.conf", conf)) {
    *error = QStringLiteral("cannot write the configuration");
    return false;
  }
  return true;
}

// Launch runs only if WriteFiles succeeded.
bool PrivateCupsd::Start(QString* error) { return WriteFiles(error) && Launch(error); }

// Reuses m_dir and m_port, so the state cupsd wrote when it stopped is what it reads at the next
// start.
bool PrivateCupsd::Restart(QString* error) {
  Stop();
  return Launch(error);
}

bool PrivateCupsd::Launch(QString* error) {
  const QByteArray conf = QFile::encodeName(m_dir->path() + "/cupsd.conf");
  const QByteArray files = QFile::encodeName(m_dir->path() + "/cups-files.conf");
  // -f keeps cupsd in the foreground, so the spawned PID is cupsd itself and waitpid can see it
  // end. -c and -s name the two files WriteFiles wrote.
  const char* argv[] = {"cupsd", "-f", "-c", conf.constData(), "-s", files.constData(), nullptr};
  if (::posix_spawn(&m_pid, "/usr/sbin/cupsd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    m_pid = -1;
    *error = QStringLiteral("cannot start /usr/sbin/cupsd");
    return false;
  }
  // Ready when a request is answered; a loaded machine may take a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Every 100 ms, for up to 60 s: first checks whether cupsd has already exited, then tries one
  // CUPS-Get-Default. Any response, even an error status, counts as ready.
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      *error = QStringLiteral("cupsd ended at start: ") + ErrorLog().right(2000);
      return false;
    }
    if (http_t* http = ConnectTo(m_port)) {
      ipp_t* response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
      const bool answered = response != nullptr;
      ippDelete(response);
      httpClose(http);
      if (answered) {
        return true;
      }
    }
    QThread::msleep(100);
  }
  *error = QStringLiteral("cupsd does not answer: ") + ErrorLog().right(2000);
  // On timeout, cupsd may still be running, so it is stopped here.
  Stop();
  return false;
}

void PrivateCupsd::Stop() {
  // Nothing is running after a failed spawn or an earlier Stop (m_pid is -1).
  if (m_pid <= 0) {
    return;
  }
  ::kill(m_pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  // SIGTERM lets cupsd write its state. The loop polls every 50 ms for 30 s, then sends SIGKILL
  // and waits without WNOHANG so the process is reaped. A waitpid error also ends the loop.
  while (::waitpid(m_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      break;
    }
    QThread::msleep(50);
  }
  m_pid = -1;
}

QString PrivateCupsd::ErrorLog() const {
  // Empty before WriteFiles has made the folder, or when the log can't be opened.
  if (!m_dir) {
    return {};
  }
  QFile file(m_dir->path() + "/log/error_log");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

PrivateCupsd::QueueState PrivateCupsd::Queue(const QString& name) const {
  QueueState state;
  http_t* http = ConnectTo(m_port);
  // With no connection, or a failure status such as an unknown queue, the state stays exists=false
  // with empty texts.
  if (http == nullptr) {
    return state;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  AddUri(request, name);
  static const char* const kAttributes[] = {"device-uri", "printer-info", "printer-make-and-model"};
  // The count 3 must match the size of kAttributes.
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAttributes);
  ipp_t* response = cupsDoRequest(http, request, "/");
  if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
    state.exists = true;
    // Takes the first value of the attribute, or an empty string when cupsd did not return it.
    const auto text = [response](const char* attribute) {
      ipp_attribute_t* attr = ippFindAttribute(response, attribute, IPP_TAG_ZERO);
      return attr != nullptr ? QString::fromUtf8(ippGetString(attr, 0, nullptr)) : QString();
    };
    state.deviceUri = text("device-uri");
    state.info = text("printer-info");
    state.makeAndModel = text("printer-make-and-model");
  }
  ippDelete(response);
  httpClose(http);
  return state;
}

// CUPS-Add-Modify-Printer both creates and changes a queue. ppd-name picks the test PPD, so the
// queue's make-and-model is that PPD's NickName.
bool PrivateCupsd::AddQueue(const QString& name, const QString& deviceUri, const QString& info) const {
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  AddUri(request, name);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "ppd-name", nullptr, kPpdName);
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.toUtf8().constData());
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, info.toUtf8().constData());
  // Accepting jobs and idle, so a job can be printed at once.
  ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  return Administer(m_port, request);
}

bool PrivateCupsd::DeleteQueue(const QString& name) const {
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
  AddUri(request, name);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return Administer(m_port, request);
}

int PrivateCupsd::PrintRaw(const QString& queue, const QByteArray& data) const {
  // cupsDoFileRequest sends a file, so data goes to job.bin first, overwriting any earlier job. A
  // failed write gives 0.
  const QString file = m_dir->path() + "/job.bin";
  if (!WriteText(file, data)) {
    return 0;
  }
  http_t* http = ConnectTo(m_port);
  if (http == nullptr) {
    return 0;
  }
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  AddUri(request, queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "raw job");
  // The raw format asks cupsd to pass the bytes on without filters.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
  const QByteArray resource = "/printers/" + queue.toUtf8();
  ipp_t* response = cupsDoFileRequest(http, request, resource.constData(), QFile::encodeName(file).constData());
  int job = 0;
  if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
    ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    // A success that carries no job-id also gives 0.
    job = id != nullptr ? ippGetInteger(id, 0) : 0;
  } else {
    qWarning("print failed: %s", cupsLastErrorString());
  }
  ippDelete(response);
  httpClose(http);
  return job;
}

}  // namespace ridor::test
