/*
 * Asks for an IPv4 address. Each field change enables OK only while the control is not blank, OnOK
 * reads the address and its count of filled fields, and the getters turn those into text
 * afterwards.
 */
#include "ui/CSetIPAddrDlg.h"

#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CIPAddressCtrl.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/StandardSkin.h"

#include <QLineEdit>

namespace ridor {

namespace {
constexpr const char* kClass = "CSetIPAddrDlg";
}

CSetIPAddrDlg::CSetIPAddrDlg(double dpiZoomInRatio, QWidget* parent)
    : SkinDialog(307, 110, dpiZoomInRatio, parent),
      m_btnOK(Place(IDC_BTN_OK, new CButtonST(nullptr, false, true), 188, 78, 75, 18)),
      m_ipAddress(Place(IDC_IPADDRESS, new CIPAddressCtrl(nullptr), 45, 47, 217, 15)),
      m_caption(PlaceCaption({.icon = {8, 3, 20, 20}, .title = {35, 9, 211, 17}, .close = {286, 7, 16, 14}})) {
  connect(m_btnOK, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_ipAddress, &CIPAddressCtrl::FieldChanged, this, [this] { OnFieldChanged(); });
  // Tab from the last address field goes to OK.
  setTabOrder(m_ipAddress->Field(3), m_btnOK);
}

CSetIPAddrDlg::~CSetIPAddrDlg() { NotifyDestroyed(); }

void CSetIPAddrDlg::OnInitDialog() {
  BeginInitDialog(kClass, 134);
  m_caption.SetUp(this, LoadText(142));
  ApplyDialogFont(m_btnOK, 16, 20, DpiZoomInRatio());
  m_ipAddress->setAccessibleName(LoadText(142));

  SkinPushButton(m_btnOK);
  m_btnOK->setText(LoadText(139));
  m_btnOK->setAccessibleName(LoadText(139));
  // OK starts disabled because the fields start blank; OnFieldChanged enables it.
  m_btnOK->setEnabled(false);
  m_ipAddress->setFocus(Qt::OtherFocusReason);
}

void CSetIPAddrDlg::OnDestroy() { LogF("%s - OnDestroy()", kClass); }

void CSetIPAddrDlg::OnFieldChanged() { m_btnOK->setEnabled(!m_ipAddress->IsBlank()); }

void CSetIPAddrDlg::OnOK() {
  // With all fields blank the address is not read and m_nFilledFields stays 0, so the getters
  // return empty text.
  if (!m_ipAddress->IsBlank()) {
    m_nFilledFields = m_ipAddress->GetAddress(m_nAddress);
  }
  EndDialog(IDOK);
}

QString CSetIPAddrDlg::GetIPAddressText() const {
  if (m_nFilledFields != 4) {
    return {};
  }
  return Format("%d.%d.%d.%d", static_cast<int>(m_nAddress[0]), static_cast<int>(m_nAddress[1]),
                static_cast<int>(m_nAddress[2]), static_cast<int>(m_nAddress[3]));
}

// The text holds only digits and dots, so the Latin-1 conversion loses nothing.
QByteArray CSetIPAddrDlg::GetIPAddressTextA() const { return GetIPAddressText().toLatin1(); }

}  // namespace ridor
