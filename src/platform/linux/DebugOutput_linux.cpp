/*
 * Sends debug text to the sink set by SetDebugOutputSink or, with none set, to stderr as UTF-8 and
 * flushed; one mutex covers both calling and replacing the sink, so sink calls never overlap.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace ridor {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const QString&)>& Sink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

}  // namespace

void DebugOutput(const QString& text) {
  std::lock_guard lock(SinkMutex());
  if (Sink()) {
    Sink()(text);
    return;
  }
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

void SetDebugOutputSink(std::function<void(const QString&)> sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

}  // namespace ridor
