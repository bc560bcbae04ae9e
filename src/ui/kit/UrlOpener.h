#pragma once

#include "platform/Process.h"

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

namespace ridor {

// Opens a web page in the user's default browser, without looking at the
// outcome. Called on the GUI thread.
//
// The program runs with administrator rights on behalf of a desktop user.
// Started through pkexec or sudo, the process is root and the user is named by
// PKEXEC_UID or SUDO_UID: the page is then opened by that user's own browser,
// started as that user (BrowserCommandForDesktopUser), never as root.
// Otherwise QDesktopServices opens it.
void OpenUrlInBrowser(const QString& url);

// Replaces the browser for the whole process (tests record the URL instead);
// an empty function restores the default browser.
void SetUrlOpener(std::function<void(const QString&)> opener);

// The desktop user a root process acts for, from PKEXEC_UID or else SUDO_UID;
// nothing when the process is not root (effectiveUid != 0), when neither is
// set or a number, or when it names root itself.
std::optional<unsigned> DesktopUserOf(unsigned effectiveUid, const QProcessEnvironment& environment);

// The command that opens url in that user's browser as that user:
//   runuser -u <name> -- env DISPLAY=.. [WAYLAND_DISPLAY=..]
//     XDG_RUNTIME_DIR=/run/user/<uid>
//     DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/<uid>/bus xdg-open <url>
// DISPLAY and WAYLAND_DISPLAY are passed on when this process has them
// (DISPLAY ":0" otherwise). Nothing when the user has no name; the page is
// then not opened at all rather than as root.
std::optional<ProcessCommand> BrowserCommandForDesktopUser(const QString& url, unsigned uid,
                                                           const QProcessEnvironment& environment,
                                                           const std::function<QString(unsigned)>& userName);

}  // namespace ridor
