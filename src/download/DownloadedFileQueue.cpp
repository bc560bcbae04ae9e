/*
 * Hands finished downloads from the engine to the install worker, first in first out; each method
 * holds the mutex for one deque operation only.
 */
#include "download/DownloadedFileQueue.h"

#include <utility>

namespace ridor {

void DownloadedFileQueue::Append(DownloadedFileInfo entry) {
  std::lock_guard lock(m_lock);
  m_entries.push_back(std::move(entry));
}

std::optional<DownloadedFileInfo> DownloadedFileQueue::TakeFront() {
  std::lock_guard lock(m_lock);
  if (m_entries.empty()) {
    return std::nullopt;
  }
  // Moves the entry out before popping it, so the caller receives it by value.
  DownloadedFileInfo front = std::move(m_entries.front());
  m_entries.pop_front();
  return front;
}

std::size_t DownloadedFileQueue::Count() const {
  std::lock_guard lock(m_lock);
  return m_entries.size();
}

void DownloadedFileQueue::Clear() {
  std::lock_guard lock(m_lock);
  m_entries.clear();
}

}  // namespace ridor
