#pragma once

#include "ui/kit/SkinDialog.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace ridor {

class CButtonST;
class CIPAddressCtrl;

// Asks for the IPv4 address of a network device. OK stays disabled while all
// four fields are blank. After IDOK the caller reads the address text, as
// UTF-16 or 8-bit: "a.b.c.d" when all four fields held a value (0 is a value),
// empty when any field was blank.
class CSetIPAddrDlg : public SkinDialog {
  Q_OBJECT

 public:
  enum ControlId {
    IDC_BTN_OK = 1,
    IDC_IPADDRESS = 1065,
    IDC_BTN_CLOSE = 1007,
    IDC_STATIC_TITLE = 1008,
    IDC_BTN_ICON = 1009
  };

  explicit CSetIPAddrDlg(double dpiZoomInRatio, QWidget* parent = nullptr);
  ~CSetIPAddrDlg() override;

  [[nodiscard]] QString GetIPAddressText() const;
  [[nodiscard]] QByteArray GetIPAddressTextA() const;

 protected:
  void OnInitDialog() override;
  void OnDestroy() override;
  void OnOK() override;

 private:
  void OnFieldChanged();

  std::array<std::uint8_t, 4> m_nAddress{};
  int m_nFilledFields = 0;
  CButtonST* m_btnOK;
  CIPAddressCtrl* m_ipAddress;
  DialogCaption m_caption;
};

}  // namespace ridor
