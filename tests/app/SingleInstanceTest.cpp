/*
 * Tests SingleInstanceMarker, a marker held under a name by one process at a time. Create returns
 * Created for the first holder and AlreadyRunning while another holder has the same name.
 * RequestActivation asks the holder's callback and passes back its answer. Each test uses a fresh
 * random name, so markers from other tests or runs cannot interfere. The last test forks a child
 * that holds the marker, kills it, and checks that the name is free again.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUuid>

#include <atomic>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ridor {
namespace {

// The random UUID suffix keeps each name unique, so a leftover marker cannot make Create answer
// AlreadyRunning.
QString UniqueName() { return "RidorirOzoraz.exe-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST(SingleInstance, TheMarkerExistsExactlyWhileItsOwnerHoldsIt) {
  const QString name = UniqueName();
  {
    SingleInstanceMarker first;
    ASSERT_EQ(first.Create(name, [] { return true; }), SingleInstanceMarker::Result::Created);
    SingleInstanceMarker second;
    // A refused holder never answers requests, so an empty callback is enough here.
    EXPECT_EQ(second.Create(name, {}), SingleInstanceMarker::Result::AlreadyRunning);
  }
  // first and second were destroyed at the closing brace, so the name is free again; the refused
  // attempt took nothing that would block it.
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
  // Each request reaches the callback once, and RequestActivation returns the callback's answer,
  // which stays false until hasWindow is set.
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
  // The child holds the marker until it is killed; _exit skips atexit handlers and static
  // destructors, so the child never runs test teardown.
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
  // Polls up to 1000 times at 10 ms, about ten seconds in all. RequestActivation only asks, while
  // Create would take the name if the child had not yet done so.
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

}  // namespace
}  // namespace ridor
