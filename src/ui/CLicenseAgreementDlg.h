#pragma once

#include "ui/kit/SkinDialog.h"

namespace ridor {

class CButtonST;
class CTransparentEdit;

// The licence agreement, shown at every start before anything else: the
// licence text of the interface language in a read-only box, "I agree" (IDOK)
// and "I do not agree" (IDCANCEL). Closing it in any way declines.
class CLicenseAgreementDlg : public SkinDialog {
  Q_OBJECT

 public:
  enum ControlId {
    IDC_BTN_AGREE = 1,
    IDC_BTN_DISAGREE = 1002,
    IDC_EDIT_LICENSE = 1003,
    IDC_BTN_MINIMIZE = 1006,
    IDC_BTN_CLOSE = 1007,
    IDC_STATIC_TITLE = 1008,
    IDC_BTN_ICON = 1009
  };

  explicit CLicenseAgreementDlg(double dpiZoomInRatio, QWidget* parent = nullptr);
  ~CLicenseAgreementDlg() override;

 protected:
  void OnInitDialog() override;
  void OnDestroy() override;

 private:
  CButtonST* m_btnAgree;
  CButtonST* m_btnDisagree;
  CTransparentEdit* m_editLicense;
  DialogCaption m_caption;
};

}  // namespace ridor
