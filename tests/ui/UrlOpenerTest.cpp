// Opening the vendor's page for the desktop user when the program runs as root.
#include "support/QtPrinters.h"
#include "ui/kit/UrlOpener.h"

#include <gtest/gtest.h>

#include <optional>

namespace ridor {
namespace {

// Starts from an empty QProcessEnvironment, so each case sees only the listed variables; a
// repeated name would overwrite the earlier value because insert replaces it.
QProcessEnvironment Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
  QProcessEnvironment environment;
  for (const auto& [name, value] : values) {
    environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
  }
  return environment;
}

TEST(DesktopUser, OnlyARootProcessActsForTheUserThatStartedIt) {
  struct Case {
    unsigned euid;
    QProcessEnvironment environment;
    std::optional<unsigned> user;
  };
  // PKEXEC_UID wins over SUDO_UID when both are set; an unreadable PKEXEC_UID ("x") falls back to
  // SUDO_UID 1001; a uid of 0 or no variable gives no user; a non-root euid 1000 gives none even
  // with PKEXEC_UID set.
  const Case cases[] = {
      {0, Environment({{"PKEXEC_UID", "1000"}}), 1000u},
      {0, Environment({{"SUDO_UID", "1001"}}), 1001u},
      {0, Environment({{"PKEXEC_UID", "1000"}, {"SUDO_UID", "1001"}}), 1000u},
      {0, Environment({{"PKEXEC_UID", "x"}, {"SUDO_UID", "1001"}}), 1001u},
      {0, Environment({{"SUDO_UID", "0"}}), std::nullopt},
      {0, Environment({}), std::nullopt},
      {1000, Environment({{"PKEXEC_UID", "1000"}}), std::nullopt},
  };
  // The streamed euid and joined environment tell which row of the table failed, since the loop
  // alone would not.
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopUserOf(c.euid, c.environment), c.user)
        << c.euid << " " << c.environment.toStringList().join(u' ').toStdString();
  }
}

TEST(DesktopUser, TheBrowserStartsAsThatUserInItsOwnSession) {
  // The query holds & and $(x), which a shell would change, so comparing the last argument to it
  // exactly shows no shell touched it.
  const QString url = QStringLiteral("https://www.durorir.example/support/downloads?a=1&b=$(x)");
  // Only uid 1000 resolves to a name; any other uid gets an empty QString, which the final check
  // relies on to get no command.
  const auto name = [](unsigned uid) { return uid == 1000 ? QStringLiteral("alice") : QString(); };
  const auto command =
      BrowserCommandForDesktopUser(url, 1000, Environment({{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}}), name);
  ASSERT_TRUE(command.has_value());
  // Started as root: the system's own runuser, never a name left to PATH.
  EXPECT_TRUE(command->program.startsWith(u'/') && command->program.endsWith(QStringLiteral("/runuser")))
      << command->program.toStdString();
  const QStringList& a = command->arguments;
  ASSERT_GE(a.size(), 4);
  // Expected shape: runuser -u alice -- <env> NAME=value... <xdg-open> <url>.
  EXPECT_EQ(a.mid(0, 3), (QStringList{QStringLiteral("-u"), QStringLiteral("alice"), QStringLiteral("--")}));
  EXPECT_TRUE(a[3].endsWith(QStringLiteral("env")));
  EXPECT_TRUE(a.contains(QStringLiteral("DISPLAY=:1")));
  EXPECT_TRUE(a.contains(QStringLiteral("WAYLAND_DISPLAY=wayland-0")));
  // The runtime folder and bus address are built from uid 1000 alone, since neither was in the
  // given environment.
  EXPECT_TRUE(a.contains(QStringLiteral("XDG_RUNTIME_DIR=/run/user/1000")));
  EXPECT_TRUE(a.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus")));
  EXPECT_TRUE(a[a.size() - 2].endsWith(QStringLiteral("xdg-open")));
  EXPECT_EQ(a.last(), url) << "the address travels as one argument, never through a shell";

  // With an empty environment, DISPLAY falls back to :0 and WAYLAND_DISPLAY is left out altogether
  // rather than passed empty.
  const auto noDisplay = BrowserCommandForDesktopUser(url, 1000, Environment({}), name);
  ASSERT_TRUE(noDisplay.has_value());
  EXPECT_TRUE(noDisplay->arguments.contains(QStringLiteral("DISPLAY=:0")));
  EXPECT_FALSE(noDisplay->arguments.join(' ').contains(QStringLiteral("WAYLAND_DISPLAY")));
  // uid 1234 gets an empty name from the lookup, so no command is built.
  EXPECT_FALSE(BrowserCommandForDesktopUser(url, 1234, Environment({}), name).has_value());
}

}  // namespace
}  // namespace ridor
