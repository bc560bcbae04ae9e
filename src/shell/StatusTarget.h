#pragma once

#include "shell/DialogPort.h"

#include <QString>

#include <mutex>

namespace ridor {

// A row's status animation target: the owner dialog, the row's status label
// and the text to show there. One thread (the download engine or the install
// worker) points it and replaces the text; an animation worker reads it twice
// a second. The text is replaced and copied under one lock, so a reader never
// meets a half-replaced text. The ports are not owned: they live as long as
// the dialog, which outlives its workers.
//
// A refresher's copy and a writer's direct label text are also ordered: the
// refresher paints under a second lock that Show holds too, so a copy taken
// before Show can never land on the label after Show's text (which would
// leave a finished row showing its last percentage once the target has moved
// on to the next row). Show and RepaintLabel are for workers only: the label
// call inside them waits for the dialog's thread, which must therefore never
// take that lock itself.
class StatusTarget {
 public:
  struct View {
    DialogPort* owner = nullptr;
    LabelPort* label = nullptr;
    QString text;
  };

  void Point(DialogPort* owner, LabelPort* label);
  void SetText(const QString& text);
  // Sets label's text and repaints it (when owner and label are both set),
  // then points the target at {owner, label} with that text, as one step for
  // the refresher. With a null owner or label the target points nowhere and
  // keeps only the text, so the refresher idles instead of painting another
  // row.
  void Show(DialogPort* owner, LabelPort* label, const QString& text);
  // The refresher's turn: when owner and label are both set, copies the
  // current text into the label and repaints it.
  void RepaintLabel() const;
  // Clears owner and label; the text stays.
  void Clear();
  [[nodiscard]] View Read() const;

 private:
  mutable std::mutex m_paintLock;  // taken before m_lock, never the other way round
  mutable std::mutex m_lock;
  View m_view;
};

}  // namespace ridor
