#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace ridor {

// A flat button that shows only a picture (caption buttons, the program icon
// at the top left), drawn over the dialog's background; a soft light marks
// it while the mouse is over it.
class CPictureButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CPictureButton(QWidget* parent = nullptr);

  void SetPicture(const QPixmap& picture);
  [[nodiscard]] const QPixmap& Picture() const { return m_picture; }
  // A decorative picture (the program icon) is no control: screen readers
  // get it as a graphic without an action. Set before the dialog is shown.
  void SetDecorative(bool decorative) { m_decorative = decorative; }
  [[nodiscard]] bool IsDecorative() const { return m_decorative; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap m_picture;
  bool m_hot = false;
  bool m_decorative = false;
};

}  // namespace ridor
