#pragma once

#include "ui/kit/SkinDialog.h"

#include <QString>

class QLabel;

namespace ridor {

class CButtonST;

// A two-part message with OK, which opens the vendor's download page in the
// browser after the dialog has ended. Escape and Alt+F4 end it with IDCANCEL
// and open nothing; its close picture button stays hidden.
class CShowLinkDlg : public SkinDialog {
  Q_OBJECT

 public:
  enum ControlId {
    IDC_STATIC_MESSAGE = 1062,
    IDC_BTN_OK = 1,
    IDC_BTN_CLOSE = 1007,
    IDC_STATIC_TITLE = 1008,
    IDC_BTN_ICON = 1009
  };

  explicit CShowLinkDlg(double dpiZoomInRatio, QWidget* parent = nullptr);
  ~CShowLinkDlg() override;

  // The two parts of the message from two string numbers; an empty part falls
  // back to string 109 (first) or 138 (second).
  void SetMessageIds(int firstId, int secondId);
  void SetMessageTexts(const QString& first, const QString& second);

 protected:
  void OnInitDialog() override;
  void OnDestroy() override;
  void OnOK() override;

 private:
  void FitMessage();

  QString m_strFirst;
  QString m_strSecond;
  QLabel* m_staticMessage;
  CButtonST* m_btnOK;
  DialogCaption m_caption;
};

}  // namespace ridor
