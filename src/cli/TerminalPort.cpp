/*
 * Implements the command line's dialog ports. Worker threads post messages into a queue, and the
 * main thread takes them out first in, first out, with a timed wait. Label texts and progress
 * positions are stored per control id for later reading. The message boxes write each text as an
 * error and also keep it for the command's report. Each object guards its state with its own
 * mutex, so any thread may call in.
 */
#include "cli/TerminalPort.h"

#include "cli/CliOutput.h"

namespace ridor {

void TerminalLabel::SetTextAndRepaint(const QString& text) {
  const std::lock_guard<std::mutex> lock(m_lock);
  m_text = text;
}

QString TerminalLabel::Text() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_text;
}

void TerminalPort::PostAppMessage(int n, std::any payload) {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_messages.emplace_back(n, std::move(payload));
  }
  // The notify comes after the lock is released, so the woken waiter can take the lock at once.
  m_posted.notify_all();
}

LabelPort* TerminalPort::Control(int id) {
  const std::lock_guard<std::mutex> lock(m_lock);
  // operator[] inserts an empty pointer for a new id, and the label is created on first use.
  // Nothing here erases entries, so the returned pointer stays valid while the port lives.
  std::unique_ptr<TerminalLabel>& label = m_labels[id];
  if (!label) {
    label = std::make_unique<TerminalLabel>();
  }
  return label.get();
}

void TerminalPort::SetProgressPos(int id, int position) {
  const std::lock_guard<std::mutex> lock(m_lock);
  m_progress[id] = position;
}

std::optional<TerminalPort::Message> TerminalPort::WaitMessage(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_lock);
  // The predicate protects against spurious wakeups, and it returns at once if a message is
  // already queued.
  if (!m_posted.wait_for(lock, timeout, [this] { return !m_messages.empty(); })) {
    return std::nullopt;
  }
  Message message = std::move(m_messages.front());
  m_messages.pop_front();
  return message;
}

QString TerminalPort::LabelText(int id) const {
  const std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_labels.find(id);
  // An id that was never passed to Control reads as empty. Text() takes the label's own lock
  // inside the port's lock; the label never takes the port's lock, so the two locks are always
  // taken in the same order.
  return found == m_labels.end() ? QString() : found->second->Text();
}

int TerminalPort::ProgressPos(int id) const {
  const std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_progress.find(id);
  // An id whose position was never set reads as 0.
  return found == m_progress.end() ? 0 : found->second;
}

void TerminalMessageBoxes::Show(const QString& text, BoxIcon /*icon*/) {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_texts << text;
  }
  // The error is written outside the lock, so slow output does not hold up Texts, Count or Last.
  m_output.Error(text);
}

QStringList TerminalMessageBoxes::Texts() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_texts;
}

qsizetype TerminalMessageBoxes::Count() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_texts.size();
}

QString TerminalMessageBoxes::Last() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_texts.isEmpty() ? QString() : m_texts.back();
}

}  // namespace ridor
