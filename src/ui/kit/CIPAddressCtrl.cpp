/*
 * Four line edits separated by dot labels make up one address box. Each edit's textChanged runs
 * OnEdited, which caps the value at 255, emits FieldChanged and moves on to the next field after a
 * third digit. The control also filters each edit's key presses in eventFilter to move between
 * fields with dot, space, Backspace and the arrow keys. GetAddress, SetAddress and ClearAddress
 * read and write the four edits directly; m_fields is filled in the constructor before anything
 * else reads it.
 */
#include "ui/kit/CIPAddressCtrl.h"

#include "ui/kit/KitAccessibility.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ridor {

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent) {
  InstallKitAccessibility();
  setAttribute(Qt::WA_StyledBackground, true);
  setObjectName(QStringLiteral("ipAddress"));
  setStyleSheet(
      QStringLiteral("ridor--CIPAddressCtrl { background: white; border: 1px solid #7a9cc0; border-radius: 3px; }"
                     "QLineEdit { background: transparent; border: none; color: #1b2a3a; }"
                     "QLabel { color: #1b2a3a; background: transparent; }"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(0);
  // The validator is shared by all four edits and owned by the control. It accepts only zero to
  // three digits, so a field never holds a sign or a letter, but values such as 300 still pass and
  // are capped in OnEdited.
  auto* validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
  for (int i = 0; i < 4; ++i) {
    auto* field = new QLineEdit(this);
    field->setValidator(validator);
    field->setMaxLength(3);
    field->setAlignment(Qt::AlignCenter);
    field->setAccessibleName(tr("IP address, field %1 of 4").arg(i + 1));
    // eventFilter sees each edit's key presses before the edit itself handles them.
    field->installEventFilter(this);
    // The index is captured by value, so each edit reports its own position to OnEdited.
    connect(field, &QLineEdit::textChanged, this, [this, i] { OnEdited(i); });
    m_fields[static_cast<std::size_t>(i)] = field;
    layout->addWidget(field, 1);
    if (i < 3) {
      // A separator to screen readers, not three labels named ".": marked
      // before its text is set, as that is when Qt first asks what it is.
      auto* dot = new QLabel(this);
      dot->setProperty(kSeparatorProperty, true);
      dot->setText(QStringLiteral("."));
      dot->setAlignment(Qt::AlignCenter);
      layout->addWidget(dot);
    }
  }
  // Focus given to the control lands on the first field, and the tab chain walks fields 1 to 4 in
  // order.
  setFocusProxy(m_fields[0]);
  setFocusPolicy(Qt::StrongFocus);
  for (int i = 0; i < 3; ++i) {
    setTabOrder(m_fields[static_cast<std::size_t>(i)], m_fields[static_cast<std::size_t>(i + 1)]);
  }
}

QLineEdit* CIPAddressCtrl::Field(int index) const {
  // An index outside 0..3 gives null instead of reading past the array.
  return index >= 0 && index < 4 ? m_fields[static_cast<std::size_t>(index)] : nullptr;
}

bool CIPAddressCtrl::IsBlank() const {
  for (const QLineEdit* field : m_fields) {
    if (!field->text().isEmpty()) {
      return false;
    }
  }
  return true;
}

int CIPAddressCtrl::GetAddress(std::array<std::uint8_t, 4>& fields) const {
  int filled = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const QString text = m_fields[i]->text();
    // Capping at 255 before the cast keeps the byte from wrapping: "300" would give 255, not 44. A
    // blank field reads as 0 but is not counted as filled.
    fields[i] = text.isEmpty() ? 0 : static_cast<std::uint8_t>(std::min(255, text.toInt()));
    filled += text.isEmpty() ? 0 : 1;
  }
  // Example: the fields "10", "", "5", "" give {10, 0, 5, 0} and a return of 2.
  return filled;
}

void CIPAddressCtrl::SetAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  const std::array<std::uint8_t, 4> values{a, b, c, d};
  for (std::size_t i = 0; i < 4; ++i) {
    // Each setText fires textChanged and so OnEdited, which emits FieldChanged once per field. A
    // field without focus does not move the focus on, even with three digits.
    m_fields[i]->setText(QString::number(values[i]));
  }
}

void CIPAddressCtrl::ClearAddress() {
  for (QLineEdit* field : m_fields) {
    // clear emits FieldChanged with -1 only for fields that held text, since an already empty
    // field's text does not change.
    field->clear();
  }
}

void CIPAddressCtrl::OnEdited(int index) {
  QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
  const QString text = field->text();
  // A blank field maps to -1, the value FieldChanged reports for it.
  int value = text.isEmpty() ? -1 : text.toInt();
  if (value > 255) {
    // Out of range: the field takes the largest value it can hold.
    value = 255;
    field->setText(QStringLiteral("255"));
    return;  // setText re-enters with the corrected value
  }
  emit FieldChanged(index, value);
  // The focus moves on only while the user is typing at the end of a focused field that is not the
  // last one. For example, typing "192" in field 0 moves to field 1 and selects its text, so the
  // next digits replace it.
  if (text.size() == 3 && field->hasFocus() && field->cursorPosition() == 3 && index < 3) {
    QLineEdit* next = m_fields[static_cast<std::size_t>(index + 1)];
    next->setFocus(Qt::OtherFocusReason);
    next->selectAll();
  }
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) {
    return QWidget::eventFilter(watched, event);
  }
  int index = -1;
  for (int i = 0; i < 4; ++i) {
    if (watched == m_fields[static_cast<std::size_t>(i)]) {
      index = i;
    }
  }
  if (index < 0) {
    return QWidget::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  QLineEdit* field = m_fields[static_cast<std::size_t>(index)];
  // Dot and space are always consumed in fields 0 to 2 and never reach the edit. They move on only
  // when the current field has text, so repeated dots cannot skip over empty fields. In field 3
  // they fall through to the edit, and its validator rejects them.
  if ((key->key() == Qt::Key_Period || key->key() == Qt::Key_Space) && index < 3) {
    if (!field->text().isEmpty()) {
      QLineEdit* next = m_fields[static_cast<std::size_t>(index + 1)];
      next->setFocus(Qt::OtherFocusReason);
      next->selectAll();
    }
    return true;
  }
  // Backspace with the cursor at the start of fields 1 to 3, and no selection, jumps to the end of
  // the previous field without deleting anything.
  if (key->key() == Qt::Key_Backspace && field->cursorPosition() == 0 && !field->hasSelectedText() && index > 0) {
    QLineEdit* previous = m_fields[static_cast<std::size_t>(index - 1)];
    previous->setFocus(Qt::OtherFocusReason);
    previous->end(false);
    return true;
  }
  // Right at the end of a field enters the next field at its start; Left at the start of a field
  // enters the previous field at its end.
  if (key->key() == Qt::Key_Right && field->cursorPosition() == field->text().size() && index < 3) {
    QLineEdit* next = m_fields[static_cast<std::size_t>(index + 1)];
    next->setFocus(Qt::OtherFocusReason);
    next->home(false);
    return true;
  }
  if (key->key() == Qt::Key_Left && field->cursorPosition() == 0 && index > 0) {
    QLineEdit* previous = m_fields[static_cast<std::size_t>(index - 1)];
    previous->setFocus(Qt::OtherFocusReason);
    previous->end(false);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ridor
