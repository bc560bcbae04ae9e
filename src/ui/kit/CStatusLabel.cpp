#include "ui/kit/CStatusLabel.h"

#include "ui/kit/KitAccessibility.h"

#include <QAccessible>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ridor {

namespace {
constexpr QChar kDot(0xFF0E);
constexpr QChar kFiller(0x3000);

// The dialogs' animations: fullwidth dots with ideographic spaces, and the
// self-update dialog's ASCII dots with blanks.
bool IsAnimation(QChar c) { return c == kDot || c == kFiller || c == u'.' || c.isSpace(); }
}  // namespace

SpokenStatus SpeakableStatus(const QString& shown) {
  SpokenStatus spoken;
  QString text = shown;
  // "<text>．．． <percent> %": the progress texts of the download engine.
  static const QRegularExpression progress(QStringLiteral("^(.*[\\x{FF0E}\\x{3000}])\\s*([0-9]+(?:\\.[0-9]+)?)\\s*%$"));
  if (const QRegularExpressionMatch match = progress.match(shown); match.hasMatch()) {
    text = match.captured(1);
    spoken.percent = std::clamp(match.captured(2).toDouble(), 0.0, 100.0);
  }
  qsizetype end = text.size();
  while (end > 0 && IsAnimation(text[end - 1])) {
    --end;
  }
  spoken.text = text.left(end);
  return spoken;
}

void SetLabelText(QLabel* label, const QString& shown, const QString& spoken) {
  // A label with a name of its own sends no event when its text changes, one
  // without a name does. So a new name goes first, and a text that leaves
  // the label without one goes first: either way one event per change.
  const bool changed = label->accessibleName() != spoken;
  if (spoken.isEmpty()) {
    label->setText(shown);
  }
  if (changed) {
    label->setAccessibleName(spoken);
    if (QWidget* row = label->buddy()) {
      row->setAccessibleDescription(spoken);
    }
  }
  label->setText(shown);
}

CStatusLabel::CStatusLabel(QWidget* parent) : QLabel(parent) { InstallKitAccessibility(); }

void CStatusLabel::SetProgress(double percent) {
  m_percent = std::clamp(percent, 0.0, 100.0);
  const int whole = static_cast<int>(std::floor(m_percent));
  if (m_announced >= 0 && whole < 100 && std::abs(whole - m_announced) < kAnnounceStep) {
    return;
  }
  if (whole == m_announced) {
    return;
  }
  m_announced = whole;
  QAccessibleValueChangeEvent event(this, m_percent);
  QAccessible::updateAccessibility(&event);
}

void CStatusLabel::ResetProgress() {
  m_percent = 0;
  m_announced = -1;
}

}  // namespace ridor
