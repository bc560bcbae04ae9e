// libFuzzer entry: feeds arbitrary datagrams to the mDNS reply parser and its
// record handler (see CMakeLists.txt for the build and run commands).
#include "discovery/MdnsReply.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    // The handler copies every record line to standard output.
    return std::freopen("/dev/null", "w", stdout) != nullptr;
  }();
  (void)quiet;
  ridor::DeviceInfo record;
  ridor::HandleMdnsReply(data, size, QByteArray("192.0.2.1:5353"), record);
  return 0;
}
