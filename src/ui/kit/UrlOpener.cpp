/*
 * Opens a web page through a process-wide override when one is set. Otherwise, when the process is
 * root acting for a desktop user named by PKEXEC_UID or SUDO_UID, it builds a runuser command that
 * starts xdg-open as that user, with that user's display, runtime folder and session bus. In every
 * other case QDesktopServices opens it. DesktopUserOf and BrowserCommandForDesktopUser work only
 * from the uid, environment and name lookup they are given, so OpenUrlInBrowser alone supplies
 * geteuid, the system environment and getpwuid.
 */
#include "ui/kit/UrlOpener.h"

#include "platform/SystemTool.h"
#include "shell/Log.h"

#include <QDesktopServices>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

#include <utility>

namespace ridor {

namespace {

// A function-local static, set by SetUrlOpener; an empty function means no override.
std::function<void(const QString&)>& Opener() {
  static std::function<void(const QString&)> opener;
  return opener;
}

// When SystemToolPath finds nothing, the bare name is passed on for the program that runs it to
// resolve.
QString ToolPath(const QString& name) {
  const QString found = SystemToolPath(name);
  return found.isEmpty() ? name : found;
}

// An unknown uid, or an entry without a name, gives an empty string, which
// BrowserCommandForDesktopUser treats as no user.
QString PasswdName(unsigned uid) {
  const passwd* entry = ::getpwuid(static_cast<uid_t>(uid));
  return entry != nullptr && entry->pw_name != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

}  // namespace

std::optional<unsigned> DesktopUserOf(unsigned effectiveUid, const QProcessEnvironment& environment) {
  if (effectiveUid != 0) {
    return std::nullopt;
  }
  // PKEXEC_UID is tried first, so it wins when both are set. A value that is empty, not a number
  // or 0 falls through to SUDO_UID; for example, PKEXEC_UID unset and SUDO_UID=1000 gives 1000.
  for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
    const QString value = environment.value(QString::fromLatin1(name));
    bool ok = false;
    const unsigned uid = value.toUInt(&ok);
    if (ok && uid != 0) {
      return uid;
    }
  }
  return std::nullopt;
}

std::optional<ProcessCommand> BrowserCommandForDesktopUser(const QString& url, unsigned uid,
                                                           const QProcessEnvironment& environment,
                                                           const std::function<QString(unsigned)>& userName) {
  const QString name = userName(uid);
  // runuser is started as root: only the system's own, never one found
  // through PATH; without it the page stays shut.
  const QString runuser = SystemToolPath(QStringLiteral("runuser"));
  if (name.isEmpty() || runuser.isEmpty()) {
    return std::nullopt;
  }
  // For uid 1000 this is /run/user/1000, and the bus address becomes unix:path=/run/user/1000/bus.
  const QString runtime = QStringLiteral("/run/user/%1").arg(uid);
  ProcessCommand command;
  command.program = runuser;
  // "--" ends runuser's options, so every following word is the command to run as that user.
  command.arguments << QStringLiteral("-u") << name << QStringLiteral("--") << ToolPath(QStringLiteral("env"));
  const QString display = environment.value(QStringLiteral("DISPLAY"));
  // DISPLAY is always set, with ":0" when this process has none; WAYLAND_DISPLAY is added only
  // when present.
  command.arguments << QStringLiteral("DISPLAY=") + (display.isEmpty() ? QStringLiteral(":0") : display);
  const QString wayland = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
  if (!wayland.isEmpty()) {
    command.arguments << QStringLiteral("WAYLAND_DISPLAY=") + wayland;
  }
  command.arguments << QStringLiteral("XDG_RUNTIME_DIR=") + runtime
                    << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=%1/bus").arg(runtime)
                    << ToolPath(QStringLiteral("xdg-open")) << url;
  return command;
}

void OpenUrlInBrowser(const QString& url) {
  // The override comes before the root check, so tests see the URL even when run as root.
  if (Opener()) {
    Opener()(url);
    return;
  }
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (const auto uid = DesktopUserOf(static_cast<unsigned>(::geteuid()), environment)) {
    // Never the browser as root: without the user's name the page stays shut.
    const auto command = BrowserCommandForDesktopUser(url, *uid, environment, PasswdName);
    if (!command) {
      // Nothing is started in this case, not even QDesktopServices, since that would run as root.
      LogF("OpenUrlInBrowser - no user name for uid %d, or no runuser", static_cast<int>(*uid));
    } else if (!StartProcess(command->program, command->arguments)) {
      LogF("OpenUrlInBrowser - cannot start %s", command->Text());
    }
    return;
  }
  QDesktopServices::openUrl(QUrl(url));
}

void SetUrlOpener(std::function<void(const QString&)> opener) { Opener() = std::move(opener); }

}  // namespace ridor
