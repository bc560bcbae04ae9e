#include "platform/FileWrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace ridor {
namespace {

std::atomic<int> g_alarms{0};

void CountAlarm(int) { g_alarms.fetch_add(1); }

// Reads the pipe until its write end closes, slowly, so the writer keeps
// blocking on a full pipe.
std::string DrainSlowly(int fd) {
  std::string received;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return received;
    }
    received.append(chunk, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// A writer blocked on a full pipe is interrupted by a signal over and over
// (no SA_RESTART): write() then returns short counts or fails with EINTR.
// Every byte still arrives once and in order.
TEST(FileWrite, ShortAndInterruptedWritesDeliverEveryByteInOrder) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string payload(1 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) {
    payload[i] = static_cast<char>(i * 131 % 251);
  }

  // Only this thread takes the alarms: the reader starts with them blocked.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
  std::string received;
  std::thread reader([&] { received = DrainSlowly(fds[0]); });
  ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);

  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = CountAlarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  g_alarms = 0;
  itimerval every{{0, 500}, {0, 500}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

  const bool written = WriteAll(fds[1], payload.data(), payload.size());

  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);

  EXPECT_TRUE(written);
  EXPECT_GT(g_alarms.load(), 0) << "the write was never interrupted";
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
}

// Any other error ends the loop with false and errno telling why.
TEST(FileWrite, OtherErrorsFail) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The read end of a pipe cannot be written.
  errno = 0;
  EXPECT_FALSE(WriteAll(fds[0], "x", 1));
  EXPECT_EQ(errno, EBADF);
  // A pipe nobody reads any more: EPIPE (SIGPIPE ignored, as a daemon would).
  ::close(fds[0]);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  errno = 0;
  EXPECT_FALSE(WriteAll(fds[1], "x", 1));
  EXPECT_EQ(errno, EPIPE);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(fds[1]);
  // Nothing to write never touches the descriptor.
  EXPECT_TRUE(WriteAll(-1, "", 0));
}

}  // namespace
}  // namespace ridor
