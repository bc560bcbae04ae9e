#pragma once

#include <QLabel>
#include <QString>

namespace ridor {

// What a screen reader gets of a status text: the text without its
// animation (the trailing dots and blanks of the running texts, fullwidth
// or ASCII) and, for a download text such as "Downloading．．． 46.81 %",
// the percentage apart (-1 when the text holds none).
struct SpokenStatus {
  QString text;
  double percent = -1;
};
SpokenStatus SpeakableStatus(const QString& shown);

// Shows shown on label and gives it the accessible name spoken. The name,
// and with it the description of the control the label is the buddy of,
// changes only when spoken does, so an animation frame sends no
// accessibility event and a new meaningful text sends one.
void SetLabelText(QLabel* label, const QString& shown, const QString& spoken);

// A row's status label: a static text that also carries the row's download
// progress (0 to 100) as its accessible value. Value changes are announced
// in steps of kAnnounceStep percent, and at 100, rather than on every
// progress text. GUI thread only.
class CStatusLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kAnnounceStep = 5;

  explicit CStatusLabel(QWidget* parent = nullptr);

  void SetProgress(double percent);
  // Back to 0 with nothing announced yet (a new run).
  void ResetProgress();
  [[nodiscard]] double Progress() const { return m_percent; }

 private:
  double m_percent = 0;
  int m_announced = -1;
};

}  // namespace ridor
