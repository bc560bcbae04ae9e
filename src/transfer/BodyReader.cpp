/*
 * One loop checks cancel, then pause, then reads one buffer and appends it to the file. A
 * cancelled or paused transfer therefore starts no read, and a failed read or write stops the loop
 * with its code in the result.
 */
#include "transfer/BodyReader.h"

#include <algorithm>
#include <vector>

namespace ridor {

BodyReadResult ReadBodyToFile(TransportRequest& request, TransferFile& file, const BodyReadPolicy& policy) {
  BodyReadResult result;
  // A bufferSize below 1 is raised to 1, so that the buffer and each read have room.
  const int capacity = std::max(policy.bufferSize, 1);
  std::vector<char> buffer(static_cast<std::size_t>(capacity));
  int emptyReads = 0;
  for (;;) {
    if (policy.cancel != nullptr && policy.cancel->load() != 0) {
      result.cancelled = true;
      break;
    }
    if (policy.pause && policy.pause()) {
      continue;
    }
    if (policy.beforeRead) {
      policy.beforeRead();
    }
    int read = 0;
    if (const int rc = request.ReadData(buffer.data(), capacity, &read); rc != 0) {
      result.readError = rc;
      break;
    }
    result.received += static_cast<std::uint64_t>(read);
    if (policy.afterRead) {
      policy.afterRead(read, result.received);
    }
    if (read == 0) {
      // With expectedBytes 1000 and 1000 received, the first empty read ends the body; short of
      // that, empty reads count up to emptyReadLimit.
      const bool complete = policy.expectedBytes != 0 && result.received == policy.expectedBytes;
      if (complete || ++emptyReads >= policy.emptyReadLimit) {
        break;
      }
      continue;
    }
    emptyReads = 0;
    if (const int rc = file.Append(buffer.data(), static_cast<std::size_t>(read)); rc != 0) {
      result.writeError = rc;
      break;
    }
  }
  return result;
}

}  // namespace ridor
