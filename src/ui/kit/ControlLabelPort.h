#pragma once

#include "shell/DialogPort.h"

namespace ridor {

class SkinDialog;

// A worker's handle on one text control of a dialog (DialogPort::Control).
// Setting the text runs on the GUI thread and repaints the control at once;
// the calling worker waits until that is done. A label's accessible name
// follows the text without its animation (SpeakableStatus).
class ControlLabelPort : public LabelPort {
 public:
  ControlLabelPort(SkinDialog* dialog, int id) : m_dialog(dialog), m_id(id) {}
  void SetTextAndRepaint(const QString& text) override;

 private:
  SkinDialog* m_dialog;
  int m_id;
};

}  // namespace ridor
