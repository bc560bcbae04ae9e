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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap m_picture;
  bool m_hot = false;
};

}  // namespace ridor
