/*
 * Keeps one ItemOutcome per selection entry behind a single mutex: Reset sizes the list, Update
 * edits one entry in place under the lock, and At, Snapshot and Size hand out copies or counts, so
 * no caller holds a reference into the vector. ItemResultText maps each result to its fixed text.
 */
#include "download/RunReport.h"

namespace ridor {

void RunReport::Reset(std::size_t count) {
  const std::lock_guard lock(m_lock);
  // assign replaces every earlier entry, so the outcomes of a previous run are dropped rather than
  // merged; with count 0 Update ignores every index.
  m_items.assign(count, ItemOutcome{});
}

void RunReport::Update(std::size_t index, const std::function<void(ItemOutcome&)>& change) {
  const std::lock_guard lock(m_lock);
  if (index < m_items.size()) {
    change(m_items[index]);
  }
}

ItemOutcome RunReport::At(std::size_t index) const {
  const std::lock_guard lock(m_lock);
  return index < m_items.size() ? m_items[index] : ItemOutcome{};
}

std::vector<ItemOutcome> RunReport::Snapshot() const {
  const std::lock_guard lock(m_lock);
  return m_items;
}

std::size_t RunReport::Size() const {
  const std::lock_guard lock(m_lock);
  return m_items.size();
}

const char* ItemResultText(ItemResult result) {
  switch (result) {
    case ItemResult::Pending:
      return "pending";
    case ItemResult::Downloading:
      return "downloading";
    case ItemResult::Downloaded:
      return "downloaded";
    case ItemResult::DownloadFailed:
      return "download-failed";
    case ItemResult::Cancelled:
      return "cancelled";
    case ItemResult::Installed:
      return "installed";
    case ItemResult::InstallFailed:
      return "install-failed";
    case ItemResult::Refused:
      return "refused";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from another number;
  // it then reads as pending.
  return "pending";
}

}  // namespace ridor
