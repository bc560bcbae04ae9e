#pragma once

#include "devices/DeviceInfo.h"
#include "platform/FixedText.h"
#include "shell/DialogPort.h"

#include <cstdint>
#include <type_traits>

namespace ridor {

// One item picked from a catalogue: a driver or an application offered for
// the user's system. A plain value record of fixed size, copied by value into
// the item list, the selection list and across threads; it owns nothing. A new
// record is all zeros. Texts longer than a field are cut to fit.
struct ItemInfo {
  std::uint8_t RowIndex = 0;         // row in the main dialog, 0-9
  FixedText<64> DisplayName;         // "display_name"
  FixedText<32> SizeInMB;            // "package_size" unchanged
  double SizeValue = 0.0;            // "package_size" as a number
  FixedText<256> URL;                // "download_url"
  FixedText<32> Version;             // "lang_version"
  DialogPort* Owner = nullptr;       // the main dialog that owns the row (not owned)
  LabelPort* StatusLabel = nullptr;  // the row's status label (not owned)
  std::int32_t Installed = 0;        // 1 once the item's install recipe has run
  FixedText<256> DownLoadFileName;   // "file_name": local name of the download
  DeviceInfo DeviceCopy;             // the main dialog's device when read
  FixedText<64> VersionTag;          // cut from the file name; may be empty
};

static_assert(std::is_trivially_copyable_v<ItemInfo>);

}  // namespace ridor
