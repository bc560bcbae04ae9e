#pragma once

#include "shell/DialogPort.h"
#include "ui/kit/DialogCaption.h"
#include "ui/kit/DialogUnits.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace ridor {

class ControlLabelPort;

// The base of every dialog: a borderless, modal window titled "Durorir Update"
// with the program icon, painted with a background picture stretched over its
// whole client area and moved by dragging its own surface. Controls are laid
// out in dialog units and found by their numeric ids. Keys and closing go to
// overridable handlers: Escape to OnCancel, Enter to the focused push button
// or OnOK, every request to close the window (Alt+F4, the close picture
// button, the window manager) to OnClose, which may refuse it.
//
// Workers reach the dialog only through its DialogPort side: posted
// application messages, handled on the GUI thread by OnAppMessage, and the
// blocking label and progress calls.
class SkinDialog : public QDialog, public DialogPort {
  Q_OBJECT

 public:
  // The template's size in dialog units; the scale is m_dpiZoomInRatio.
  SkinDialog(int duWidth, int duHeight, double dpiZoomInRatio, QWidget* parent = nullptr);
  ~SkinDialog() override;

  SkinDialog(const SkinDialog&) = delete;
  SkinDialog& operator=(const SkinDialog&) = delete;

  // Shows the dialog modally and returns its result (IDOK, IDCANCEL, ...).
  int DoModal();
  // Ends the modal run with result; the window is hidden at once.
  void EndDialog(int result);

  // The control with that id, or null. Any thread.
  QWidget* GetDlgItem(int id) const;
  template <typename T>
  T* Item(int id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }

  [[nodiscard]] const DialogUnits& Units() const { return m_units; }
  [[nodiscard]] double DpiZoomInRatio() const { return m_dpiZoomInRatio; }

  // The picture stretched over the client area; a null picture leaves it
  // unpainted.
  void SetBackground(const QPixmap& picture);
  [[nodiscard]] const QPixmap& Background() const { return m_background; }

  // What the close and minimise picture buttons send (SC_CLOSE, SC_MINIMIZE).
  void SysCommandClose();
  void SysCommandMinimize();

  // The handler of application message n (the GUI thread calls it with the
  // payload). Unhandled messages are dropped with their payload.
  void SetAppMessageHandler(int n, std::function<void(std::any)> handler);

  // Qt's own accept and reject paths lead to the dialog's handlers too.
  void accept() override;
  void reject() override;

  // DialogPort, for workers.
  void PostAppMessage(int n, std::any payload) override;
  LabelPort* Control(int id) override;
  void SetProgressPos(int id, int position) override;

 protected:
  // Places a new control at a template position and registers its id. The
  // dialog owns it.
  template <typename T>
  T* Place(int id, T* control, int x, int y, int width, int height) {
    control->setParent(this);
    control->setGeometry(m_units.Rect(x, y, width, height));
    RegisterControl(id, control);
    return control;
  }
  void RegisterControl(int id, QWidget* control);

  // Places the caption row at the template's rectangles: icon 1009, title
  // 1008, close 1007, minimise 1006. The caption's SetUp gives them their
  // pictures and actions in OnInitDialog.
  DialogCaption PlaceCaption(const CaptionLayout& layout);

  // The opening of every dialog's OnInitDialog: computes bIsLangDE (the
  // interface language is German), logs "<class> - OnInitDialog()",
  // "<class> - bIsLangDE: %d", whatever logMore logs, then
  // "<class> - m_dpiZoomInRatio: %f", and lays background picture
  // backgroundPng over the client area.
  void BeginInitDialog(const char* className, int backgroundPng, const std::function<void()>& logMore = {});

  // Called once before the dialog is first shown.
  virtual void OnInitDialog() {}
  // Called once when the dialog ends or is destroyed without ending; a
  // derived class's destructor calls NotifyDestroyed() so that its own
  // OnDestroy runs.
  virtual void OnDestroy() {}
  void NotifyDestroyed();

  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnClose();
  virtual void OnAppMessage(int n, std::any payload);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void CentreOnOwnerOrScreen();

  double m_dpiZoomInRatio;
  DialogUnits m_units;
  QPixmap m_background;
  bool m_initialised = false;
  bool m_destroyed = false;
  bool m_dragging = false;
  QPoint m_dragOffset;
  std::map<int, std::function<void(std::any)>> m_handlers;

  mutable std::mutex m_controlsMutex;  // workers look controls up
  std::map<int, QPointer<QWidget>> m_controls;
  std::map<int, std::unique_ptr<ControlLabelPort>> m_labelPorts;
};

}  // namespace ridor
