/*
 * A read-only plain text box with a transparent background and a thin translucent scroll bar set
 * by its style sheet. SetTextColor sets the palette's text colour together with a transparent
 * base, and keyPressEvent swallows Enter.
 */
#include "ui/kit/CTransparentEdit.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace ridor {

CTransparentEdit::CTransparentEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The text can be selected with the keyboard and the mouse but not edited, and links get no
  // interaction.
  setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  setAutoFillBackground(false);
  // Both the widget and its viewport must skip the fill; either one filling would hide the
  // parent's picture.
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral(
      "QPlainTextEdit { background: transparent; border: none; selection-background-color: rgba(255,255,255,70); }"
      "QScrollBar:vertical { background: rgba(255,255,255,28); width: 10px; margin: 0; border-radius: 5px; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,130); min-height: 28px; border-radius: 5px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
  SetTextColor(Qt::white);
}

void CTransparentEdit::SetTextColor(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, color);
  // The base is made transparent on every colour change, so a later SetTextColor keeps the
  // background see-through.
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
}

void CTransparentEdit::keyPressEvent(QKeyEvent* event) {
  // Enter stays in the text box (it wants returns) instead of reaching the
  // dialog's OK action.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepting the event stops it from travelling on to the parent dialog.
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace ridor
