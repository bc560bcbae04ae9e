#pragma once

#include "shell/MessageBoxService.h"

#include <QString>

#include <mutex>
#include <utility>
#include <vector>

namespace ridor::test {

// Installs itself as the process's message box service for its lifetime and
// records every box instead of showing it; the caller goes on at once as if
// the user had closed it.
class RecordingMessageBoxes : public MessageBoxService {
 public:
  RecordingMessageBoxes() { SetMessageBoxService(this); }
  ~RecordingMessageBoxes() override { SetMessageBoxService(nullptr); }
  RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
  RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

  void Show(const QString& text, BoxIcon icon) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.emplace_back(text, icon);
  }

  [[nodiscard]] std::vector<std::pair<QString, BoxIcon>> Boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
  }

  [[nodiscard]] QStringList Texts() const {
    QStringList texts;
    for (const auto& box : Boxes()) {
      texts << box.first;
    }
    return texts;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<QString, BoxIcon>> m_boxes;
};

}  // namespace ridor::test
