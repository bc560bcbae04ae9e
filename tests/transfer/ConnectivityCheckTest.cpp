#include "transfer/ConnectivityCheck.h"

#include "transfer/CurlTransport.h"

#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ridor {
namespace {

TEST(ConnectivityCheck, AnsweringVendorSiteCountsAsConnected) {
  test::VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  const auto transport = vendor.Transport();
  EXPECT_TRUE(CheckVendorConnection(*transport, "https://support.durorir.example/"));
  EXPECT_TRUE(CheckVendorConnection(*transport, "https://support.durorir.example"));  // the path defaults to "/"
}

TEST(ConnectivityCheck, NoConnectionIsReported) {
  // A loopback port nobody listens on: take one and release it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port makes bind pick any free port, getsockname reads it back, and close frees it
  // again, so nothing answers there.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  CurlTransport direct;
  EXPECT_FALSE(CheckVendorConnection(direct, QStringLiteral("https://127.0.0.1:%1/").arg(port)));
  EXPECT_FALSE(CheckVendorConnection(direct, "not a url"));
  // A server whose certificate nobody trusts is no usable connection either.
  test::VendorStandIn untrusted({test::VendorStandIn::Certificate::UnknownCa, false});
  ASSERT_TRUE(untrusted.Start());
  EXPECT_FALSE(CheckVendorConnection(*untrusted.Transport(), "https://support.durorir.example/"));
}

}  // namespace
}  // namespace ridor
