#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ridor {

// The marker that keeps one instance of the program per user login session:
// a named endpoint that exists exactly while the process that made it lives
// (on Linux an abstract-namespace local socket, which the kernel removes when
// its owner ends, however it ends). The same endpoint carries the second
// instance's request to bring the first one's window to the front.
class SingleInstanceMarker {
 public:
  enum class Result { Created, AlreadyRunning, Failed };

  // Answers an activation request on the marker's own thread: true when a
  // window was found and brought to the front.
  using ActivateHandler = std::function<bool()>;

  SingleInstanceMarker();
  ~SingleInstanceMarker();
  SingleInstanceMarker(const SingleInstanceMarker&) = delete;
  SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

  // Tries to create the marker name for this login session. With Created the
  // marker is held until this object is destroyed; activation requests are
  // answered by handler on a thread of the marker's own.
  Result Create(const QString& name, ActivateHandler handler);

  // Asks the instance holding the marker name to bring its window to the
  // front. True when it did; false when it has no window yet or cannot be
  // reached.
  static bool RequestActivation(const QString& name);

  // The session part of marker names: the login user's id (also when the
  // program was raised to administrator rights by pkexec or sudo).
  static QString SessionKey();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace ridor
