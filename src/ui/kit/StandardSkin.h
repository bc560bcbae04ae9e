#pragma once

#include <QString>

class QLabel;

namespace ridor {

class CButtonST;
class CPictureButton;
class SkinDialog;

// The common look of the skinned dialogs, in one place.

// A push button with the face picture 155 in all three states (black left
// out), text over the picture (alignment 3) and text colour 0xDEDEDE normally,
// when hot and when focused.
void SkinPushButton(CButtonST* button);

// White text on a transparent background, no brush: the dialog's picture
// shows through.
void MakeWhiteStatic(QLabel* label);

// The caption controls shared by the dialogs: icon 1009 (program icon, no
// action), close 1007 (picture 146, sends the close command) and, where the
// dialog has one, minimise 1006 (picture 147, sends the minimise command).
void SetUpCaptionIcon(CPictureButton* icon);
void SetUpCloseButton(SkinDialog* dialog, CPictureButton* close);
void SetUpMinimizeButton(SkinDialog* dialog, CPictureButton* minimize);

// The three lines every dialog logs as it initialises:
// "<class> - OnInitDialog()", "<class> - bIsLangDE: %d",
// "<class> - m_dpiZoomInRatio: %f".
void LogDialogInit(const char* className, bool isLangDE, double dpiZoomInRatio);

}  // namespace ridor
