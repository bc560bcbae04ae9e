#pragma once

#include "devices/DeviceInfo.h"

#include <QString>

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace ridor {

// The found devices in row order (row i of the device selection list shows
// entry i) and the queue of entry indexes whose catalogue is still to be
// fetched in the background. One lock guards both. Entries are only appended
// until the list is cleared, so an index stays valid while the list lives.
//
// Threads: the full device search (clear, admit), the dialog's thread (admit a
// find at a typed address, row texts, the selected entry), the pre-fetch
// worker (pop an index, read Model, write JsonPath) and the typed-address
// worker (address test). Every method takes the lock; readers get copies.
//
// Bounds: a host on the LAN can answer a search as often and under as many
// names as it likes. A find of the search that is already listed (a network
// device with the same address and model) is not listed again, and the list
// takes at most maxEntries entries; the pre-fetch queue only ever holds
// indexes of entries, so it is bounded the same way.
class DeviceList {
 public:
  // More of the vendor's devices than any one network segment holds.
  static constexpr int kMaxEntries = 256;

  explicit DeviceList(int maxEntries = kMaxEntries) : m_maxEntries(maxEntries) {}
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  // Empties the list (the pre-fetch queue is left alone).
  void Clear();
  // Empties the pre-fetch queue.
  void ClearPrefetchQueue();

  // Appends the record and queues its new index for pre-fetch; returns the
  // index. A network device (scanner or printer) whose address and model an
  // entry has already is not appended ("already in the list" is logged), nor
  // is any record once the list is full (logged); both return -1.
  int AdmitForPrefetch(const DeviceInfo& device);
  // Appends the record without queuing it; returns the index, or -1 (logged)
  // when the list is full.
  int Admit(const DeviceInfo& device);

  // True when an entry has the same VID and PID, compared without regard to case.
  [[nodiscard]] bool FindByVidPid(const QString& vid, const QString& pid) const;
  // True when an entry's IP equals the given text, the whole text.
  [[nodiscard]] bool FindByAddress(const QString& ip) const;

  // Takes the oldest queued index, if any.
  std::optional<int> PopPrefetchIndex();

  [[nodiscard]] int Size() const;
  // A copy of entry index, or nothing when there is no such entry.
  [[nodiscard]] std::optional<DeviceInfo> At(int index) const;
  [[nodiscard]] std::vector<DeviceInfo> Snapshot() const;
  // Sets the JsonPath of entry index; false when there is no such entry.
  bool SetJsonPath(int index, const QString& path);

  // Copies entry selectedRow whole into device when selectedRow is 0 or more
  // and names an entry; otherwise leaves device untouched.
  void GetSelectedDevice(int selectedRow, DeviceInfo& device) const;

 private:
  // Whether device may be appended (and, forPrefetch, queued); logs why not.
  // Called under the lock.
  bool Admissible(const DeviceInfo& device, bool forPrefetch) const;
  // Admit and AdmitForPrefetch: appends an admissible device (and, for the
  // pre-fetch, its index to the pre-fetch queue) under the lock.
  int Append(const DeviceInfo& device, bool forPrefetch);

  const int m_maxEntries;
  mutable std::mutex m_lock;
  std::vector<DeviceInfo> m_DevInfoList;
  std::deque<int> m_DownloadJsonInAdvanceNewIndexPool;
};

}  // namespace ridor
