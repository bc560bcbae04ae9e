/*
 * SetUp fills in whichever caption controls are not null: the pictures, the title font and text,
 * and the tooltips. It connects the clicks of the close and minimise buttons to the dialog's
 * window commands.
 */
#include "ui/kit/DialogCaption.h"

#include "ui/kit/CPictureButton.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/SkinDialog.h"
#include "ui/kit/StandardSkin.h"

#include <QLabel>

#include <utility>

namespace ridor {

void DialogCaption::SetUp(SkinDialog* dialog, const QString& titleText, std::function<void()> onClose) const {
  if (icon != nullptr) {
    icon->SetPicture(LoadIconPicture(127));
  }
  if (title != nullptr) {
    // The font size passed is scaled by the dialog's DPI ratio.
    ApplyDialogFont(title, 16, 17, dialog->DpiZoomInRatio());
    MakeWhiteStatic(title);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setText(titleText);
  }
  // Each step is known by its visible caption; the window title stays
  // "Durorir Update" for the task bar.
  dialog->setAccessibleName(titleText);
  if (close != nullptr) {
    close->SetPicture(LoadPng(146));
    close->setToolTip(QObject::tr("Close"));
    // An empty onClose falls back to the dialog's close command.
    if (!onClose) {
      onClose = [dialog] { dialog->SysCommandClose(); };
    }
    // With the dialog as context, the connection is dropped when the dialog is destroyed. onClose
    // is taken by value, so it can be moved in here.
    QObject::connect(close, &QAbstractButton::clicked, dialog, std::move(onClose));
  }
  if (minimize != nullptr) {
    minimize->SetPicture(LoadPng(147));
    minimize->setToolTip(QObject::tr("Minimize"));
    QObject::connect(minimize, &QAbstractButton::clicked, dialog, [dialog] { dialog->SysCommandMinimize(); });
  }
}

}  // namespace ridor
