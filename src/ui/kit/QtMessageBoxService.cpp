/*
 * Shows message boxes by running a QMessageBox on the GUI thread through RunOnGuiThread, so a
 * worker's call returns only after the user has closed the box.
 */
#include "ui/kit/QtMessageBoxService.h"

#include "ui/kit/GuiThread.h"
#include "ui/kit/Pictures.h"

#include <QMessageBox>

namespace ridor {

QtMessageBoxService::QtMessageBoxService(QObject* guiObject) : m_guiObject(guiObject) {}

void QtMessageBoxService::Show(const QString& text, BoxIcon icon) {
  // Capturing text by reference is enough, because RunOnGuiThread blocks until the lambda has
  // finished.
  RunOnGuiThread(m_guiObject, [&text, icon] {
    QMessageBox box;
    switch (icon) {
      case BoxIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
      case BoxIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
      case BoxIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    box.setWindowTitle(QStringLiteral("Durorir Update"));
    box.setWindowIcon(ProgramIcon());
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Showing, raising and activating before exec brings the box to the front. exec then runs its
    // own loop until OK is pressed or the box is closed.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
  });
}

}  // namespace ridor
