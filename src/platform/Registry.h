#pragma once

#include <QString>

#include <cstdint>

namespace ridor {

// Reads a 4-byte value below the machine's registry root (HKEY_LOCAL_MACHINE).
// False when the key or the value cannot be read; *value is then left as it
// was. Linux has no registry: every read reports the value as absent. Any
// thread.
bool ReadMachineRegistryDword(const QString& key, const QString& valueName, std::uint32_t* value);

}  // namespace ridor
