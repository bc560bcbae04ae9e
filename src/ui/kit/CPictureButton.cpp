/*
 * Tracks the mouse in m_hot through enter and leave and repaints on each change. paintEvent draws
 * a translucent rounded highlight, then the picture scaled to fit and centred.
 */
#include "ui/kit/CPictureButton.h"

#include "ui/kit/KitAccessibility.h"

#include <QPainter>

namespace ridor {

CPictureButton::CPictureButton(QWidget* parent) : QAbstractButton(parent) {
  // The button never takes keyboard focus.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  InstallKitAccessibility();
}

void CPictureButton::SetPicture(const QPixmap& picture) {
  m_picture = picture;
  update();
}

void CPictureButton::enterEvent(QEnterEvent* event) {
  m_hot = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CPictureButton::leaveEvent(QEvent* event) {
  m_hot = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CPictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The light shows only on an enabled button that is hot or pressed, and a hot button needs a
  // receiver on clicked. So a button nothing listens to shows no hover light. The alpha is 70
  // while pressed and 40 while hot.
  if ((m_hot || isDown()) && isEnabled() && (receivers(SIGNAL(clicked(bool))) > 0 || isDown())) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 70 : 40));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
  if (m_picture.isNull()) {
    return;
  }
  // The picture keeps its proportions and is centred in the button.
  const QSizeF fitted = m_picture.deviceIndependentSize().scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
  // Example: a 32×16 picture in a 24×24 button is scaled to 24×12 and drawn at (0, 6).
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
}

}  // namespace ridor
