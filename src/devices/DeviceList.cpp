/*
 * Keeps the found device records and the queue of indexes awaiting catalogue pre-fetch behind one
 * mutex. Each public method takes m_lock once. Admit and AdmitForPrefetch go through Append, which
 * holds the lock across the Admissible check and the push, so two threads cannot both pass the
 * size test and overrun m_maxEntries. Readers receive copies, so what they hold does not change
 * when a worker later appends or sets a JsonPath.
 */
#include "devices/DeviceList.h"

#include "shell/Log.h"

namespace ridor {

void DeviceList::Clear() {
  std::lock_guard lock(m_lock);
  m_DevInfoList.clear();
}

void DeviceList::ClearPrefetchQueue() {
  std::lock_guard lock(m_lock);
  m_DownloadJsonInAdvanceNewIndexPool.clear();
}

bool DeviceList::Admissible(const DeviceInfo& device, bool forPrefetch) const {
  if (forPrefetch && device.ConnectType != ConnectUsb) {
    const QString ip = device.IP.str();
    const QString model = device.Model.str();
    for (const DeviceInfo& entry : m_DevInfoList) {
      if (entry.ConnectType != ConnectUsb && entry.IP.str() == ip && entry.Model.str() == model) {
        LogText(QStringLiteral("CSelectScannerDlg - already in the list"));
        return false;
      }
    }
  }
  // The queue is checked as well, because it shrinks only when the pre-fetch worker pops and Clear
  // leaves it alone. With 256 indexes still queued, further pre-fetch admissions are refused even
  // after Clear has emptied the list.
  if (static_cast<int>(m_DevInfoList.size()) >= m_maxEntries ||
      (forPrefetch && static_cast<int>(m_DownloadJsonInAdvanceNewIndexPool.size()) >= m_maxEntries)) {
    LogF("CSelectScannerDlg - the device list is full (%d entries), device not added", m_maxEntries);
    return false;
  }
  return true;
}

int DeviceList::AdmitForPrefetch(const DeviceInfo& device) { return Append(device, true); }

int DeviceList::Admit(const DeviceInfo& device) { return Append(device, false); }

int DeviceList::Append(const DeviceInfo& device, bool forPrefetch) {
  std::lock_guard lock(m_lock);
  if (!Admissible(device, forPrefetch)) {
    return -1;
  }
  m_DevInfoList.push_back(device);
  // Computed while the lock is still held, so it names the record just pushed and not one pushed
  // by another thread in between.
  const int index = static_cast<int>(m_DevInfoList.size()) - 1;
  if (forPrefetch) {
    m_DownloadJsonInAdvanceNewIndexPool.push_back(index);
  }
  return index;
}

bool DeviceList::FindByVidPid(const QString& vid, const QString& pid) const {
  std::lock_guard lock(m_lock);
  for (const DeviceInfo& entry : m_DevInfoList) {
    if (entry.VID.str().compare(vid, Qt::CaseInsensitive) == 0 &&
        entry.PID.str().compare(pid, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

bool DeviceList::FindByAddress(const QString& ip) const {
  std::lock_guard lock(m_lock);
  for (const DeviceInfo& entry : m_DevInfoList) {
    if (entry.IP.str() == ip) {
      return true;
    }
  }
  return false;
}

std::optional<int> DeviceList::PopPrefetchIndex() {
  std::lock_guard lock(m_lock);
  if (m_DownloadJsonInAdvanceNewIndexPool.empty()) {
    return std::nullopt;
  }
  const int index = m_DownloadJsonInAdvanceNewIndexPool.front();
  m_DownloadJsonInAdvanceNewIndexPool.pop_front();
  return index;
}

int DeviceList::Size() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_DevInfoList.size());
}

std::optional<DeviceInfo> DeviceList::At(int index) const {
  std::lock_guard lock(m_lock);
  if (index < 0 || index >= static_cast<int>(m_DevInfoList.size())) {
    return std::nullopt;
  }
  return m_DevInfoList[static_cast<std::size_t>(index)];
}

std::vector<DeviceInfo> DeviceList::Snapshot() const {
  std::lock_guard lock(m_lock);
  return m_DevInfoList;
}

bool DeviceList::SetJsonPath(int index, const QString& path) {
  std::lock_guard lock(m_lock);
  if (index < 0 || index >= static_cast<int>(m_DevInfoList.size())) {
    return false;
  }
  m_DevInfoList[static_cast<std::size_t>(index)].JsonPath.set(path);
  return true;
}

// Calls At rather than locking here, because At takes m_lock itself and std::mutex is not
// recursive.
void DeviceList::GetSelectedDevice(int selectedRow, DeviceInfo& device) const {
  if (selectedRow < 0) {
    return;
  }
  if (auto entry = At(selectedRow)) {
    device = *entry;
  }
}

}  // namespace ridor
