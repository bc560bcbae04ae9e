#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace ridor {

// The one writer of the command line's standard output, and of its one-line
// errors on standard error. With JSON only the document reaches standard
// output; human lines are dropped. On a terminal a progress bar is redrawn
// in place and put away before any other line. Any thread.
class CliOutput {
 public:
  using Sink = std::function<void(const QByteArray& bytes)>;

  // json: the run answers with one document; terminal: standard output is
  // a terminal (the bar is drawn only then, and never with json). The sinks
  // are the standard streams; tests pass their own.
  CliOutput(bool json, bool terminal, Sink out, Sink err);

  [[nodiscard]] bool Json() const { return m_json; }
  // Whether progress is drawn as a bar (a terminal without JSON).
  [[nodiscard]] bool DrawsBars() const { return m_terminal && !m_json; }

  // A human line (a line end is added); dropped with JSON.
  void Line(const QString& text);
  // Redraws the progress bar (DrawsBars only).
  void Bar(const QString& text);
  // Ends the bar's line, keeping what it shows last.
  void EndBar();
  // The JSON document; written once, at the end.
  void Document(const QByteArray& json);
  // Human text as it stands (several lines), dropped with JSON.
  void Text(const QString& text);
  // "ridorirozoraz-cli: <text>" on standard error.
  void Error(const QString& text);

 private:
  void EndBarLocked();

  const bool m_json;
  const bool m_terminal;
  Sink m_out;
  Sink m_err;
  std::mutex m_lock;
  bool m_barShown = false;
};

}  // namespace ridor
