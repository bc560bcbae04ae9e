#pragma once

// What a screen reader would get from the dialogs: the accessibility events
// Qt sends (recorded instead of going to the platform) and where the Tab key
// takes the focus.
#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <vector>

namespace ridor::test {

// Qt sends accessibility events only while its accessibility is active
// (AccessibleDesktop).
class AccessibilityEvents {
 public:
  struct Event {
    QObject* object;
    QAccessible::Event type;
    QVariant value;  // the new value of a value change
  };

  AccessibilityEvents() {
    s_events = &m_events;
    m_previous = QAccessible::installUpdateHandler(&AccessibilityEvents::Record);
  }
  ~AccessibilityEvents() {
    QAccessible::installUpdateHandler(m_previous);
    s_events = nullptr;
  }
  AccessibilityEvents(const AccessibilityEvents&) = delete;
  AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

  [[nodiscard]] int Count(const QObject* object, QAccessible::Event type) const {
    int n = 0;
    for (const Event& event : m_events) {
      n += event.object == object && event.type == type ? 1 : 0;
    }
    return n;
  }
  [[nodiscard]] std::vector<double> Values(const QObject* object) const {
    std::vector<double> values;
    for (const Event& event : m_events) {
      if (event.object == object && event.type == QAccessible::ValueChanged) {
        values.push_back(event.value.toDouble());
      }
    }
    return values;
  }
  void Clear() { m_events.clear(); }

 private:
  static void Record(QAccessibleEvent* event) {
    if (s_events == nullptr) {
      return;
    }
    QVariant value;
    if (event->type() == QAccessible::ValueChanged) {
      value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    }
    s_events->push_back({event->object(), event->type(), value});
  }

  static inline std::vector<Event>* s_events = nullptr;
  std::vector<Event> m_events;
  QAccessible::UpdateHandler m_previous = nullptr;
};

// Presses Tab presses times on whatever has the focus in window and returns
// where the focus went after each press.
inline std::vector<QWidget*> TabWalk(QWidget* window, int presses) {
  std::vector<QWidget*> visited;
  for (int i = 0; i < presses; ++i) {
    QWidget* at = window->focusWidget();
    QTest::keyClick(at != nullptr ? at : window, Qt::Key_Tab);
    visited.push_back(window->focusWidget());
  }
  return visited;
}

inline QAccessibleInterface* Accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

}  // namespace ridor::test
