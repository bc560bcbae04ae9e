#pragma once

#include "app/DialogPort.h"

#include <QString>

#include <mutex>

namespace ridor {

// A row's status animation target: the owner dialog, the row's status label
// and the text to show there. One thread (the download engine or the install
// worker) points it and replaces the text; an animation worker reads it twice
// a second. The text is replaced and copied under one lock, so a reader never
// meets a half-replaced text. The ports are not owned: they live as long as
// the dialog, which outlives its workers.
class StatusTarget {
 public:
  struct View {
    DialogPort* owner = nullptr;
    LabelPort* label = nullptr;
    QString text;
  };

  void Point(DialogPort* owner, LabelPort* label);
  void SetText(const QString& text);
  // Clears owner and label; the text stays.
  void Clear();
  [[nodiscard]] View Read() const;

 private:
  mutable std::mutex m_lock;
  View m_view;
};

}  // namespace ridor
