/*
 * Builds the licence dialog on SkinDialog. The constructor places the controls and connects the
 * buttons: Agree goes through OnOK, and Disagree ends the dialog with IDCANCEL. OnInitDialog later
 * fills in the caption, fonts, licence text, button skins and accessible names, and sets the first
 * focus. The destructor only notifies that the dialog is gone, and OnDestroy only logs.
 */
#include "ui/CLicenseAgreementDlg.h"

#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CTransparentEdit.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/StandardSkin.h"

#include <QScrollBar>

namespace ridor {

namespace {
constexpr const char* kClass = "CLicenseAgreementDlg";
}

CLicenseAgreementDlg::CLicenseAgreementDlg(double dpiZoomInRatio, QWidget* parent)
    : SkinDialog(600, 369, dpiZoomInRatio, parent),
      m_btnAgree(Place(IDC_BTN_AGREE, new CButtonST(nullptr), 418, 334, 75, 18)),
      m_btnDisagree(Place(IDC_BTN_DISAGREE, new CButtonST(nullptr), 508, 334, 75, 18)),
      m_editLicense(Place(IDC_EDIT_LICENSE, new CTransparentEdit(nullptr), 17, 36, 555, 279)),
      m_caption(PlaceCaption({.icon = {8, 3, 20, 20},
                              .title = {35, 9, 485, 14},
                              .close = {576, 7, 16, 14},
                              .minimize = {552, 7, 16, 14}})) {
  connect(m_btnAgree, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnDisagree, &QAbstractButton::clicked, this, [this] { EndDialog(IDCANCEL); });
  // Tab order: licence box, then Agree, then Disagree.
  setTabOrder(m_editLicense, m_btnAgree);
  setTabOrder(m_btnAgree, m_btnDisagree);
}

CLicenseAgreementDlg::~CLicenseAgreementDlg() { NotifyDestroyed(); }

void CLicenseAgreementDlg::OnInitDialog() {
  BeginInitDialog(kClass, 175);
  m_caption.SetUp(this, LoadText(114));

  const double ratio = DpiZoomInRatio();
  ApplyDialogFont(m_editLicense, 16, 16, ratio);
  ApplyDialogFont(m_btnAgree, 13, 18, ratio);
  ApplyDialogFont(m_btnDisagree, 13, 18, ratio);

  m_editLicense->SetTextColor(Qt::white);
  // CR LF ends a paragraph; a lone CR would start another block in the text
  // box and show as an extra empty line.
  QString licence = LoadLicenseText();
  licence.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  m_editLicense->setPlainText(licence);
  // The box and its scroll bar both take the caption's text (string 114) as their accessible name.
  m_editLicense->setAccessibleName(LoadText(114));
  m_editLicense->verticalScrollBar()->setAccessibleName(LoadText(114));

  SkinPushButton(m_btnAgree);
  SkinPushButton(m_btnDisagree);
  // Each button's accessible name is the same string as its visible text.
  m_btnAgree->setText(LoadText(112));
  m_btnDisagree->setText(LoadText(113));
  m_btnAgree->setAccessibleName(LoadText(112));
  m_btnDisagree->setAccessibleName(LoadText(113));
  // Focus starts on Agree, not on the licence box that is first in the tab order.
  m_btnAgree->setFocus(Qt::OtherFocusReason);
}

void CLicenseAgreementDlg::OnDestroy() { LogF("%s - OnDestroy()", kClass); }

}  // namespace ridor
