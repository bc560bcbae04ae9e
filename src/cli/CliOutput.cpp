#include "cli/CliOutput.h"

#include <utility>

namespace ridor {

CliOutput::CliOutput(bool json, bool terminal, Sink out, Sink err)
    : m_json(json), m_terminal(terminal), m_out(std::move(out)), m_err(std::move(err)) {}

void CliOutput::EndBarLocked() {
  if (m_barShown) {
    m_out("\n");
    m_barShown = false;
  }
}

void CliOutput::Line(const QString& text) {
  if (m_json) {
    return;
  }
  const std::lock_guard<std::mutex> lock(m_lock);
  EndBarLocked();
  m_out(text.toUtf8() + '\n');
}

void CliOutput::Text(const QString& text) {
  if (m_json || text.isEmpty()) {
    return;
  }
  const std::lock_guard<std::mutex> lock(m_lock);
  EndBarLocked();
  m_out(text.toUtf8());
}

void CliOutput::Bar(const QString& text) {
  if (!DrawsBars()) {
    return;
  }
  const std::lock_guard<std::mutex> lock(m_lock);
  // Back to the line's start, the new text, the rest of the old one erased.
  m_out("\r" + text.toUtf8() + "\x1b[K");
  m_barShown = true;
}

void CliOutput::EndBar() {
  const std::lock_guard<std::mutex> lock(m_lock);
  EndBarLocked();
}

void CliOutput::Document(const QByteArray& json) {
  if (!m_json) {
    return;
  }
  const std::lock_guard<std::mutex> lock(m_lock);
  m_out(json);
}

void CliOutput::Error(const QString& text) {
  const std::lock_guard<std::mutex> lock(m_lock);
  EndBarLocked();
  // One line, whatever the text (a box text may have several).
  m_err("ridorirozoraz-cli: " + QString(text).replace(u'\n', u' ').toUtf8() + '\n');
}

}  // namespace ridor
