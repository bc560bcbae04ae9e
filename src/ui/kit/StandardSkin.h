#pragma once

#include <QString>

class QLabel;

namespace ridor {

class CButtonST;

// The common look of the skinned dialogs, in one place.

// A push button with the face picture 155 in all three states (black left
// out), text over the picture (alignment 3) and text colour 0xDEDEDE normally,
// when hot and when focused.
void SkinPushButton(CButtonST* button);

// White text on a transparent background, no brush: the dialog's picture
// shows through.
void MakeWhiteStatic(QLabel* label);

}  // namespace ridor
