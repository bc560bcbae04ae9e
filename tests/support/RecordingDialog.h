/*
 * Every recorded list sits behind a mutex and is handed out as a copy, so a test can look while
 * workers keep writing. Control makes a RecordingLabel the first time an id is asked for and keeps
 * it for the dialog's lifetime, so each call returns the same pointer. PostAppMessage wakes
 * WaitForPosted through the condition variable.
 */
#pragma once

// A headless owner dialog for worker tests: records every label text, progress
// position and posted application message, from whatever thread they come.

#include "shell/DialogPort.h"

#include <QString>
#include <QStringList>

#include <any>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ridor::test {

class RecordingLabel : public LabelPort {
 public:
  void SetTextAndRepaint(const QString& text) override {
    std::lock_guard lock(m_lock);
    m_texts << text;
  }
  QStringList Texts() const {
    std::lock_guard lock(m_lock);
    return m_texts;
  }
  QString Last() const {
    std::lock_guard lock(m_lock);
    // Empty text when nothing was set yet.
    return m_texts.isEmpty() ? QString() : m_texts.back();
  }

 private:
  mutable std::mutex m_lock;
  QStringList m_texts;
};

struct PostedMessage {
  int n;
  std::any payload;
};

class RecordingDialog : public DialogPort {
 public:
  void PostAppMessage(int n, std::any payload) override {
    {
      std::lock_guard lock(m_lock);
      m_posted.push_back({n, std::move(payload)});
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    m_postedCv.notify_all();
  }
  LabelPort* Control(int id) override {
    std::lock_guard lock(m_lock);
    // operator[] inserts an empty pointer for a new id, which the branch below then fills.
    auto& label = m_controls[id];
    if (!label) {
      label = std::make_unique<RecordingLabel>();
    }
    return label.get();
  }
  void SetProgressPos(int id, int position) override {
    std::lock_guard lock(m_lock);
    m_progress[id].push_back(position);
  }

  // The cast holds because Control only ever stores RecordingLabel objects.
  RecordingLabel& Label(int id) { return *static_cast<RecordingLabel*>(Control(id)); }
  std::vector<int> Progress(int id) {
    std::lock_guard lock(m_lock);
    // For an id with no positions yet, this inserts an empty list and returns it.
    return m_progress[id];
  }
  std::vector<PostedMessage> Posted() {
    std::lock_guard lock(m_lock);
    return m_posted;
  }
  // Waits until at least count messages were posted; false on timeout.
  bool WaitForPosted(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(m_lock);
    // The predicate is checked before any wait and after each wake, so messages posted earlier
    // count and spurious wakes do no harm.
    return m_postedCv.wait_for(lock, timeout, [&] { return m_posted.size() >= count; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_postedCv;
  std::map<int, std::unique_ptr<RecordingLabel>> m_controls;
  std::map<int, std::vector<int>> m_progress;
  std::vector<PostedMessage> m_posted;
};

}  // namespace ridor::test
