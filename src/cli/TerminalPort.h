#pragma once

#include "shell/DialogPort.h"
#include "shell/MessageBoxService.h"

#include <QString>
#include <QStringList>

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ridor {

class CliOutput;

// A label of the terminal "dialog": it keeps the last text a worker set.
class TerminalLabel : public LabelPort {
 public:
  void SetTextAndRepaint(const QString& text) override;
  [[nodiscard]] QString Text() const;

 private:
  mutable std::mutex m_lock;
  QString m_text;
};

// The dialog ports for the command line: the workers that the dialogs run
// post their application messages here, and the command line's main thread
// waits for them and handles each, as a dialog's message loop would. Labels
// and progress bars keep what they were given (the terminal draws from the
// run's own counters instead). Any thread may post; the main thread waits.
class TerminalPort : public DialogPort {
 public:
  using Message = std::pair<int, std::any>;

  void PostAppMessage(int n, std::any payload) override;
  LabelPort* Control(int id) override;
  void SetProgressPos(int id, int position) override;

  // The next message, waiting at most timeout for one; nothing when none
  // came in time.
  std::optional<Message> WaitMessage(std::chrono::milliseconds timeout);

  [[nodiscard]] QString LabelText(int id) const;
  [[nodiscard]] int ProgressPos(int id) const;

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_posted;
  std::deque<Message> m_messages;
  std::map<int, std::unique_ptr<TerminalLabel>> m_labels;
  std::map<int, int> m_progress;
};

// The message boxes of the workers and readers, for a terminal: each text
// becomes a one-line error on standard error ("ridorirozoraz-cli: <text>")
// and is remembered, so that the command can name it as its error. Returns
// at once (nobody is there to close a box).
class TerminalMessageBoxes : public MessageBoxService {
 public:
  explicit TerminalMessageBoxes(CliOutput& output) : m_output(output) {}
  void Show(const QString& text, BoxIcon icon) override;

  // Every text shown so far, oldest first.
  [[nodiscard]] QStringList Texts() const;
  [[nodiscard]] qsizetype Count() const;
  // The last text shown, or empty.
  [[nodiscard]] QString Last() const;

 private:
  CliOutput& m_output;
  mutable std::mutex m_lock;
  QStringList m_texts;
};

}  // namespace ridor
