/*
 * Feeds recorded and hand-built mDNS datagrams to HandleMdnsReply and checks the fields it writes
 * into a DeviceInfo. The handler returns true only when the datagram parsed to the end. Recorded
 * datagrams come from the mdns folder under RIDOR_DISCOVERY_DATA. Handle passes a fixed sender
 * text, which becomes the prefix of every log line.
 */
#include "discovery/MdnsReply.h"

#include "support/LogChecks.h"

#include <gtest/gtest.h>

#include <QFile>

namespace ridor {
namespace {

QByteArray Datagram(const char* name) {
  QFile file(QStringLiteral(RIDOR_DISCOVERY_DATA "/mdns/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

bool Handle(const QByteArray& datagram, DeviceInfo& record) {
  return HandleMdnsReply(reinterpret_cast<const std::uint8_t*>(datagram.constData()),
                         static_cast<std::size_t>(datagram.size()), "10.0.0.9:5353", record);
}

struct Case {
  const char* file;
  bool complete;  // parsed to the end
  QString vendor;
  QString model;
  QString ip;
};

TEST(MdnsReply, RecordedDatagrams) {
  // A two-byte UTF-8 character, V, U+FFFD for the invalid byte, then 60 X: 63 characters, the same
  // limit the bit-flip test checks.
  const QString longModel = QString::fromUtf8("\xc3\xa9V\xef\xbf\xbd") + QString(60, u'X');
  const Case cases[] = {
      {"full.bin", true, "Durorir", "V100", "192.168.1.20"},
      {"other_maker.bin", true, "", "V100", "192.168.1.20"},
      {"lower_case.bin", true, "Durorir", "V100", "192.168.1.20"},
      {"vez.bin", true, "Durorir", "V100", "192.168.1.20"},
      {"no_a_record.bin", true, "Durorir", "V100", ""},
      // "=V100" and a key with a control character are no pairs; an empty
      // value changes nothing; invalid UTF-8 becomes U+FFFD; 63 characters.
      {"pair_rules.bin", true, "Durorir", longModel, "192.168.1.20"},
      {"two_questions.bin", true, "", "", ""},
      // Control characters of a TXT value become blanks.
      {"control_model.bin", true, "Durorir", "V1  DeviceURI x   !", "192.168.1.20"},
      // What came before the damage stays.
      {"truncated.bin", false, "Durorir", "V100", ""},
      {"pointer_loop.bin", false, "", "", ""},
      {"pointer_outside.bin", false, "", "", ""},
      {"long_rdata.bin", false, "", "", ""},
      {"header_only.bin", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh record for each case, so no field carries over from the last datagram.
    DeviceInfo record;
    EXPECT_EQ(Handle(Datagram(c.file), record), c.complete);
    EXPECT_EQ(record.Vendor.str(), c.vendor);
    EXPECT_EQ(record.Model.str(), c.model);
    EXPECT_EQ(record.IP.str(), c.ip);
  }
}

TEST(MdnsReply, EveryRecordIsLogged) {
  test::LogCapture log;
  DeviceInfo record;
  ASSERT_TRUE(Handle(Datagram("full.bin"), record));
  const QString prefix = "mDNS - 10.0.0.9:5353 : ";
  EXPECT_TRUE(
      Has(log, prefix + "answer _ipp._tcp.local. PTR Durorir V100._ipp._tcp.local. rclass 0x1 ttl 4500 length 30 "));
  EXPECT_TRUE(
      Has(log, prefix + "additional Durorir V100._ipp._tcp.local. SRV printer.local. priority 0 weight 0 port 631 "));
  EXPECT_TRUE(Has(log, prefix + "additional Durorir V100._ipp._tcp.local. TXT txtvers = 1 "));
  EXPECT_TRUE(Has(log, prefix + "additional Durorir V100._ipp._tcp.local. TXT usb_MFG = DURORIR "));
  EXPECT_TRUE(Has(log, prefix + "additional printer.local. A 192.168.1.20 "));

  test::LogCapture second;
  ASSERT_TRUE(Handle(Datagram("pair_rules.bin"), record));
  // The key is logged even though its value was rejected or empty.
  EXPECT_TRUE(Has(second, prefix + "additional Durorir V100._ipp._tcp.local. TXT usb_MDL "));
}

TEST(MdnsReply, ABadAddressLengthReadsAsZeros) {
  // header, one answer: name "a", type A, class 1, ttl 0, three bytes of data
  const QByteArray datagram = QByteArray::fromHex("000084000000000100000000") + QByteArray::fromHex("016100") +
                              QByteArray::fromHex("000100010000000000030a0b0c");
  DeviceInfo record;
  EXPECT_TRUE(Handle(datagram, record));
  EXPECT_EQ(record.IP.str(), "0.0.0.0");
}

TEST(MdnsReply, EveryPrefixAndBitFlipOfARealReplyIsSafe) {
  // Run under the address sanitizer this shows any read past the datagram.
  const QByteArray full = Datagram("full.bin");
  // Every prefix, the empty one included, must count as incomplete; only the full length
  // completes.
  for (qsizetype n = 0; n <= full.size(); ++n) {
    DeviceInfo record;
    const QByteArray prefix = full.left(n);
    const bool complete = Handle(prefix, record);
    EXPECT_EQ(complete, n == full.size()) << n;
  }
  // Flips each of the 8 bits of each byte in turn. The result is ignored; the model must stay at
  // most 63 characters and the IP at most 15, the longest dotted IPv4 text.
  for (qsizetype i = 0; i < full.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      QByteArray flipped = full;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      DeviceInfo record;
      Handle(flipped, record);
      EXPECT_LE(record.Model.length(), 63);
      EXPECT_LE(record.IP.length(), 15);
    }
  }
}

}  // namespace
}  // namespace ridor
