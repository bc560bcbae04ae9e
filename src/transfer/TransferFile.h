#pragma once

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace ridor {

// What every download leaves available on the file system of the working
// folder, counted as an unprivileged user sees it: the program runs as root,
// which may also fill the blocks a file system keeps back for root, and
// those are not counted at all.
inline constexpr std::uint64_t kDownloadFreeSpaceReserve = 16ull * 1024 * 1024;

// Whether bytes can be written to path and still leave the reserve; a file
// already at path counts as free (a transfer replaces it). A file system that
// cannot be queried counts as having room.
bool HasRoomFor(const QString& path, std::uint64_t bytes);

// SHA-256 of the file at path as lowercase hex, read 1 MiB at a time; empty
// when it cannot be read whole.
QString Sha256Of(const QString& path);

// The local file one transfer writes its body into, with the limits every
// download keeps: never more than maxBytes in the file, nor more than the
// server announced, and never less than
// kDownloadFreeSpaceReserve left available, checked before the file is
// touched (for the size the server announced) and before every write. A body
// that passes either limit is stopped: nothing more is written and the file
// is removed. Errors are errno values, shown in the transfers' texts as
// "Error WriteFile. GetLastError() : %d": EFBIG for a body over its limit,
// ENOSPC for one that does not fit. One object per transfer, one thread.
class TransferFile {
 public:
  // prefix is the transfer's log prefix ("CRidorirOzorazDlg - ").
  TransferFile(const QString& path, std::uint64_t maxBytes, const char* prefix);
  ~TransferFile();
  TransferFile(const TransferFile&) = delete;
  TransferFile& operator=(const TransferFile&) = delete;

  // expectedBytes is the announced size, 0 when none was announced: EFBIG
  // when it is above maxBytes, ENOSPC when it does not fit, else 0. The file
  // is not touched. From then on the limit is the smaller of expectedBytes
  // (when not 0) and maxBytes: a body longer than announced is stopped.
  int CheckAnnounced(std::uint64_t expectedBytes);
  // CheckAnnounced, then creates the file or truncates it; a failure to do
  // so gives that errno.
  int Open(std::uint64_t expectedBytes);
  // Appends size bytes: EFBIG when they would take the file past maxBytes,
  // ENOSPC when they would leave less than the reserve (the file is then
  // closed and removed); a failed write gives its errno and keeps the file.
  int Append(const char* data, std::size_t size);
  void Close();

  // Whether an error of Open or Append is one of the limits above.
  static bool IsLimit(int error);

 private:
  int Refuse(int error);

  QFile m_file;
  std::uint64_t m_maxBytes;
  const char* m_prefix;
  std::uint64_t m_written = 0;
};

}  // namespace ridor
