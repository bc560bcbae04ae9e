// Arbitrary datagrams to the mDNS reply parser and its record handler, as
// they arrive from any host of the LAN.
#include "FuzzInput.h"

#include "discovery/MdnsReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  ridor::DeviceInfo record;
  ridor::HandleMdnsReply(data, size, QByteArray("192.0.2.1:5353"), record);
  return 0;
}
