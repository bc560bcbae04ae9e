#include "ui/kit/ControlLabelPort.h"

#include "ui/kit/CStatusLabel.h"

#include "ui/kit/GuiThread.h"
#include "ui/kit/SkinDialog.h"

#include <QAbstractButton>
#include <QLabel>

namespace ridor {

void ControlLabelPort::SetTextAndRepaint(const QString& text) {
  RunOnGuiThread(m_dialog, [this, &text] {
    QWidget* control = m_dialog->GetDlgItem(m_id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
      // Screen readers get the text without its animation, once per change,
      // and a row's download percentage as its progress value.
      const SpokenStatus spoken = SpeakableStatus(text);
      SetLabelText(label, text, spoken.text);
      if (auto* status = qobject_cast<CStatusLabel*>(label); status != nullptr && spoken.percent >= 0) {
        status->SetProgress(spoken.percent);
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(text);
    } else {
      return;
    }
    // The control is transparent: repainting it repaints the dialog's
    // background under it first, so the old text disappears.
    control->repaint();
  });
}

}  // namespace ridor
