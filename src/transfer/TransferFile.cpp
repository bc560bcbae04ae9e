/*
 * Writes a transfer's body to a local file within size and free-space limits, and hashes finished
 * files. Open calls CheckAnnounced, which may lower the limit to the announced size. Each Append
 * then checks the remaining limit and the current free space before writing. A limit breach goes
 * through Refuse, which closes and deletes the file.
 */
#include "transfer/TransferFile.h"

#include "platform/PackageFolder.h"
#include "shell/Log.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <cerrno>

namespace ridor {

namespace {

// Bytes available on the file system of folder; false when it cannot be
// queried.
bool AvailableBytes(const QString& folder, std::uint64_t* bytes) {
  std::uint64_t files = 0;
  // The count of free files is queried along with the bytes but not used.
  return FreeSpaceOf(folder, bytes, &files);
}

}  // namespace

bool HasRoomFor(const QString& path, std::uint64_t bytes) {
  const QFileInfo info(path);
  std::uint64_t available = 0;
  if (!AvailableBytes(info.absolutePath(), &available)) {
    return true;
  }
  if (info.isFile()) {
    available += static_cast<std::uint64_t>(info.size());
  }
  // Checking available >= reserve first keeps the unsigned subtraction from wrapping. Example: 100
  // MiB free plus a 10 MiB old file gives 110 MiB; minus 16 MiB leaves 94 MiB for bytes.
  return available >= kDownloadFreeSpaceReserve && available - kDownloadFreeSpaceReserve >= bytes;
}

TransferFile::TransferFile(const QString& path, std::uint64_t maxBytes, const char* prefix)
    : m_file(path), m_maxBytes(maxBytes), m_prefix(prefix) {}

TransferFile::~TransferFile() { Close(); }

int TransferFile::CheckAnnounced(std::uint64_t expectedBytes) {
  if (expectedBytes > m_maxBytes) {
    LogF("%sAnnounced size %llu is above the largest allowed, %llu", m_prefix,
         static_cast<unsigned long long>(expectedBytes), static_cast<unsigned long long>(m_maxBytes));
    return EFBIG;
  }
  if (!HasRoomFor(m_file.fileName(), expectedBytes)) {
    LogF("%sNo room for %llu bytes beside the free space kept", m_prefix,
         static_cast<unsigned long long>(expectedBytes));
    return ENOSPC;
  }
  // Zero means nothing was announced, so maxBytes stays the limit. Example: maxBytes 50 MB,
  // announced 20 MB gives a limit of 20 MB.
  if (expectedBytes != 0) {
    m_maxBytes = expectedBytes;
  }
  return 0;
}

int TransferFile::Open(std::uint64_t expectedBytes) {
  if (const int rc = CheckAnnounced(expectedBytes); rc != 0) {
    return rc;
  }
  // Counting restarts at zero, because Open truncates the file.
  m_written = 0;
  // errno is cleared so a failure that leaves it unset reports ENOENT rather than an older value.
  // An empty file name also gives ENOENT.
  errno = 0;
  if (m_file.fileName().isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    return errno != 0 ? errno : ENOENT;
  }
  return 0;
}

int TransferFile::Append(const char* data, std::size_t size) {
  // The check compares against the room left instead of computing m_written + size.
  if (size > m_maxBytes - m_written) {
    LogF("%sBody larger than %llu bytes, stopped", m_prefix, static_cast<unsigned long long>(m_maxBytes));
    return Refuse(EFBIG);
  }
  // Checked before every write: other writers share the file system.
  std::uint64_t available = 0;
  // When free space cannot be queried, the write goes ahead.
  if (AvailableBytes(QFileInfo(m_file.fileName()).absolutePath(), &available) &&
      (available < kDownloadFreeSpaceReserve || available - kDownloadFreeSpaceReserve < size)) {
    LogF("%sFree space below %llu bytes, stopped", m_prefix,
         static_cast<unsigned long long>(kDownloadFreeSpaceReserve));
    return Refuse(ENOSPC);
  }
  errno = 0;
  const auto wanted = static_cast<qint64>(size);
  // A short or failed write returns its errno (EIO when none is set) without Refuse, so the
  // partial file stays.
  if (m_file.write(data, wanted) != wanted) {
    return errno != 0 ? errno : EIO;
  }
  m_written += size;
  return 0;
}

void TransferFile::Close() {
  if (m_file.isOpen()) {
    m_file.close();
  }
}

bool TransferFile::IsLimit(int error) { return error == EFBIG || error == ENOSPC; }

int TransferFile::Refuse(int error) {
  Close();
  // The file is closed first, then removed, and the count is reset.
  m_file.remove();
  m_written = 0;
  return error;
}

QString Sha256Of(const QString& path) {
  constexpr qint64 kChunk = 1024 * 1024;
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    return {};
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  while (!file.atEnd()) {
    const QByteArray chunk = file.read(kChunk);
    // An empty read before the end means a read error, so the function returns empty rather than a
    // hash of part of the file.
    if (chunk.isEmpty()) {
      return {};
    }
    hash.addData(chunk);
  }
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace ridor
