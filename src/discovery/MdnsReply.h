#pragma once

#include "devices/DeviceInfo.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace ridor {

// Reads one received mDNS datagram (network input: any bytes at all) and
// hands every record of its answer, authority and additional sections to the
// record handler, which logs it and fills record: IP from an A record,
// Vendor and Model from the TXT keys usb_MFG and usb_MDL. sender is the
// numeric "address:port" text of the datagram's source, for the log.
//
// A reply with two or more questions is ignored. A name or record that runs
// past the end of the datagram, a compression pointer outside it, or more
// than a few dozen pointer jumps in one name end the parsing of the datagram;
// what was set before stays in record. Never reads outside [data, data+size).
// Returns false when parsing ended early.
bool HandleMdnsReply(const std::uint8_t* data, std::size_t size, const QByteArray& sender, DeviceInfo& record);

}  // namespace ridor
