/*
 * Runs the IPP-printer mDNS query from the lab's client namespace and checks the records it
 * returns: once against a printer published in the device namespace, once with nothing published.
 * Query sets the reply wait, sends the query and returns whatever records were collected.
 */
#include "discovery/mDNS.h"

#include "support/LogChecks.h"
#include "support/NetnsLabSuite.h"

#include <gtest/gtest.h>

#include <QDir>

namespace ridor {
namespace {

class MdnsNetns : public test::NetnsLabSuite {
 protected:
  std::vector<DeviceInfo> Query(int waitMs) {
    NetnsLab::ClientScope client(m_lab);
    EXPECT_TRUE(client.Entered());
    MdnsOptions options;
    options.waitMs = waitMs;
    mDNS mdns(options);
    mdns.executeQuery("_ipp._tcp.local.");
    return mdns.Results();
  }
};

TEST_F(MdnsNetns, FindsThePrinterThatAvahiPublishes) {
  // Returns the publishing process id, positive on success; it is stopped once the query is done.
  const pid_t avahi = m_lab.PublishPrinter("Durorir P500", "Durorir Inc.", "P500");
  ASSERT_GT(avahi, 0) << "avahi did not publish the service";

  test::LogCapture log;
  // The production wait: a reply pass, then two seconds of silence.
  const std::vector<DeviceInfo> results = Query(2000);
  m_lab.Stop(avahi);
  ASSERT_EQ(results.size(), 1u);
  const DeviceInfo& d = results[0];
  EXPECT_EQ(d.Vendor.str(), "Durorir");
  EXPECT_EQ(d.Model.str(), "P500");
  EXPECT_EQ(d.IP.str(), NetnsLab::kDeviceAddress);
  // Records found by mDNS carry zeros as VID and PID.
  EXPECT_EQ(d.VID.str(), "0000");
  EXPECT_EQ(d.PID.str(), "0000");
  EXPECT_EQ(d.ConnectType, ConnectNetworkPrinter);
  EXPECT_TRUE(Has(log, "mDNS - Sending mDNS query"));
  EXPECT_TRUE(Has(log, "mDNS - executeQuery Out"));
}

TEST_F(MdnsNetns, NoPrinterGivesNoResultAfterOneSilentWait) {
  test::LogCapture log;
  EXPECT_TRUE(Query(500).empty());
  EXPECT_TRUE(Has(log, "mDNS - Reading mDNS query replies"));
  // The query still opened its sockets; it simply heard no reply.
  EXPECT_FALSE(Has(log, "mDNS - Failed to open any client sockets"));
}

}  // namespace
}  // namespace ridor
