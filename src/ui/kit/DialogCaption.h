#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QLabel;

namespace ridor {

class CPictureButton;
class SkinDialog;

// Where a dialog's template puts its caption row, in dialog units. A null
// rectangle: the template has no such control.
struct CaptionLayout {
  QRect icon = {};      // 1009: the program icon, at the left
  QRect title = {};     // 1008: the title text
  QRect close = {};     // 1007
  QRect minimize = {};  // 1006
};

// The caption row every dialog draws itself, as it has no window frame. The
// controls belong to the dialog (SkinDialog::PlaceCaption places them under
// their ids); a control the layout leaves out is null. GUI thread only.
struct DialogCaption {
  CPictureButton* icon = nullptr;
  QLabel* title = nullptr;
  CPictureButton* close = nullptr;
  CPictureButton* minimize = nullptr;

  // From the dialog's OnInitDialog: the program icon (picture icon 127, no
  // action); the title as white text on the dialog's picture, left-aligned
  // and centred vertically, "Verdana" 16 (German) or 17; the close picture
  // (146), whose click runs onClose, by default the window's close command
  // (SysCommandClose); the minimise picture (147), whose click minimises the
  // window. The dialog's accessible name becomes titleText.
  void SetUp(SkinDialog* dialog, const QString& titleText, std::function<void()> onClose = {}) const;
};

}  // namespace ridor
