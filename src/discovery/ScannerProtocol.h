#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ridor {

// The small UDP protocols the vendor's network devices answer: the scanner
// query on port 5549 and the printer query on port 55555. Replies are network
// input: every text ends at its first zero byte and never reaches past its
// slot or the datagram; bytes beyond a short datagram read as zero. Texts are
// UTF-8; invalid sequences decode to U+FFFD replacement characters, control
// characters to blanks.

inline constexpr std::uint16_t kScannerPort = 5549;
inline constexpr std::uint16_t kPrinterPort = 55555;

QByteArray ScannerQuery();
QByteArray PrinterQuery();

enum class ScannerReplyForm { FixedLength, Json, Other };

// The form a scanner reply announces in its first two bytes.
ScannerReplyForm ScannerReplyFormOf(const std::uint8_t* data, std::size_t size);

// The fields of the fixed-length scanner reply.
struct ScannerReply {
  std::array<std::uint8_t, 4> ip{};
  std::array<std::uint8_t, 6> mac{};
  QString deviceName;
  QString vendorName;
  QString productName;
  QString serialNo;
  std::uint16_t pid = 0;
  std::uint16_t vid = 0;
  std::int32_t scsiPort = 0;
};

ScannerReply ParseScannerReply(const std::uint8_t* data, std::size_t size);

// The fields of a printer reply.
struct PrinterReply {
  QString ip;
  QString hostName;
  QString modelName;
};

PrinterReply ParsePrinterReply(const std::uint8_t* data, std::size_t size);

}  // namespace ridor
