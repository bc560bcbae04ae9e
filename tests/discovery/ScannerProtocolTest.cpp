/*
 * Checks the byte-level scanner and printer protocol: the two query datagrams, how a reply's first
 * two bytes choose its form, and how scanner and printer replies split into texts and numbers at
 * fixed offsets. Bytes and Size adapt a QByteArray to the parsers' pointer-and-length interface.
 * Put writes text at an offset in a zero-filled buffer built for each case.
 */
#include "discovery/ScannerProtocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ridor {
namespace {

const std::uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); }
std::size_t Size(const QByteArray& b) { return static_cast<std::size_t>(b.size()); }

void Put(QByteArray& b, int offset, const QByteArray& text) {
  // Copies no terminating zero and checks no bounds; callers keep the offset plus the length
  // inside the buffer.
  std::memcpy(b.data() + offset, text.constData(), text.size());
}

TEST(ScannerProtocol, Queries) {
  // The scanner query is 34 bytes: 16 given bytes and 18 zeros; the printer query is 3 given bytes
  // and 17 zeros.
  EXPECT_EQ(ScannerQuery().toHex(),
            "0002020000000000"
            "7261323030300000" +
                QByteArray(36, '0'));
  EXPECT_EQ(PrinterQuery().toHex(), "900011" + QByteArray(34, '0'));
}

TEST(ScannerProtocol, ReplyForms) {
  const struct {
    QByteArray bytes;
    ScannerReplyForm form;
  } cases[] = {
      {QByteArray::fromHex("0103"), ScannerReplyForm::FixedLength},
      {QByteArray::fromHex("01047b7d"), ScannerReplyForm::Json},
      {QByteArray::fromHex("0203"), ScannerReplyForm::Other},
      {QByteArray::fromHex("01"), ScannerReplyForm::Other},
      {QByteArray(), ScannerReplyForm::Other},
  };
  // 01 03 gives FixedLength and 01 04 gives Json; any other pair, or fewer than two bytes, gives
  // Other.
  for (const auto& c : cases) {
    EXPECT_EQ(ScannerReplyFormOf(Bytes(c.bytes), Size(c.bytes)), c.form) << c.bytes.toHex().constData();
  }
}

TEST(ScannerProtocol, FixedLengthReplyFieldsStayInTheirSlots) {
  // Slots used: IP at 20, MAC at 26, device name at 32 (24 bytes), vendor at 56, product at 68,
  // serial at 88, and PID, VID and SCSI port from 110.
  QByteArray b(118, '\0');
  b[0] = 0x01;
  b[1] = 0x03;
  Put(b, 20, QByteArray::fromHex("c0a80007"));
  Put(b, 26, QByteArray::fromHex("001122aabbcc"));
  Put(b, 32, QByteArray(24, 'D'));  // fills its slot: no zero
  Put(b, 56, "Durorir");
  Put(b, 68, "V100  ");
  Put(b, 88,
      QByteArray("SN\xff"
                 "1",
                 4));  // invalid UTF-8
  // Numbers are little-endian: 01 01 gives PID 0x0101, 2f 3d gives VID 0x3d2f, and fe ff ff ff
  // gives scsiPort -2.
  Put(b, 110,
      QByteArray::fromHex("0101"
                          "2f3d"
                          "feffffff"));
  const ScannerReply r = ParseScannerReply(Bytes(b), Size(b));
  EXPECT_EQ(r.ip, (std::array<std::uint8_t, 4>{192, 168, 0, 7}));
  EXPECT_EQ(r.mac[5], 0xcc);
  EXPECT_EQ(r.deviceName, QString(24, u'D'));
  EXPECT_EQ(r.vendorName, "Durorir");
  // Trailing blanks survive the parse.
  EXPECT_EQ(r.productName, "V100  ");
  EXPECT_EQ(r.serialNo, QString::fromUtf8("SN\xef\xbf\xbd"
                                          "1"));
  EXPECT_EQ(r.pid, 0x0101);
  EXPECT_EQ(r.vid, 0x3d2f);
  EXPECT_EQ(r.scsiPort, -2);

  // A short datagram reads as if the rest were zeros.
  const ScannerReply shortReply = ParseScannerReply(Bytes(b), 72);
  EXPECT_EQ(shortReply.productName, "V100");
  EXPECT_EQ(shortReply.vid, 0);
}

// Texts a device sends reach records, logs and the spooler: no control
// character (C0, DEL, C1) survives the parse.
TEST(ScannerProtocol, ControlCharactersInReplyTextsBecomeBlanks) {
  QByteArray b(118, '\0');
  b[0] = 0x01;
  b[1] = 0x03;
  Put(b, 32, "dev\r\nx");
  Put(b, 68, "V1\nDeviceURI\x7f");
  // ESC and the two-byte C1 CSI each become a single blank: "S [2J 1".
  Put(b, 88,
      "S\x1b[2J\xc2\x9b"
      "1");  // an escape sequence and a C1 CSI
  const ScannerReply scanner = ParseScannerReply(Bytes(b), Size(b));
  EXPECT_EQ(scanner.deviceName, "dev  x");
  EXPECT_EQ(scanner.productName, "V1 DeviceURI ");
  EXPECT_EQ(scanner.serialNo, "S [2J 1");

  // Printer slots: IP at 8, host name at 28, model at 44.
  QByteArray p(60, '\0');
  Put(p, 8, "10.0.0.9\n");
  Put(p, 28, "h\to");
  Put(p, 44, "P5\r\n00");
  const PrinterReply printer = ParsePrinterReply(Bytes(p), Size(p));
  EXPECT_EQ(printer.ip, "10.0.0.9 ");
  EXPECT_EQ(printer.hostName, "h o");
  EXPECT_EQ(printer.modelName, "P5  00");
}

TEST(ScannerProtocol, PrinterReply) {
  QByteArray b(60, '\0');
  // Twenty ones fill the IP slot up to the host name at 28.
  Put(b, 8, QByteArray(20, '1'));  // no zero: the text stops at its slot
  Put(b, 28, "host");
  Put(b, 44, "P500 ");
  PrinterReply r = ParsePrinterReply(Bytes(b), Size(b));
  EXPECT_EQ(r.ip, QString(20, u'1'));
  EXPECT_EQ(r.hostName, "host");
  EXPECT_EQ(r.modelName, "P500 ");
  // The model runs to the end of the datagram when it has no zero.
  r = ParsePrinterReply(Bytes(b), 46);
  EXPECT_EQ(r.modelName, "P5");
  // Five bytes reach no slot, so every text is empty.
  r = ParsePrinterReply(Bytes(b), 5);
  EXPECT_TRUE(r.ip.isEmpty());
  EXPECT_TRUE(r.modelName.isEmpty());
}

}  // namespace
}  // namespace ridor
