/*
 * Shows a two-part message and an OK button that ends the dialog and opens the download page. The
 * label grows to fit if the text wraps past its box. The parts are set before DoModal by
 * SetMessageIds or SetMessageTexts. OnInitDialog fills empty parts from strings 109 and 138, joins
 * them with a blank line and then fits the label.
 */
#include "ui/CShowLinkDlg.h"

#include "shell/BuildSettings.h"
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/StandardSkin.h"
#include "ui/kit/UrlOpener.h"

#include <QLabel>

#include <algorithm>

namespace ridor {

namespace {
constexpr const char* kClass = "CShowLinkDlg";
}

CShowLinkDlg::CShowLinkDlg(double dpiZoomInRatio, QWidget* parent)
    : SkinDialog(308, 120, dpiZoomInRatio, parent),
      m_staticMessage(Place(IDC_STATIC_MESSAGE, new QLabel(QStringLiteral("No Updates")), 4, 41, 302, 31)),
      m_btnOK(Place(IDC_BTN_OK, new CButtonST(nullptr), 219, 91, 75, 18)),
      m_caption(PlaceCaption({.icon = {8, 3, 20, 20}, .title = {35, 9, 235, 16}, .close = {287, 7, 16, 14}})) {
  m_caption.close->hide();  // hidden in the template and never shown
  connect(m_btnOK, &QAbstractButton::clicked, this, [this] { OnOK(); });
}

CShowLinkDlg::~CShowLinkDlg() { NotifyDestroyed(); }

void CShowLinkDlg::SetMessageIds(int firstId, int secondId) { SetMessageTexts(LoadText(firstId), LoadText(secondId)); }

void CShowLinkDlg::SetMessageTexts(const QString& first, const QString& second) {
  m_strFirst = first;
  m_strSecond = second;
}

void CShowLinkDlg::OnInitDialog() {
  BeginInitDialog(kClass, 134);
  m_caption.SetUp(this, QStringLiteral("Durorir Update"));

  const double ratio = DpiZoomInRatio();
  ApplyDialogFont(m_staticMessage, 17, 17, ratio);
  ApplyDialogFont(m_btnOK, 16, 20, ratio);

  // Fallbacks are applied here, not in the setters, so a dialog shown without any setter call
  // still gets both parts.
  if (m_strFirst.isEmpty()) {
    m_strFirst = LoadText(109);
  }
  if (m_strSecond.isEmpty()) {
    m_strSecond = LoadText(138);
  }
  MakeWhiteStatic(m_staticMessage);
  m_staticMessage->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_staticMessage->setWordWrap(true);
  m_staticMessage->setText(Format("%s\n\n%s", m_strFirst, m_strSecond));
  // Runs after the font and text are set, since heightForWidth measures with both.
  FitMessage();

  SkinPushButton(m_btnOK);
  m_btnOK->setText(LoadText(139));
  m_btnOK->setAccessibleName(LoadText(139));
  m_btnOK->setFocus(Qt::OtherFocusReason);
}

void CShowLinkDlg::FitMessage() {
  // The template's box holds three lines; a translation that wraps to more
  // grows the box around its centre into the free band between the title and
  // the OK button rather than being cut off.
  const QRect box = m_staticMessage->geometry();
  const int needed = m_staticMessage->heightForWidth(box.width());
  if (needed <= box.height()) {
    return;
  }
  // Example in pixels: with a band from 50 to 150 and a box of height 40 centred at 80 that needs
  // 70, height is 70 and top is 80 - 35 = 45, clamped up to 50. When the need exceeds the band,
  // height is the band's and top is bandTop.
  const int bandTop = Units().Y(27);
  const int bandBottom = Units().Y(89);
  const int height = std::min(needed, bandBottom - bandTop);
  const int top = std::clamp(box.center().y() - height / 2, bandTop, bandBottom - height);
  m_staticMessage->setGeometry(box.left(), top, box.width(), height);
}

void CShowLinkDlg::OnDestroy() { LogF("%s - OnDestroy()", kClass); }

void CShowLinkDlg::OnOK() {
  // EndDialog comes before the browser call, so the result is already IDOK when the page opens.
  EndDialog(IDOK);
  OpenUrlInBrowser(QString::fromUtf8(settings::VendorDownloadPage));
}

}  // namespace ridor
