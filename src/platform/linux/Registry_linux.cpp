#include "platform/Registry.h"

namespace ridor {

bool ReadMachineRegistryDword(const QString& /*key*/, const QString& /*valueName*/, std::uint32_t* /*value*/) {
  return false;
}

}  // namespace ridor
