#include "platform/SnmpSession.h"

#include <gtest/gtest.h>

namespace ridor {
namespace {

// The agent address comes from a printer's reply: only a dotted IPv4 address
// may open a session, never a transport prefix, a port or a path.
TEST(SnmpSession, OpensOnlyForADottedIPv4Address) {
  SnmpSettings settings;
  settings.community = "public";
  const struct {
    const char* agent;
    bool opens;
  } cases[] = {
      {"127.0.0.1", true},
      {"", false},
      {"unix:/tmp/agent", false},
      {"tcp:127.0.0.1", false},
      {"127.0.0.1:99", false},
      {"localhost", false},
      {"::1", false},
      {"127.0.0.1 ", false},
  };
  for (const auto& c : cases) {
    SnmpSession session;
    EXPECT_EQ(session.Open(c.agent, settings), c.opens) << c.agent;
  }
}

}  // namespace
}  // namespace ridor
