#pragma once

#include "shell/Worker.h"
#include "transfer/HttpTransport.h"
#include "transfer/TransferFile.h"

#include <cstdint>
#include <functional>

namespace ridor {

// Size of the read buffer of a transfer: the most a single read asks for.
inline constexpr int kHttpReadBufferSize = 65536;

// How one transfer reads its body. The hooks run on the reading thread,
// between reads; each may be empty.
struct BodyReadPolicy {
  // The most a single read asks for.
  int bufferSize = kHttpReadBufferSize;
  // The size the server announced, 0 for none: an empty read once the body
  // has reached it ends the body.
  std::uint64_t expectedBytes = 0;
  // The empty read, counted from the last read that brought bytes, that ends
  // a body short of expectedBytes: 1 ends the body at its first empty read.
  int emptyReadLimit = 1;
  // Looked at before every read: once it reads non-zero the loop ends
  // without reading (the transport's abort flag cuts a waiting read short).
  const StopFlag* cancel = nullptr;
  // Asked before every read: true while the transfer is paused, after it has
  // waited one poll; the loop then looks at cancel and pause again without
  // reading, which keeps the connection and pauses the transfer.
  std::function<bool()> pause;
  // Just before each read (the callers' "...ReadData()" log line).
  std::function<void()> beforeRead;
  // After each read that did not fail, empty ones included: its size and the
  // bytes received so far (progress and log lines).
  std::function<void(int read, std::uint64_t received)> afterRead;
};

// How the loop ended. At most one of readError, writeError and cancelled is
// set; none when the body ended.
struct BodyReadResult {
  std::uint64_t received = 0;
  int readError = 0;   // the transport's code of a failed read
  int writeError = 0;  // TransferFile::Append's error (a limit, or errno)
  bool cancelled = false;
};

// The one read-body-to-file loop of every transfer: reads request's body in
// reads of up to policy.bufferSize bytes and appends each to file (opened by
// the caller), until the body ends, a read or a write fails, or policy.cancel
// is set. A failure stops at once; the file keeps what was written, except
// when a limit of TransferFile removed it. Blocks the calling thread.
BodyReadResult ReadBodyToFile(TransportRequest& request, TransferFile& file, const BodyReadPolicy& policy);

}  // namespace ridor
