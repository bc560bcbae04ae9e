#pragma once

#include "app/DialogPort.h"

#include <mutex>
#include <utility>
#include <vector>

namespace ridor {

// A dialog that only records the application messages posted to it.
class RecordingDialog : public DialogPort {
 public:
  void PostAppMessage(int n, std::any payload) override {
    std::lock_guard lock(m_lock);
    m_messages.emplace_back(n, std::move(payload));
  }
  LabelPort* Control(int) override { return nullptr; }
  void SetProgressPos(int, int) override {}

  std::vector<std::pair<int, std::any>> Messages() {
    std::lock_guard lock(m_lock);
    return m_messages;
  }

 private:
  std::mutex m_lock;
  std::vector<std::pair<int, std::any>> m_messages;
};

}  // namespace ridor
