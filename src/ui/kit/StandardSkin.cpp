#include "ui/kit/StandardSkin.h"

#include "shell/Log.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/SkinDialog.h"

#include <QLabel>

namespace ridor {

namespace {
const QColor kButtonText(0xDE, 0xDE, 0xDE);
}

void SkinPushButton(CButtonST* button) {
  const QPixmap face = LoadPng(155);
  button->SetBitmaps(face, Qt::black, face, Qt::black, face, Qt::black, false);
  button->SetAlign(CButtonST::ST_ALIGN_OVERLAP, false);
  button->SetColor(CButtonST::BTNST_COLOR_FG_IN, kButtonText, false);
  button->SetColor(CButtonST::BTNST_COLOR_FG_OUT, kButtonText, false);
  button->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, kButtonText, false);
  // The face covers the button; the corners it leaves out show the dialog.
  button->DrawTransparent(true, false);
  button->DrawBorder(false, true);
}

void MakeWhiteStatic(QLabel* label) {
  label->setAttribute(Qt::WA_TranslucentBackground, true);
  label->setAutoFillBackground(false);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Window, Qt::transparent);
  label->setPalette(palette);
}

void SetUpCaptionIcon(CPictureButton* icon) {
  icon->SetPicture(LoadIconPicture(127));
  icon->setAccessibleName(QStringLiteral("Durorir Update"));
}

void SetUpCloseButton(SkinDialog* dialog, CPictureButton* close) {
  close->SetPicture(LoadPng(146));
  close->setAccessibleName(QObject::tr("Close"));
  close->setToolTip(QObject::tr("Close"));
  QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->SysCommandClose(); });
}

void SetUpMinimizeButton(SkinDialog* dialog, CPictureButton* minimize) {
  minimize->SetPicture(LoadPng(147));
  minimize->setAccessibleName(QObject::tr("Minimize"));
  minimize->setToolTip(QObject::tr("Minimize"));
  QObject::connect(minimize, &QAbstractButton::clicked, dialog, [dialog] { dialog->SysCommandMinimize(); });
}

void LogDialogInit(const char* className, bool isLangDE, double dpiZoomInRatio) {
  LogF("%s - OnInitDialog()", className);
  LogF("%s - bIsLangDE: %d", className, isLangDE ? 1 : 0);
  LogF("%s - m_dpiZoomInRatio: %f", className, dpiZoomInRatio);
}

}  // namespace ridor
