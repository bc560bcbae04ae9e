/*
 * Parses one mDNS reply packet and folds what it finds into a DeviceInfo. HandleMdnsReply checks
 * the header, skips the question names, then walks the answer, authority and additional sections
 * in order. HandleRecord logs each record through Emit and applies A records to IP and TXT pairs
 * to Vendor and Model. Names are read by ReadName, which follows compression pointers up to a jump
 * limit. Every read is checked against the packet size, and a malformed name or length ends
 * parsing with false, keeping any fields set by earlier records.
 */
#include "discovery/MdnsReply.h"

#include "discovery/AsciiText.h"
#include "shell/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ridor {

namespace {

// The fixed DNS header: id, flags and four 16-bit counts, which sit at offsets 4, 6, 8 and 10.
constexpr std::size_t kHeaderSize = 12;
constexpr int kMaxPointerJumps = 64;  // more than any honest name needs
constexpr std::size_t kMaxNameLength = 255;
// Limits how many key=value pairs one TXT record may apply and log; strings without '=' do not
// count.
constexpr int kMaxTxtPairs = 128;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypePtr = 12;
constexpr std::uint16_t kTypeTxt = 16;
constexpr std::uint16_t kTypeAaaa = 28;
constexpr std::uint16_t kTypeSrv = 33;

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Reads the name at offset, following compression pointers, as dotted text
// ("printer._ipp._tcp.local."), cut at 255 bytes. next receives the offset
// after the name where it sits in the record (after its first pointer).
bool ReadName(const std::uint8_t* data, std::size_t size, std::size_t offset, std::string* name, std::size_t* next) {
  name->clear();
  std::size_t pos = offset;
  bool jumped = false;
  int jumps = 0;
  for (;;) {
    if (pos >= size) {
      return false;
    }
    const std::uint8_t length = data[pos];
    // Top bits 11 mark a compression pointer: the low 6 bits and the next byte give an offset from
    // the packet start, so 0xC0 0x0C jumps to offset 12, the first name after the header.
    if ((length & 0xC0) == 0xC0) {
      // Counting jumps stops pointer loops, such as a pointer to itself, after 64 hops.
      if (pos + 1 >= size || ++jumps > kMaxPointerJumps) {
        return false;
      }
      const std::size_t target = (static_cast<std::size_t>(length & 0x3F) << 8) | data[pos + 1];
      if (target >= size) {
        return false;
      }
      // Only the first pointer sets next, because the record continues right after that pointer in
      // the packet, not after the name it points to.
      if (!jumped) {
        *next = pos + 2;
        jumped = true;
      }
      pos = target;
      continue;
    }
    if ((length & 0xC0) != 0) {
      return false;  // label types 01 and 10 are not in use
    }
    if (length == 0) {
      if (!jumped) {
        *next = pos + 1;
      }
      return true;
    }
    // A label must lie wholly inside the packet; the 1 counts its length byte.
    if (pos + 1 + length > size) {
      return false;
    }
    // Bytes beyond 255 are dropped but the labels are still walked, so next stays correct for an
    // overlong name.
    for (std::size_t i = 0; i < length && name->size() < kMaxNameLength; ++i) {
      name->push_back(static_cast<char>(data[pos + 1 + i]));
    }
    if (name->size() < kMaxNameLength) {
      name->push_back('.');
    }
    pos += 1 + length;
  }
}

// Declared separately so the printf-format attribute lets the compiler check each call's arguments
// against its format.
std::string PrintfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string PrintfText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass with a null buffer only measures. n excludes the terminator, hence the extra
  // byte for the second pass and the resize after it.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

// Writes one record line to the log as "mDNS - ..." (line feeds as blanks)
// and to standard output as it is.
void Emit(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  if (IsLogOn()) {
    QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    text.replace(u'\n', u' ');
    LogF("mDNS - %s", text);
  }
}

// Compares exactly the first 7 bytes without regard to case, so "USB_mfg" matches "usb_MFG", as
// does any longer key starting with those 7 characters; a shorter key never matches.
bool StartsWithKey(const std::uint8_t* key, std::size_t keyLength, const char* expected) {
  for (std::size_t i = 0; i < 7; ++i) {
    if (i >= keyLength) {
      return false;
    }
    char c = static_cast<char>(key[i]);
    char e = expected[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (e >= 'a' && e <= 'z') e = static_cast<char>(e - 'a' + 'A');
    if (c != e) {
      return false;
    }
  }
  return true;
}

// Applies one key=value pair with a non-empty value. Invalid UTF-8 in a
// value decodes to U+FFFD replacement characters, control characters (a TXT
// value may hold any byte) to blanks.
void ApplyTxtPair(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* value, std::size_t valueLength,
                  DeviceInfo& record) {
  const QString text =
      DeviceText(QString::fromUtf8(reinterpret_cast<const char*>(value), static_cast<qsizetype>(valueLength)));
  if (StartsWithKey(key, keyLength, "usb_MFG")) {
    const QString maker = UpperAscii(text);
    // Only a maker text containing one of the two vendor names sets Vendor; any other maker leaves
    // Vendor as it was.
    if (maker.contains(QStringLiteral("DURORIR")) || maker.contains(QStringLiteral("VEZ"))) {
      record.Vendor.set(QStringLiteral("Durorir"));
    }
  } else if (StartsWithKey(key, keyLength, "usb_MDL")) {
    // The model is cut to its first 63 UTF-16 code units.
    record.Model.set(text.left(63));
  }
}

void HandleTxt(const std::uint8_t* data, std::size_t begin, std::size_t end, const char* sender, const char* section,
               const std::string& name, DeviceInfo& record) {
  int pairs = 0;
  std::size_t pos = begin;
  // Each TXT string is a length byte followed by that many bytes; the loop ends at the record's
  // end or after kMaxTxtPairs pairs.
  while (pos < end && pairs < kMaxTxtPairs) {
    const std::size_t length = data[pos];
    const std::uint8_t* text = data + pos + 1;
    // A string running past the record's end drops that string and every string after it.
    if (pos + 1 + length > end) {
      return;
    }
    pos += 1 + length;
    std::size_t separator = 0;
    bool pair = false;
    // A key is printable ASCII up to the first '='. A control or non-ASCII byte, a missing '=', or
    // an empty key makes the string a non-pair, which is skipped without counting.
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t c = text[i];
      if (c == '=') {
        pair = i > 0;
        separator = i;
        break;
      }
      if (c < 0x20 || c > 0x7E) {
        break;
      }
    }
    if (!pair) {
      continue;
    }
    ++pairs;
    // Example: "usb_MDL=X1" has length 10 and separator 7, so the value is 10 - 7 - 1 = 2 bytes.
    const std::size_t valueLength = length - separator - 1;
    if (valueLength > 0) {
      Emit(PrintfText("%s : %s %.*s TXT %.*s = %.*s\n", sender, section, static_cast<int>(name.size()), name.data(),
                      static_cast<int>(separator), reinterpret_cast<const char*>(text), static_cast<int>(valueLength),
                      reinterpret_cast<const char*>(text + separator + 1)));
      ApplyTxtPair(text, separator, text + separator + 1, valueLength, record);
    } else {
      // A key with an empty value is only logged; it changes no field.
      Emit(PrintfText("%s : %s %.*s TXT %.*s\n", sender, section, static_cast<int>(name.size()), name.data(),
                      static_cast<int>(separator), reinterpret_cast<const char*>(text)));
    }
  }
}

// The record handler: logs the record and applies it. Returns false when a
// name inside the record's data is malformed.
bool HandleRecord(const std::uint8_t* data, std::size_t rdata, std::size_t rlength, std::uint16_t type,
                  std::uint16_t rclass, std::uint32_t ttl, const char* sender, const char* section,
                  const std::string& name, DeviceInfo& record) {
  const int nameLength = static_cast<int>(name.size());
  const std::size_t end = rdata + rlength;
  switch (type) {
    case kTypePtr: {
      std::string target;
      std::size_t next = 0;
      // Passing end as the size keeps the target name, pointers included, inside this record's
      // data.
      if (!ReadName(data, end, rdata, &target, &next)) {
        return false;
      }
      Emit(PrintfText("%s : %s %.*s PTR %.*s rclass 0x%x ttl %u length %d\n", sender, section, nameLength, name.data(),
                      static_cast<int>(target.size()), target.data(), rclass, ttl, static_cast<int>(rlength)));
      return true;
    }
    case kTypeSrv: {
      if (rlength < 6) {
        return false;
      }
      std::string target;
      std::size_t next = 0;
      if (!ReadName(data, end, rdata + 6, &target, &next)) {
        return false;
      }
      Emit(PrintfText("%s : %s %.*s SRV %.*s priority %d weight %d port %d\n", sender, section, nameLength, name.data(),
                      static_cast<int>(target.size()), target.data(), Be16(data + rdata), Be16(data + rdata + 2),
                      Be16(data + rdata + 4)));
      return true;
    }
    case kTypeA: {
      std::string address = "0.0.0.0";
      if (rlength == 4) {
        address = PrintfText("%u.%u.%u.%u", data[rdata], data[rdata + 1], data[rdata + 2], data[rdata + 3]);
      }
      Emit(PrintfText("%s : %s %.*s A %s\n", sender, section, nameLength, name.data(), address.c_str()));
      // Each A record overwrites IP, so the last one in the packet wins.
      record.IP.set(QString::fromLatin1(address.c_str()));
      return true;
    }
    case kTypeAaaa: {
      std::string address = "::";
      if (rlength == 16) {
        address = PrintfText("%x:%x:%x:%x:%x:%x:%x:%x", Be16(data + rdata), Be16(data + rdata + 2),
                             Be16(data + rdata + 4), Be16(data + rdata + 6), Be16(data + rdata + 8),
                             Be16(data + rdata + 10), Be16(data + rdata + 12), Be16(data + rdata + 14));
      }
      Emit(PrintfText("%s : %s %.*s AAAA %s\n", sender, section, nameLength, name.data(), address.c_str()));
      return true;
    }
    case kTypeTxt:
      HandleTxt(data, rdata, end, sender, section, name, record);
      return true;
    default:
      Emit(PrintfText("%s : %s %.*s type %u rclass 0x%x ttl %u length %d\n", sender, section, nameLength, name.data(),
                      type, rclass, ttl, static_cast<int>(rlength)));
      return true;
  }
}

}  // namespace

bool HandleMdnsReply(const std::uint8_t* data, std::size_t size, const QByteArray& sender, DeviceInfo& record) {
  if (data == nullptr || size < kHeaderSize) {
    return false;
  }
  const std::uint16_t questions = Be16(data + 4);
  // A packet with two or more questions returns true without any record being read, leaving the
  // record unchanged.
  if (questions >= 2) {
    return true;
  }
  const std::uint16_t counts[3] = {Be16(data + 6), Be16(data + 8), Be16(data + 10)};
  static const char* const kSections[3] = {"answer", "authority", "additional"};

  std::size_t pos = kHeaderSize;
  std::string name;
  // Each question is a name plus 4 bytes of type and class; skipping them leaves pos on the first
  // answer.
  for (std::uint16_t i = 0; i < questions; ++i) {
    std::size_t next = 0;
    if (!ReadName(data, size, pos, &name, &next) || next + 4 > size) {
      return false;
    }
    pos = next + 4;
  }
  for (int section = 0; section < 3; ++section) {
    for (std::uint16_t i = 0; i < counts[section]; ++i) {
      std::size_t next = 0;
      // Every record needs 10 bytes after its name: type, class, ttl and data length.
      if (!ReadName(data, size, pos, &name, &next) || next + 10 > size) {
        return false;
      }
      const std::uint16_t type = Be16(data + next);
      const std::uint16_t rclass = Be16(data + next + 2);
      const std::uint32_t ttl = Be32(data + next + 4);
      const std::size_t rlength = Be16(data + next + 8);
      const std::size_t rdata = next + 10;
      if (rdata + rlength > size) {
        return false;
      }
      if (!HandleRecord(data, rdata, rlength, type, rclass, ttl, sender.constData(), kSections[section], name,
                        record)) {
        return false;
      }
      // Records are walked by their stated length, so data HandleRecord did not read is skipped.
      pos = rdata + rlength;
    }
  }
  return true;
}

}  // namespace ridor
