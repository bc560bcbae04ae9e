#pragma once

#include <QIcon>
#include <QPixmap>

namespace ridor {

// The program's pictures, embedded as Qt resources under their resource
// numbers: PNG pictures (backgrounds, button faces, caption glyphs) and
// icons (program icon, row check marks, device pictograms). A 2× variant is
// chosen automatically on high-density screens. A missing picture gives a null
// pixmap; the surface that would show it stays unpainted.
QPixmap LoadPng(int id);
QPixmap LoadIconPicture(int id);

// The program icon (icon 127) for window icons.
QIcon ProgramIcon();

}  // namespace ridor
