#pragma once

#include "transfer/HttpTransport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ridor::test {

// An HttpTransport that plays a script instead of talking to a server: for
// the faults a real server shows only by timing (a pause between two reads,
// a cancel while a read waits, short bodies, stalls of empty reads). Every
// read happens exactly where the script puts it, so tests need no timing
// allowance.
//
// Answers are looked up by object name; HEAD gets the head of the answer the
// next GET would get. A GET takes the next answer queued for its name (the
// last one stays for every GET after it). Its body is played step by step by
// ReadData; after the last step every read is empty (the body has ended).
// Thread-safe: the code under test reads on its worker thread while the test
// looks at the records or waits for a read.
class ScriptedTransport : public HttpTransport {
 public:
  ScriptedTransport();

  struct Step {
    enum class Kind {
      Data,          // bytes, handed out in reads of up to the caller's capacity
      Empty,         // one read that returns 0 bytes before the body's end
      Fail,          // one read that fails with error
      WaitForAbort,  // one read that waits until the connection's abort flag is set
      Call,          // runs call on the reading thread, right after the read before it
    };
    Kind kind = Kind::Data;
    QByteArray bytes;
    int error = 0;
    std::function<void()> call;

    static Step Data(QByteArray bytes) { return {Kind::Data, std::move(bytes), 0, {}}; }
    static Step Empty() { return {Kind::Empty, {}, 0, {}}; }
    static Step Fail(int error) { return {Kind::Fail, {}, error, {}}; }
    static Step WaitForAbort() { return {Kind::WaitForAbort, {}, 0, {}}; }
    static Step Call(std::function<void()> call) { return {Kind::Call, {}, 0, std::move(call)}; }
  };

  struct Answer {
    int status = 200;
    QList<QPair<QString, QString>> headers;
    std::vector<Step> body;
    int sendError = 0;
    int receiveError = 0;
  };

  // A 200 answer announcing and sending body in the given steps (all of it
  // in one step when none are given).
  static Answer Whole(const QByteArray& body);
  static Answer Announcing(std::uint64_t contentLength, std::vector<Step> steps);

  struct Request {
    QString verb;
    QString host;
    QString objectName;
    int connection = 0;  // numbered from 1 in the order they were made
  };

  // Queues answers for object name; see the class comment.
  void Serve(const QString& objectName, std::vector<Answer> answers);
  void Serve(const QString& objectName, Answer answer) { Serve(objectName, std::vector<Answer>{std::move(answer)}); }
  // The error every OpenSession gives from now on (0: sessions open).
  void FailSessions(int error);

  [[nodiscard]] std::vector<Request> Requests() const;
  [[nodiscard]] int Sessions() const;
  [[nodiscard]] int Connections() const;
  // ReadData calls so far, failed and empty ones included.
  [[nodiscard]] int Reads() const;
  // Blocks until a read waits at a WaitForAbort step; false after deadline
  // (a generous bound for a hung test, not a timing check).
  bool WaitUntilAReadWaits(std::chrono::seconds deadline = std::chrono::seconds(60));

  int OpenSession(const QString& userAgent, std::unique_ptr<TransportSession>* session) override;

  // The state the script's sessions, connections and requests share with
  // the transport (defined with them).
  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace ridor::test
