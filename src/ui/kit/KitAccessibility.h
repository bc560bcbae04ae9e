#pragma once

namespace ridor {

// Teaches Qt's accessibility how the kit's own controls present themselves:
// a decorative picture (the program icon) as a graphic without an action,
// the dots between the fields of the address box as separators without a
// name, and a row's status label as a text that carries a progress value.
// Installed once per process; every dialog does it on construction.
void InstallKitAccessibility();

// The dynamic property that marks a label as a separator (set to true).
inline constexpr const char* kSeparatorProperty = "ridorSeparator";

}  // namespace ridor
