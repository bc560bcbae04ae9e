#pragma once

namespace ridor {

// Results of a modal dialog, with the values the dialogs' callers compare
// against (a dialog may end with any other number of its own).
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

}  // namespace ridor
