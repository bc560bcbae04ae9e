/*
 * Applies the common skin: push buttons get face picture 155 with fixed light text in every state,
 * and labels get white text on a see-through background.
 */
#include "ui/kit/StandardSkin.h"

#include "ui/kit/CButtonST.h"
#include "ui/kit/Pictures.h"

#include <QLabel>

namespace ridor {

namespace {
const QColor kButtonText(0xDE, 0xDE, 0xDE);
}

void SkinPushButton(CButtonST* button) {
  const QPixmap face = LoadPng(155);
  // The same face serves the in, out and focus states, each with black as the colour left out.
  button->SetBitmaps(face, Qt::black, face, Qt::black, face, Qt::black, false);
  button->SetAlign(CButtonST::ST_ALIGN_OVERLAP, false);
  button->SetColor(CButtonST::BTNST_COLOR_FG_IN, kButtonText, false);
  button->SetColor(CButtonST::BTNST_COLOR_FG_OUT, kButtonText, false);
  button->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, kButtonText, false);
  // The face covers the button; the corners it leaves out show the dialog.
  button->DrawTransparent(true, false);
  // No border is drawn, so the face picture alone frames the button.
  button->DrawBorder(false, true);
}

void MakeWhiteStatic(QLabel* label) {
  // Translucency without auto-fill keeps the label from painting a background, so the dialog's
  // picture shows under the text.
  label->setAttribute(Qt::WA_TranslucentBackground, true);
  label->setAutoFillBackground(false);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Window, Qt::transparent);
  label->setPalette(palette);
}

}  // namespace ridor
