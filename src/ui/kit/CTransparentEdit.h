#pragma once

#include <QPlainTextEdit>

namespace ridor {

// A read-only multi-line text box through which the dialog's background
// picture shows. Text colour comes from the dialog (white in every skinned
// dialog). Long paragraphs wrap at word boundaries: the box has only a
// vertical scroll bar, so an unwrapped line would run out of reach.
class CTransparentEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit CTransparentEdit(QWidget* parent = nullptr);

  void SetTextColor(const QColor& color);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ridor
