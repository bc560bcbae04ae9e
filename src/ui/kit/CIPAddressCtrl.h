#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

namespace ridor {

// An IPv4 address box of four fields, 0 to 255 each; any field may be blank.
// Typing a dot or a third digit moves on to the next field, Backspace in an
// empty field back to the previous one. FieldChanged is emitted whenever a
// field's content changes.
class CIPAddressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CIPAddressCtrl(QWidget* parent = nullptr);

  // True when all four fields are blank.
  [[nodiscard]] bool IsBlank() const;
  // The four fields (blank ones as 0); returns how many are not blank.
  int GetAddress(std::array<std::uint8_t, 4>& fields) const;
  void SetAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  void ClearAddress();
  // The line edit of field 0..3 (for keyboard focus and tests).
  [[nodiscard]] QLineEdit* Field(int index) const;

 signals:
  // field 0..3; value -1 when the field became blank.
  void FieldChanged(int field, int value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnEdited(int index);

  std::array<QLineEdit*, 4> m_fields{};
};

}  // namespace ridor
