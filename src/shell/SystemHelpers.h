#pragma once

#include "shell/Format.h"

#include <QString>

namespace ridor {

// Small routines every subsystem uses. Each is free of state of its own and
// callable from the user-interface thread and from workers alike.

// The program's working folder "RidorirOzoraz" below the user's private
// temporary folder (platform/PrivateFolder.h), created 0700 when nothing of
// that name exists. It holds the catalogue files, the downloaded packages and
// their unpacked folders and the downloaded new executable. Returns the full
// path without a trailing separator; a plain file of that name counts as
// existing and its path is returned. Empty when there is no private base, or
// when the folder cannot be created, or when an existing one is not private to
// the user (another owner, writable by group or others, a symbolic link).
QString GetUpdateTempFolder();

// True on operating systems of version 6.0 or later (always on Linux).
bool IsWinVistaOrLater();

// True when a 32-bit build runs on a 64-bit system.
bool IsWow64();

// Lets the program's own executable receive the inbound traffic of its device
// discovery through the active firewall. Logs prefix + "Add allowed program to
// firewall" and prefix + "strRegFirewallCmdParam = %s" with the commands, then
// runs them one after the other and waits for each; their outcome is not
// examined. prefix is the caller's class prefix such as "CRidorirOzorazApp - ".
// The rules are runtime ones that admit only the discovery's replies
// (platform/Firewall.h).
void AddFirewallRules(const char* prefix);

// Takes away what AddFirewallRules added, when this process added anything:
// logs prefix + "Remove allowed program from firewall" and prefix +
// "strRegFirewallCmdParam = %s" with the commands, then runs them. Called as
// the program ends.
void RemoveFirewallRules(const char* prefix);

// The error report of a failed platform call: formats errorFormat (with one
// "%d") with code, logs prefix + the text, and shows the text in an error box
// brought to the front and kept on top, modal to the calling thread (which may
// be a worker). code is the platform layer's error number: libcurl's code for
// transfers, errno for file and system calls.
void ReportError(const char* prefix, FormatString<int> errorFormat, int code);
// The same report for a fault without an error number: text as it stands.
void ReportError(const char* prefix, FormatString<> text);

}  // namespace ridor
