#pragma once

#include <QProgressBar>

namespace ridor {

// The progress bar of the skinned dialogs: positions 0 to 100, or a marquee
// (a busy bar that keeps moving) while the length of the work is unknown.
class SkinProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit SkinProgressBar(QWidget* parent = nullptr);

  // On: busy bar; off: back to the range 0..100 at position 0.
  void SetMarquee(bool on);
  [[nodiscard]] bool IsMarquee() const { return minimum() == 0 && maximum() == 0; }
};

}  // namespace ridor
