/*
 * Installs, once per process, an accessibility factory for the kit's own widgets. Decorative
 * picture buttons become plain graphics, and labels marked as separators become separators. Status
 * labels get an interface that reports their text as the name and their progress as a read-only
 * value from 0 to 100. Anything else returns null, so Qt's default handling applies.
 */
#include "ui/kit/KitAccessibility.h"

#include "ui/kit/CPictureButton.h"
#include "ui/kit/CStatusLabel.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace ridor {

namespace {

// A row's status label: its text, and the row's download progress as value.
class StatusLabelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit StatusLabelAccessible(CStatusLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  // Exposing the value interface is what lets assistive tools read the row's progress as well as
  // its text.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  [[nodiscard]] QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    // The label's own text stands in only for the name, and only when no accessible name was set.
    if (t == QAccessible::Name && own.isEmpty()) {
      return Label()->text();
    }
    return own;
  }

  [[nodiscard]] QVariant currentValue() const override { return Label()->Progress(); }
  // The value is read-only; requests to set it are ignored.
  void setCurrentValue(const QVariant&) override {}  // shown, not set
  [[nodiscard]] QVariant maximumValue() const override { return 100.0; }
  [[nodiscard]] QVariant minimumValue() const override { return 0.0; }
  [[nodiscard]] QVariant minimumStepSize() const override { return 0.0; }

 private:
  [[nodiscard]] CStatusLabel* Label() const { return static_cast<CStatusLabel*>(widget()); }
};

// Qt calls the factory with the object's class name and then each base class name in turn. Null
// leaves the object to other factories or to Qt's default.
QAccessibleInterface* KitFactory(const QString& key, QObject* object) {
  if (key == QLatin1String("ridor::CPictureButton")) {
    auto* picture = static_cast<CPictureButton*>(object);
    // Non-decorative picture buttons return null here and keep their default presentation.
    return picture->IsDecorative() ? new QAccessibleWidget(picture, QAccessible::Graphic) : nullptr;
  }
  if (key == QLatin1String("ridor::CStatusLabel")) {
    return new StatusLabelAccessible(static_cast<CStatusLabel*>(object));
  }
  if (key == QLatin1String("QLabel") && object->property(kSeparatorProperty).toBool()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Separator);
  }
  return nullptr;
}

}  // namespace

void InstallKitAccessibility() {
  // A function-local static initialises once, even under concurrent calls, so repeated dialog
  // construction installs the factory only once.
  static const bool installed = [] {
    QAccessible::installFactory(KitFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace ridor
