/*
 * Implements the skinned dialog base: a frameless modal QDialog sized in dialog units, painted
 * with a stretched background and dragged by its own surface. Controls are kept by numeric id in a
 * mutex-guarded map of QPointers so workers can look them up, and label ports are created lazily
 * per id. Workers post numbered application messages as custom events, which event() routes to
 * per-number handlers on the GUI thread. The first show centres the window and calls OnInitDialog,
 * and EndDialog later triggers OnDestroy once. Keys, close requests and Qt's accept and reject all
 * lead to the virtual OnOK, OnCancel and OnClose.
 */
#include "ui/kit/SkinDialog.h"

#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/kit/AppMessageEvent.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/ControlLabelPort.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/GuiThread.h"
#include "ui/kit/Pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>

#include <utility>

namespace ridor {

SkinDialog::SkinDialog(int duWidth, int duHeight, double dpiZoomInRatio, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_dpiZoomInRatio(dpiZoomInRatio), m_units(dpiZoomInRatio) {
  setWindowTitle(QStringLiteral("Durorir Update"));
  setWindowIcon(ProgramIcon());
  setModal(true);
  // The fixed size comes from the template: 200 × 100 dialog units at ratio 1.0 give 300 × 163
  // pixels, since 100 × 13 / 8 = 162.5 rounds up.
  setFixedSize(m_units.X(duWidth), m_units.Y(duHeight));
  // The window is left non-opaque because paintEvent paints nothing without a background, so Qt
  // must fill the area first.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

SkinDialog::~SkinDialog() = default;

int SkinDialog::DoModal() { return exec(); }

// done() hides the window and ends exec's loop; OnDestroy then follows through NotifyDestroyed.
void SkinDialog::EndDialog(int result) {
  done(result);
  NotifyDestroyed();
}

void SkinDialog::NotifyDestroyed() {
  // OnDestroy runs only for a dialog that was initialised by its first show, and at most once,
  // whether EndDialog or a derived destructor gets there first.
  if (m_initialised && !m_destroyed) {
    m_destroyed = true;
    OnDestroy();
  }
}

// The object name becomes "ctl<id>". Registering an id again replaces the earlier entry, and the
// replaced control stays a child of the dialog.
void SkinDialog::RegisterControl(int id, QWidget* control) {
  control->setObjectName(QStringLiteral("ctl%1").arg(id));
  std::lock_guard lock(m_controlsMutex);
  m_controls[id] = control;
}

DialogCaption SkinDialog::PlaceCaption(const CaptionLayout& layout) {
  DialogCaption caption;
  // A null rectangle leaves that caption part out and its member unset.
  if (const QRect& at = layout.icon; !at.isNull()) {
    caption.icon = Place(1009, new CPictureButton(nullptr), at.x(), at.y(), at.width(), at.height());
    // The icon is marked decorative, so accessibility presents it as a graphic, and it carries the
    // window title as its name.
    caption.icon->SetDecorative(true);
    caption.icon->setAccessibleName(windowTitle());
  }
  if (const QRect& at = layout.title; !at.isNull()) {
    caption.title = Place(1008, new QLabel(nullptr), at.x(), at.y(), at.width(), at.height());
  }
  if (const QRect& at = layout.close; !at.isNull()) {
    caption.close = Place(1007, new CPictureButton(nullptr), at.x(), at.y(), at.width(), at.height());
    caption.close->setAccessibleName(tr("Close"));
  }
  if (const QRect& at = layout.minimize; !at.isNull()) {
    caption.minimize = Place(1006, new CPictureButton(nullptr), at.x(), at.y(), at.width(), at.height());
    caption.minimize->setAccessibleName(tr("Minimize"));
  }
  return caption;
}

void SkinDialog::BeginInitDialog(const char* className, int backgroundPng, const std::function<void()>& logMore) {
  const bool bIsLangDE = IsLangDE();
  LogF("%s - OnInitDialog()", className);
  LogF("%s - bIsLangDE: %d", className, bIsLangDE ? 1 : 0);
  if (logMore) {
    logMore();
  }
  LogF("%s - m_dpiZoomInRatio: %f", className, m_dpiZoomInRatio);
  SetBackground(LoadPng(backgroundPng));
}

// The lock is needed because workers call this; a deleted control reads as null through its
// QPointer.
QWidget* SkinDialog::GetDlgItem(int id) const {
  std::lock_guard lock(m_controlsMutex);
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second.data();
}

void SkinDialog::SetBackground(const QPixmap& picture) {
  m_background = picture;
  update();
}

void SkinDialog::SysCommandClose() { OnClose(); }

void SkinDialog::SysCommandMinimize() { showMinimized(); }

void SkinDialog::SetAppMessageHandler(int n, std::function<void(std::any)> handler) {
  // A later handler for the same number replaces the earlier one.
  m_handlers[n] = std::move(handler);
}

void SkinDialog::PostAppMessage(int n, std::any payload) {
  // Posting works from any thread; the event is handled in event() on the dialog's thread.
  QCoreApplication::postEvent(this, new AppMessageEvent(n, std::move(payload)));
}

LabelPort* SkinDialog::Control(int id) {
  std::lock_guard lock(m_controlsMutex);
  // Unknown ids give null. Each known id gets one port, created on first request and kept as long
  // as the dialog, so repeated calls return the same pointer.
  if (m_controls.find(id) == m_controls.end()) {
    return nullptr;
  }
  auto& port = m_labelPorts[id];
  if (!port) {
    port = std::make_unique<ControlLabelPort>(this, id);
  }
  return port.get();
}

void SkinDialog::SetProgressPos(int id, int position) {
  // The worker waits while the GUI thread sets the value. repaint() paints at once instead of
  // waiting for a scheduled update, and ids that are not progress bars are ignored.
  RunOnGuiThread(this, [this, id, position] {
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(id))) {
      bar->setValue(position);
      bar->repaint();
    }
  });
}

void SkinDialog::OnOK() { EndDialog(IDOK); }
void SkinDialog::OnCancel() { EndDialog(IDCANCEL); }
// Close leads to Cancel, which ends with IDCANCEL; a derived class can refuse closing by
// overriding OnClose.
void SkinDialog::OnClose() { OnCancel(); }

// Routing Qt's accept and reject here means overriding OnOK or OnCancel also covers Qt's own
// paths, such as its Escape handling.
void SkinDialog::accept() { OnOK(); }
void SkinDialog::reject() { OnCancel(); }

void SkinDialog::OnAppMessage(int n, std::any payload) {
  const auto it = m_handlers.find(n);
  // An unknown number or an empty handler drops the payload.
  if (it != m_handlers.end() && it->second) {
    it->second(std::move(payload));
  }
}

bool SkinDialog::event(QEvent* event) {
  if (event->type() == AppMessageEvent::EventType()) {
    auto* message = static_cast<AppMessageEvent*>(event);
    // The payload is moved out of the event and the event is consumed, so QDialog never sees it.
    OnAppMessage(message->Number(), message->TakePayload());
    return true;
  }
  return QDialog::event(event);
}

void SkinDialog::paintEvent(QPaintEvent*) {
  if (m_background.isNull()) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The picture is stretched over the whole client area, with smooth scaling when the sizes
  // differ.
  painter.drawPixmap(rect(), m_background);
}

void SkinDialog::showEvent(QShowEvent* event) {
  // Only the first show centres the window and calls OnInitDialog; both happen before the base
  // class's showEvent.
  if (!m_initialised) {
    m_initialised = true;
    CentreOnOwnerOrScreen();
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void SkinDialog::CentreOnOwnerOrScreen() {
  QRect area;
  if (QWidget* owner = parentWidget()) {
    // The owner's top-level window frame is used, so a child control as parent still centres the
    // dialog on its whole window.
    area = owner->window()->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isValid()) {
    // On a 1920 × 1040 area at 0,0, the centre is (959, 519); a 400 × 300 dialog is moved to (759,
    // 369).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void SkinDialog::keyPressEvent(QKeyEvent* event) {
  // Keys with any modifier other than keypad or Shift go to QDialog unhandled.
  if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      OnCancel();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // The focused push button takes Enter; otherwise the dialog's OK
      // action, unless its OK button is disabled.
      auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
      // Checkable buttons are skipped, so Enter on a check box or radio button does not toggle it.
      if (focused != nullptr && !focused->isCheckable() && focused->isEnabled() && focused->isVisible()) {
        focused->click();
        return;
      }
      // Only a registered but disabled OK button (id 1) blocks Enter; a dialog without one still
      // reaches OnOK.
      if (QWidget* ok = GetDlgItem(IDOK); ok != nullptr && !ok->isEnabled()) {
        return;
      }
      OnOK();
      return;
    }
    default:
      QDialog::keyPressEvent(event);
  }
}

void SkinDialog::closeEvent(QCloseEvent* event) {
  // The dialog decides: OnClose ends it (hiding the window) or refuses.
  event->ignore();
  OnClose();
}

void SkinDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QDialog::mousePressEvent(event);
    return;
  }
  // Left presses that reach the dialog land on its own surface, outside any child control that
  // took the press.
  event->accept();
  // Like a press on a caption bar: the window manager moves the window where
  // it can; otherwise the dialog follows the mouse itself.
  if (QWindow* window = windowHandle(); window != nullptr && window->startSystemMove()) {
    return;
  }
  m_dragging = true;
  // The offset is the press point relative to the window's top-left corner, so the window keeps
  // the same grip while it moves.
  m_dragOffset = event->globalPosition().toPoint() - pos();
}

void SkinDialog::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
    return;
  }
  QDialog::mouseMoveEvent(event);
}

void SkinDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Releasing the left button ends a manual drag; other buttons leave it running.
    m_dragging = false;
  }
  QDialog::mouseReleaseEvent(event);
}

}  // namespace ridor
