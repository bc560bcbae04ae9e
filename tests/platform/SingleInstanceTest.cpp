#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <atomic>

#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ridor {
namespace {

QString UniqueName() { return "RidorirOzoraz.exe-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST(SingleInstance, TheMarkerExistsExactlyWhileItsOwnerHoldsIt) {
  const QString name = UniqueName();
  {
    SingleInstanceMarker first;
    ASSERT_EQ(first.Create(name, [] { return true; }), SingleInstanceMarker::Result::Created);
    SingleInstanceMarker second;
    EXPECT_EQ(second.Create(name, {}), SingleInstanceMarker::Result::AlreadyRunning);
  }
  // Released: nothing of it is left in the marker folder.
  EXPECT_TRUE(
      QDir(SingleInstanceMarker::MarkerFolder()).entryList({name + "*"}, QDir::AllEntries | QDir::System).isEmpty());
  SingleInstanceMarker again;
  EXPECT_EQ(again.Create(name, {}), SingleInstanceMarker::Result::Created);
}

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItsWindow) {
  const QString name = UniqueName();
  std::atomic<int> asked{0};
  std::atomic<bool> hasWindow{false};
  SingleInstanceMarker first;
  ASSERT_EQ(first.Create(name,
                         [&] {
                           ++asked;
                           return hasWindow.load();
                         }),
            SingleInstanceMarker::Result::Created);
  EXPECT_FALSE(SingleInstanceMarker::RequestActivation(name));  // still starting: no window yet
  hasWindow = true;
  EXPECT_TRUE(SingleInstanceMarker::RequestActivation(name));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(SingleInstanceMarker::RequestActivation(UniqueName()));  // nobody there
}

// The marker of a process that ends abnormally disappears with it.
TEST(SingleInstance, AKilledOwnerLeavesNoMarker) {
  const QString name = UniqueName();
  const pid_t child = ::fork();
  if (child == 0) {
    SingleInstanceMarker marker;
    if (marker.Create(name, [] { return true; }) != SingleInstanceMarker::Result::Created) {
      ::_exit(1);
    }
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  // Wait until the child holds the marker (it answers), without ever taking
  // the name ourselves meanwhile.
  bool held = false;
  for (int i = 0; i < 1000 && !held; ++i) {
    held = SingleInstanceMarker::RequestActivation(name);
    if (!held) {
      ::usleep(10000);
    }
  }
  ASSERT_TRUE(held);
  SingleInstanceMarker probe;
  EXPECT_EQ(probe.Create(name, {}), SingleInstanceMarker::Result::AlreadyRunning);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  SingleInstanceMarker after;
  EXPECT_EQ(after.Create(name, {}), SingleInstanceMarker::Result::Created);
}

// A second login user's instance (raised through sudo: another session key)
// holds a marker of its own; the question about other sessions sees it, and
// only while it is held. A lock file left behind by an owner that ended is
// nobody's marker.
TEST(SingleInstance, AMarkerHeldInAnotherSessionIsSeenOnlyWhileHeld) {
  const QString name = UniqueName();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::setenv("SUDO_UID", "424242", 1);
    SingleInstanceMarker marker;
    const char held = marker.Create(name, {}) == SingleInstanceMarker::Result::Created ? 'Y' : 'N';
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &held, 1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::close(ready[1]);
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, 'Y');

  SingleInstanceMarker own;
  EXPECT_EQ(own.Create(name, {}), SingleInstanceMarker::Result::Created);  // per session: ours is free
  EXPECT_TRUE(SingleInstanceMarker::HeldInAnotherSession(name));
  EXPECT_FALSE(SingleInstanceMarker::HeldInAnotherSession(UniqueName()));

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Killed: its lock file stays behind, but nobody holds it.
  const QString stale = SingleInstanceMarker::MarkerFolder() + u'/' + name + QStringLiteral("-424242.lock");
  ASSERT_TRUE(QFile::exists(stale));
  EXPECT_FALSE(SingleInstanceMarker::HeldInAnotherSession(name));
  QFile::remove(stale);
}

// Another local user starts first and takes whatever it can: the name the
// marker once had in the abstract socket namespace, and the marker's own lock
// and socket files. The program still starts, and its second start still
// finds it.
TEST(SingleInstance, AnotherUserCannotTakeTheMarkerFirst) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run a squatter as another user";
  }
  const QString name = UniqueName();
  const QString folder = SingleInstanceMarker::MarkerFolder();
  ASSERT_FALSE(folder.isEmpty());
  const QByteArray base = (folder + u'/' + name + u'-' + SingleInstanceMarker::SessionKey()).toLocal8Bit();
  const QByteArray abstractName =
      (QStringLiteral("RidorirOzoraz/") + name + u'/' + SingleInstanceMarker::SessionKey()).toUtf8();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    // One bit per squat that worked.
    char taken = 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, abstractName.constData(), static_cast<size_t>(abstractName.size()));
    const int abstractSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(abstractSocket, reinterpret_cast<const sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size())) == 0 &&
        ::listen(abstractSocket, 8) == 0) {
      taken |= 1;
    }
    const int lock = ::open((base + ".lock").constData(), O_RDWR | O_CREAT, 0666);
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      taken |= 2;
    }
    sockaddr_un fileAddress{};
    fileAddress.sun_family = AF_UNIX;
    const QByteArray socketPath = base + ".sock";
    std::memcpy(fileAddress.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    const int fileSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fileSocket, reinterpret_cast<const sockaddr*>(&fileAddress), sizeof fileAddress) == 0 &&
        ::listen(fileSocket, 8) == 0) {
      taken |= 4;
    }
    [[maybe_unused]] const ssize_t n = ::write(report[1], &taken, 1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::close(report[1]);
  char taken = 0;
  ASSERT_EQ(::read(report[0], &taken, 1), 1);
  ::close(report[0]);
  EXPECT_EQ(taken, 1);  // the abstract name is anyone's; the marker's files are not

  SingleInstanceMarker marker;
  EXPECT_EQ(marker.Create(name, [] { return true; }), SingleInstanceMarker::Result::Created);
  EXPECT_TRUE(SingleInstanceMarker::RequestActivation(name));
  SingleInstanceMarker second;
  EXPECT_EQ(second.Create(name, {}), SingleInstanceMarker::Result::AlreadyRunning);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace ridor
