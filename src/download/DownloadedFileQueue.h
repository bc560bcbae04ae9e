#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace ridor {

// One finished download: its position in the selection list and the local
// path of the package file.
struct DownloadedFileInfo {
  std::int32_t index = 0;
  QString path;
};

// First-in first-out hand-over of finished downloads from the download engine
// (appends) to the install worker (takes from the front). The lock is held
// for one append, one count or one removal, never longer.
class DownloadedFileQueue {
 public:
  DownloadedFileQueue() = default;
  DownloadedFileQueue(const DownloadedFileQueue&) = delete;
  DownloadedFileQueue& operator=(const DownloadedFileQueue&) = delete;

  void Append(DownloadedFileInfo entry);
  std::optional<DownloadedFileInfo> TakeFront();
  [[nodiscard]] std::size_t Count() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::deque<DownloadedFileInfo> m_entries;
};

}  // namespace ridor
