#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ridor {

// The marker that keeps one instance of the program per user login session:
// a named lock that exists exactly while the process that made it lives (on
// Linux an flock on a file in MarkerFolder(), which the kernel releases when
// its owner ends, however it ends), beside a local socket that carries the
// second instance's request to bring the first one's window to the front.
// Only the user the program runs as (root) can create or hold either, so no
// other local user can take the name first and keep the program from
// starting.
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

  // Whether a process of another login session (another SessionKey) holds
  // the marker name: the per-session marker lets a second login user's
  // instance start, which an updater that must never run beside another one
  // asks about. Looks at no more than a bounded number of marker files.
  static bool HeldInAnotherSession(const QString& name);

  // The folder the markers live in, created 0700 when missing: /run/RidorirOzoraz
  // for root; for another user RidorirOzoraz in its runtime folder
  // ($XDG_RUNTIME_DIR) or else in its private temporary folder. Empty when it
  // cannot be made, or exists but is a link, another user's, or open to
  // group or others.
  static QString MarkerFolder();

  // The session part of marker names: the login user's id (also when the
  // program was raised to administrator rights by pkexec or sudo).
  static QString SessionKey();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace ridor
