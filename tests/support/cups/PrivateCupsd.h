#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <memory>

namespace ridor::test {

// A cupsd of the test's own: configuration, spool, cache, logs and state under
// a temporary folder, listening on an ephemeral loopback port, with one test
// driver (kDriverName) installed where CUPS-Get-PPDs finds it. Started in the
// foreground and stopped by its PID. Used from the test's main thread only.
class PrivateCupsd {
 public:
  static constexpr char kDriverName[] = "Durorir Test Printer Driver";
  static constexpr char kPpdName[] = "durorir.ppd";

  PrivateCupsd();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Writes the configuration, starts cupsd and waits until it answers IPP.
  // On failure *error says why (with the end of cupsd's error log).
  bool Start(QString* error);
  // Stops cupsd (which then writes its state files) and starts it again on
  // the same configuration, state and port: what it reads back at a start is
  // what it kept.
  bool Restart(QString* error);
  void Stop();

  [[nodiscard]] QString Host() const { return QStringLiteral("127.0.0.1"); }
  [[nodiscard]] int Port() const { return m_port; }
  [[nodiscard]] QString ErrorLog() const;

  // What cupsd itself says about a queue, read over IPP independently of the
  // code under test.
  struct QueueState {
    bool exists = false;
    QString deviceUri;
    QString info;
    QString makeAndModel;
  };
  QueueState Queue(const QString& name) const;

  // Sets up a queue with the test driver, as another program would have.
  bool AddQueue(const QString& name, const QString& deviceUri, const QString& info) const;
  // Removes a queue, as another program would.
  bool DeleteQueue(const QString& name) const;

  // Prints data unchanged (raw) to a queue; the job id, or 0.
  int PrintRaw(const QString& queue, const QByteArray& data) const;

 private:
  bool WriteFiles(QString* error);
  bool Launch(QString* error);

  std::unique_ptr<QTemporaryDir> m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

// A free TCP port on loopback (bound, read back and released).
int FreeLoopbackPort();

}  // namespace ridor::test
