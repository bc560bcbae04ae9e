#pragma once

#include <QEvent>

#include <any>
#include <utility>

namespace ridor {

// The application message WM_APP+n as a Qt event: posted by a worker to its
// dialog, delivered on the GUI thread, its payload taken over by the handler.
// An undelivered event (the dialog gone) frees its payload with itself.
class AppMessageEvent : public QEvent {
 public:
  AppMessageEvent(int number, std::any payload)
      : QEvent(EventType()), m_number(number), m_payload(std::move(payload)) {}

  static QEvent::Type EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  [[nodiscard]] int Number() const { return m_number; }
  std::any TakePayload() { return std::exchange(m_payload, std::any()); }

 private:
  int m_number;
  std::any m_payload;
};

}  // namespace ridor
