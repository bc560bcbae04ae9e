#include "shell/StatusTarget.h"

namespace ridor {

namespace {

// The text crosses threads, so it is never shared: a QString copy would share
// its buffer and count references inside Qt, where the thread checker cannot
// see the ordering, and the last release could free it on the other thread.
QString OwnCopy(const QString& text) { return QString(text.constData(), text.size()); }

}  // namespace

void StatusTarget::Point(DialogPort* owner, LabelPort* label) {
  std::lock_guard lock(m_lock);
  m_view.owner = owner;
  m_view.label = label;
}

void StatusTarget::SetText(const QString& text) {
  std::lock_guard lock(m_lock);
  m_view.text = OwnCopy(text);
}

void StatusTarget::Show(DialogPort* owner, LabelPort* label, const QString& text) {
  std::lock_guard paint(m_paintLock);
  const bool hasLabel = owner != nullptr && label != nullptr;
  if (hasLabel) {
    label->SetTextAndRepaint(text);
  }
  std::lock_guard lock(m_lock);
  m_view.owner = hasLabel ? owner : nullptr;
  m_view.label = hasLabel ? label : nullptr;
  m_view.text = OwnCopy(text);
}

void StatusTarget::RepaintLabel() const {
  std::lock_guard paint(m_paintLock);
  const View view = Read();
  if (view.owner != nullptr && view.label != nullptr) {
    view.label->SetTextAndRepaint(view.text);
  }
}

void StatusTarget::Clear() {
  std::lock_guard lock(m_lock);
  m_view.owner = nullptr;
  m_view.label = nullptr;
}

StatusTarget::View StatusTarget::Read() const {
  std::lock_guard lock(m_lock);
  return {m_view.owner, m_view.label, OwnCopy(m_view.text)};
}

}  // namespace ridor
