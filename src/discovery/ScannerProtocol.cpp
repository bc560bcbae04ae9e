/*
 * Builds the two fixed query datagrams and decodes the replies to them. ScannerReplyFormOf picks
 * the scanner reply's form from its first two bytes. ParseScannerReply reads fields at fixed
 * offsets of a zero-padded copy. ParsePrinterReply reads its texts straight from the datagram.
 * Every text goes through Text, which keeps each read inside both its slot and the datagram.
 */
#include "discovery/ScannerProtocol.h"

#include "devices/DeviceInfo.h"

#include <algorithm>
#include <cstring>

namespace ridor {

namespace {

// Bytes 0 to 117 of the fixed-length reply; the last field, the SCSI port, fills bytes 114 to 117.
constexpr std::size_t kFixedReplySize = 118;

// The text in slot [offset, offset + slot) of data, ending at its first zero,
// with its control characters made blanks (DeviceText).
QString Text(const std::uint8_t* data, std::size_t size, std::size_t offset, std::size_t slot) {
  if (offset >= size) {
    return {};
  }
  // The slot is cut at the datagram's end: offset 110, slot 22 and size 118 give 8 bytes.
  const std::size_t limit = std::min(slot, size - offset);
  const auto* begin = data + offset;
  const auto* end = std::find(begin, begin + limit, std::uint8_t{0});
  return DeviceText(QString::fromUtf8(reinterpret_cast<const char*>(begin), static_cast<qsizetype>(end - begin)));
}

}  // namespace

QByteArray ScannerQuery() {
  QByteArray query(34, '\0');
  query[1] = 0x02;
  query[2] = 0x02;
  std::memcpy(query.data() + 8, "ra2000", 6);
  return query;
}

QByteArray PrinterQuery() {
  QByteArray query(20, '\0');
  query[0] = static_cast<char>(0x90);
  query[2] = 0x11;
  return query;
}

ScannerReplyForm ScannerReplyFormOf(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && data[0] == 0x01 && data[1] == 0x03) {
    return ScannerReplyForm::FixedLength;
  }
  if (size >= 2 && data[0] == 0x01 && data[1] == 0x04) {
    return ScannerReplyForm::Json;
  }
  return ScannerReplyForm::Other;
}

ScannerReply ParseScannerReply(const std::uint8_t* data, std::size_t size) {
  // A zeroed copy of at most 118 bytes, so every fixed offset below stays in range even for a
  // short datagram. The tail of a longer reply is ignored.
  std::array<std::uint8_t, kFixedReplySize> b{};
  std::memcpy(b.data(), data, std::min(size, b.size()));
  const std::size_t n = b.size();
  ScannerReply reply;
  std::copy_n(b.begin() + 20, 4, reply.ip.begin());
  std::copy_n(b.begin() + 26, 6, reply.mac.begin());
  reply.deviceName = Text(b.data(), n, 32, 24);
  reply.vendorName = Text(b.data(), n, 56, 12);
  reply.productName = Text(b.data(), n, 68, 20);
  reply.serialNo = Text(b.data(), n, 88, 22);
  // Little-endian: bytes 0x34, 0x12 give 0x1234.
  reply.pid = static_cast<std::uint16_t>(b[110] | (b[111] << 8));
  reply.vid = static_cast<std::uint16_t>(b[112] | (b[113] << 8));
  const std::uint32_t scsi = static_cast<std::uint32_t>(b[114]) | (static_cast<std::uint32_t>(b[115]) << 8) |
                             (static_cast<std::uint32_t>(b[116]) << 16) | (static_cast<std::uint32_t>(b[117]) << 24);
  reply.scsiPort = static_cast<std::int32_t>(scsi);
  return reply;
}

PrinterReply ParsePrinterReply(const std::uint8_t* data, std::size_t size) {
  PrinterReply reply;
  reply.ip = Text(data, size, 8, 20);
  reply.hostName = Text(data, size, 28, 16);
  // The model slot is size itself, so the model runs from byte 44 to the datagram's end (or its
  // first zero), since Text cuts the slot to size - 44.
  reply.modelName = Text(data, size, 44, size);
  return reply;
}

}  // namespace ridor
