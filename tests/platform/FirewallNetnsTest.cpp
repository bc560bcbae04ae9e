#include "devices/DeviceList.h"
#include "discovery/IpDiscovery.h"
#include "discovery/ScannerProtocol.h"
#include "discovery/mDNS.h"
#include "platform/DiscoveryPorts.h"
#include "platform/Firewall.h"
#include "platform/Process.h"
#include "platform/UdpSocket.h"
#include "shell/SystemHelpers.h"

#include "support/NetnsLab.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ridor {
namespace {

const QString kNft = QStringLiteral("/usr/sbin/nft");

// The rules admit the ports the scanner and printer sockets bind.
static_assert(kDiscoveryReplyPorts[0].localFirst == kScannerPort && kDiscoveryReplyPorts[0].peerPort == kScannerPort);
static_assert(kDiscoveryReplyPorts[1].localFirst == kPrinterPort && kDiscoveryReplyPorts[1].peerPort == kPrinterPort);

// The machine's own packet filter, in the client namespace: input dropped by
// policy, with the replies of connections the machine opened and loopback let
// through (the usual shape of a host firewall).
const char kHostRuleset[] = R"(table inet host {
  chain input {
    type filter hook input priority filter; policy drop;
    ct state established,related accept
    iif "lo" accept
  }
}
)";

class FirewallNetns : public ::testing::Test {
 protected:
  template <typename F>
  auto InClient(F&& work) {
    NetnsLab::ClientScope client(m_lab);
    EXPECT_TRUE(client.Entered());
    return work();
  }

  QByteArray Ruleset() {
    QByteArray text;
    InClient([&] { return RunAndCapture({kNft, {QStringLiteral("list"), QStringLiteral("ruleset")}}, &text); });
    return text;
  }

  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root for network namespaces";
    }
    if (!QFileInfo(kNft).isExecutable()) {
      GTEST_SKIP() << "needs nftables";
    }
    ASSERT_TRUE(m_lab.Create()) << m_lab.Error().toStdString();
    const QString rules = m_lab.WorkDir() + "/host.nft";
    QFile file(rules);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kHostRuleset);
    file.close();
    ASSERT_EQ(InClient([&] { return RunAndWait({kNft, {QStringLiteral("-f"), rules}}); }), 0);
    m_hostRuleset = Ruleset();
    ASSERT_TRUE(m_hostRuleset.contains("policy drop"));
  }

  void TearDown() override {
    // The rules live in the lab's namespace, which goes with the lab; the
    // process-wide "added" mark must not reach the next test.
    NetnsLab::ClientScope client(m_lab);
    RemoveFirewallRules("");
  }

  void AddRules() {
    InClient([] {
      AddFirewallRules("CRidorirOzorazApp - ");
      return 0;
    });
  }

  // A UDP socket in the client namespace bound to the client's address.
  UdpSocket ClientSocket(std::uint16_t port) {
    return InClient([&] {
      UdpSocket socket;
      EXPECT_TRUE(socket.Open(AddressFamily::IPv4));
      EXPECT_TRUE(socket.Bind(QString::fromLatin1(NetnsLab::kClientAddress), port));
      return socket;
    });
  }

  // Sends one datagram from the device's address and sourcePort to the
  // client's port, then tells whether socket received it within a second.
  bool Delivered(UdpSocket& socket, std::uint16_t sourcePort) {
    const QString sent = m_lab.WorkDir() + QStringLiteral("/sent-%1").arg(++m_probes);
    const std::string script =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
        "s.bind((sys.argv[1],int(sys.argv[2])))\n"
        "s.sendto(b'probe',(sys.argv[3],int(sys.argv[4])))\n"
        "open(sys.argv[5],'w').write('sent')\n";
    EXPECT_GT(m_lab.StartInDevice({"python3", "-c", script, NetnsLab::kDeviceAddress, std::to_string(sourcePort),
                                   NetnsLab::kClientAddress, std::to_string(socket.LocalPort()), sent.toStdString()}),
              0);
    EXPECT_TRUE(NetnsLab::WaitForFile(sent, 20000, "sent"));
    std::vector<bool> ready;
    return UdpSocket::WaitReadable({&socket}, 1000, &ready, nullptr) == 1;
  }

  NetnsLab m_lab;
  QByteArray m_hostRuleset;
  int m_probes = 0;
};

TEST_F(FirewallNetns, RulesAreRuntimeOnesNamedForTheProgramAndAskForNoSourcePortAlone) {
  const std::vector<ProcessCommand> commands =
      InClient([] { return FirewallRuleCommands(QStringLiteral("/usr/bin/ridorirozoraz")); });
  ASSERT_FALSE(commands.empty());
  for (const ProcessCommand& command : commands) {
    EXPECT_EQ(command.program, kNft);
    const QString text = command.Text();
    EXPECT_FALSE(text.contains(QStringLiteral("--permanent"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("saddr { 10.213.0.0/24 }")) ||
                text.contains(QStringLiteral("ip6 saddr { fe80::/64 }")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" dport "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("accept comment \"RidorirOzoraz\""))) << text.toStdString();
  }
}

// Another UDP service of the machine stays closed whatever source port a LAN
// host chooses; the older source-port rule is what opened it.
TEST_F(FirewallNetns, AnotherLocalServiceStaysUnreachableFromTheReplyPorts) {
  UdpSocket service = ClientSocket(0);
  UdpSocket scannerSocket = ClientSocket(5549);
  AddRules();
  ASSERT_NE(Ruleset(), m_hostRuleset);
  for (const std::uint16_t sourcePort : {5549, 55555, 161, 5353}) {
    EXPECT_FALSE(Delivered(service, sourcePort)) << "source port " << sourcePort;
  }
  // The discovery's own port does get the device's answer.
  EXPECT_TRUE(Delivered(scannerSocket, 5549));
  // The probe sees an opening where there is one: the older rule form.
  ASSERT_EQ(InClient([] {
              return RunAndWait({kNft, {QStringLiteral("insert rule inet host input udp sport 5549 accept")}});
            }),
            0);
  EXPECT_TRUE(Delivered(service, 5549));
}

TEST_F(FirewallNetns, ScannerAnswerToTheBroadcastArrivesThroughTheRules) {
  const QString queries = m_lab.StartResponder("scanner", {"fixed:3D2F:V100:SN1"});
  ASSERT_FALSE(queries.isEmpty()) << "the scanner stand-in did not start";
  IpDiscoveryOptions options;
  options.replyWaitMs = 700;

  // The answer to a broadcast is no reply the connection tracking knows: the
  // host's filter drops it.
  DeviceList before;
  EXPECT_TRUE(InClient([&] { return SearchNetworkScannersByBroadcast(before, options); }));
  EXPECT_TRUE(NetnsLab::WaitForFile(queries, 5000));
  EXPECT_EQ(before.Size(), 0);

  AddRules();
  DeviceList after;
  EXPECT_TRUE(InClient([&] { return SearchNetworkScannersByBroadcast(after, options); }));
  ASSERT_EQ(after.Size(), 1);
  EXPECT_EQ(after.At(0)->Model.str(), "V100");
}

TEST_F(FirewallNetns, MdnsAnswerFromAvahiArrivesThroughTheRules) {
  const pid_t avahi = m_lab.PublishPrinter("Durorir P500", "Durorir Inc.", "P500");
  ASSERT_GT(avahi, 0) << "avahi did not publish the service";
  const auto query = [&] {
    return InClient([] {
      MdnsOptions options;
      options.waitMs = 1500;
      mDNS mdns(options);
      mdns.executeQuery("_ipp._tcp.local.");
      return mdns.Results();
    });
  };

  EXPECT_TRUE(query().empty());
  AddRules();
  const std::vector<DeviceInfo> results = query();
  m_lab.Stop(avahi);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Model.str(), "P500");
}

// A second start replaces the rules the first left; the end of the program
// leaves the machine's ruleset exactly as it found it.
TEST_F(FirewallNetns, EndOfTheProgramRestoresTheRuleset) {
  AddRules();
  const QByteArray once = Ruleset();
  AddRules();
  EXPECT_EQ(Ruleset(), once);
  EXPECT_EQ(once.count("comment \"RidorirOzoraz\""), 6);  // three reply kinds, IPv4 and IPv6
  InClient([] {
    RemoveFirewallRules("CRidorirOzorazApp - ");
    return 0;
  });
  EXPECT_EQ(Ruleset(), m_hostRuleset);
}

// What a killed run left is taken away by the package's removal.
TEST_F(FirewallNetns, PackageRemovalTakesAwayWhatTheProgramAdded) {
  QFile in(QStringLiteral(RIDOR_POSTRM_IN));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QString prefix = m_lab.WorkDir() + "/opt";
  QDir().mkpath(prefix);
  const QString script = m_lab.WorkDir() + "/postrm";
  QFile out(script);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(in.readAll().replace("@RIDOR_PACKAGE_PREFIX@", prefix.toUtf8()));
  out.close();

  AddRules();
  ASSERT_TRUE(Ruleset().contains("RidorirOzoraz"));
  EXPECT_EQ(InClient([&] { return RunAndWait({QStringLiteral("/bin/sh"), {script, QStringLiteral("remove")}}); }), 0);
  EXPECT_EQ(Ruleset(), m_hostRuleset);
}

}  // namespace
}  // namespace ridor
