/*
 * Tests the terminal helpers, each inside a forked child whose standard output and error are
 * captured through pipes. The first checks that once standard output is reserved, printf and raw
 * writes to descriptor 1 land on standard error, and only WriteStandardOutput reaches the real
 * output. The second checks that the installed handlers keep SIGTERM, SIGINT and SIGPIPE from
 * ending the process and remember only the first.
 */
#include "platform/Terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace ridor {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  // Reads until end of file, which comes only once every write end of the pipe is closed.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

struct Child {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs body in a forked child whose standard output and error are pipes.
template <typename Body>
Child InChild(Body body) {
  int out[2];
  int err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // With the spare pipe ends closed, the child's ends leave with it, so the parent's reads end.
    for (const int fd : {out[0], out[1], err[0], err[1]}) {
      ::close(fd);
    }
    ::_exit(body());
  }
  ::close(out[1]);
  ::close(err[1]);
  Child child;
  // Output is drained before error, which relies on the child's error fitting in the pipe.
  child.out = ReadAll(out[0]);
  child.err = ReadAll(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  ::waitpid(pid, &child.status, 0);
  return child;
}

TEST(Terminal, StrayPrintsNeverReachTheReservedStandardOutput) {
  const Child child = InChild([] {
    ReserveStandardOutput();
    std::printf("10.77.0.22:5353 : answer stray record line\n");
    // Flushing writes the stray line now rather than whenever the buffer happens to empty.
    std::fflush(stdout);
    (void)::write(STDOUT_FILENO, "raw\n", 4);
    WriteStandardOutput("{\"schema\": 1}\n");
    WriteStandardError("ridorirozoraz-cli: note\n");
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(child.out, "{\"schema\": 1}\n");
  EXPECT_NE(child.err.find("stray record line"), std::string::npos);
  EXPECT_NE(child.err.find("raw\n"), std::string::npos);
  EXPECT_NE(child.err.find("ridorirozoraz-cli: note\n"), std::string::npos);
}

TEST(Terminal, StopSignalsAreOnlyNotedTheFirstOneKept) {
  const Child child = InChild([] {
    if (ReceivedStopSignal() != 0) {
      return 1;
    }
    InstallStopSignalHandlers();
    std::raise(SIGTERM);  // without the handler this would end the process
    std::raise(SIGINT);
    std::raise(SIGPIPE);  // a reader gone away must not end the run either
    // Status 42 only if SIGTERM, the first signal raised, is the one kept.
    return ReceivedStopSignal() == SIGTERM ? 42 : 2;
  });
  ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
  EXPECT_EQ(WEXITSTATUS(child.status), 42);
}

}  // namespace
}  // namespace ridor
