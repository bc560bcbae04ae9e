/*
 * Sessions, connections and requests all hold the same Shared through shared_ptr, so the answer
 * queues, request log and counters outlive whichever object changed them, and the transport's
 * getters read them under one mutex. OpenSession counts a session, Connect numbers a connection,
 * and OpenRequest logs the request and takes its Answer right then, so a later Serve does not
 * change requests already open. Each ScriptedRequest plays its own copy of the Answer with the
 * cursor m_next and m_offset, so two requests for one name play independently.
 */
#include "support/ScriptedTransport.h"

#include "platform/HttpClient.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace ridor::test {

struct ScriptedTransport::Shared {
  mutable std::mutex mutex;
  std::condition_variable readWaits;
  std::map<QString, std::deque<Answer>> answers;
  std::vector<Request> requests;
  int sessionError = 0;
  int sessions = 0;
  int connections = 0;
  int reads = 0;
  int waitingReads = 0;

  // The answer the next request for objectName gets; GET takes it off the
  // queue unless it is the last one.
  Answer Take(const QString& verb, const QString& objectName) {
    const auto found = answers.find(objectName);
    // An unknown name or a queue served empty gets a 404 with no headers and no body.
    if (found == answers.end() || found->second.empty()) {
      Answer missing;
      missing.status = 404;
      return missing;
    }
    std::deque<Answer>& queue = found->second;
    Answer answer = queue.front();
    // HEAD never pops, and neither does a GET of the last answer. With Serve(name, {A, B}), a HEAD
    // then sees A, the GETs see A, B, B, and a later HEAD sees B.
    if (verb == QLatin1String("GET") && queue.size() > 1) {
      queue.pop_front();
    }
    return answer;
  }
};

namespace {

class ScriptedRequest : public TransportRequest {
 public:
  ScriptedRequest(std::shared_ptr<ScriptedTransport::Shared> shared, const StopFlag* abort, bool head,
                  ScriptedTransport::Answer answer)
      : m_shared(std::move(shared)), m_abort(abort), m_head(head), m_answer(std::move(answer)) {}

  int Send() override { return m_answer.sendError; }
  int ReceiveResponse() override {
    // A receive error leaves m_received false, so StatusCode stays 0.
    if (m_answer.receiveError != 0) {
      return m_answer.receiveError;
    }
    m_received = true;
    return 0;
  }
  [[nodiscard]] int StatusCode() const override { return m_received ? m_answer.status : 0; }
  [[nodiscard]] QString Header(const QString& name) const override {
    QString value;
    // There is no break, so when a header name appears twice the last match, compared without
    // case, wins.
    for (const auto& [key, text] : m_answer.headers) {
      if (key.compare(name, Qt::CaseInsensitive) == 0) {
        value = text;
      }
    }
    return value;
  }
  [[nodiscard]] bool HasHeader(const QString& name) const override {
    return std::any_of(m_answer.headers.begin(), m_answer.headers.end(),
                       [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
  }

  int ReadData(char* buffer, int capacity, int* bytesRead) override {
    *bytesRead = 0;
    {
      std::lock_guard lock(m_shared->mutex);
      // Counted before anything else, so HEAD reads, failed reads and reads past the end all
      // count.
      ++m_shared->reads;
    }
    using Kind = ScriptedTransport::Step::Kind;
    std::vector<ScriptedTransport::Step>& steps = m_answer.body;
    if (m_head) {
      return 0;
    }
    // Call steps at the very start of the body run before the first byte is handed out.
    RunCalls();
    if (m_next == steps.size()) {
      return 0;
    }
    ScriptedTransport::Step& step = steps[m_next];
    switch (step.kind) {
      case Kind::Data: {
        // With capacity 4096 and a 10000-byte step, reads return 4096, 4096 and 1808; the third
        // moves on and runs the Calls that follow it at once.
        const auto size = static_cast<int>(std::min<qsizetype>(capacity, step.bytes.size() - m_offset));
        std::memcpy(buffer, step.bytes.constData() + m_offset, static_cast<std::size_t>(size));
        m_offset += size;
        *bytesRead = size;
        if (m_offset == step.bytes.size()) {
          m_offset = 0;
          ++m_next;
          RunCalls();
        }
        return 0;
      }
      case Kind::Empty:
        ++m_next;
        RunCalls();
        return 0;
      // The Calls after a Fail wait for the next read, where RunCalls runs them first.
      case Kind::Fail:
        ++m_next;
        return step.error;
      case Kind::WaitForAbort:
        ++m_next;
        return WaitForAbort();
      case Kind::Call:
        // Never reached, because RunCalls has already run every Call in front of the cursor.
        break;  // run above
    }
    return 0;
  }

 private:
  // Runs the Call steps that come next.
  void RunCalls() {
    std::vector<ScriptedTransport::Step>& steps = m_answer.body;
    while (m_next < steps.size() && steps[m_next].kind == ScriptedTransport::Step::Kind::Call) {
      steps[m_next++].call();
    }
  }

  // Waits like a read whose bytes do not come, until the abort flag is set.
  int WaitForAbort() {
    {
      std::lock_guard lock(m_shared->mutex);
      // waitingReads is never lowered, so WaitUntilAReadWaits stays true after the first wait.
      ++m_shared->waitingReads;
    }
    m_shared->readWaits.notify_all();
    // The flag is a plain atomic word that its writer does not notify:
    // looked at the way the real client looks at it, in short slices.
    while (m_abort == nullptr || m_abort->load() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return HttpErrorAborted();
  }

  std::shared_ptr<ScriptedTransport::Shared> m_shared;
  const StopFlag* m_abort;
  bool m_head;
  ScriptedTransport::Answer m_answer;
  bool m_received = false;
  std::size_t m_next = 0;
  qsizetype m_offset = 0;
};

class ScriptedConnection : public TransportConnection {
 public:
  ScriptedConnection(std::shared_ptr<ScriptedTransport::Shared> shared, QString host, const StopFlag* abort, int number)
      : m_shared(std::move(shared)), m_host(std::move(host)), m_abort(abort), m_number(number) {}

  int OpenRequest(const QString& verb, const QString& objectName, std::unique_ptr<TransportRequest>* request) override {
    ScriptedTransport::Answer answer;
    {
      std::lock_guard lock(m_shared->mutex);
      // Logged and taken under one lock, so across threads the log's order matches the order in
      // which answers left the queues.
      m_shared->requests.push_back({verb, m_host, objectName, m_number});
      answer = m_shared->Take(verb, objectName);
    }
    *request = std::make_unique<ScriptedRequest>(m_shared, m_abort, verb == QLatin1String("HEAD"), std::move(answer));
    return 0;
  }

 private:
  std::shared_ptr<ScriptedTransport::Shared> m_shared;
  QString m_host;
  const StopFlag* m_abort;
  int m_number;
};

class ScriptedSession : public TransportSession {
 public:
  explicit ScriptedSession(std::shared_ptr<ScriptedTransport::Shared> shared) : m_shared(std::move(shared)) {}

  // Both settings are accepted and ignored, and always succeed.
  int SetReceiveTimeout(std::chrono::milliseconds /*timeout*/) override { return 0; }
  int RestrictToTls12() override { return 0; }
  int Connect(const QString& host, int /*port*/, const StopFlag* abort,
              std::unique_ptr<TransportConnection>* connection) override {
    int number = 0;
    {
      std::lock_guard lock(m_shared->mutex);
      // Connections are numbered from 1, and each one keeps its host for the request records; the
      // port is ignored.
      number = ++m_shared->connections;
    }
    *connection = std::make_unique<ScriptedConnection>(m_shared, host, abort, number);
    return 0;
  }

 private:
  std::shared_ptr<ScriptedTransport::Shared> m_shared;
};

}  // namespace

ScriptedTransport::ScriptedTransport() : m_shared(std::make_shared<Shared>()) {}

ScriptedTransport::Answer ScriptedTransport::Whole(const QByteArray& body) {
  // Content-Length is the body's exact size.
  return Announcing(static_cast<std::uint64_t>(body.size()), {Step::Data(body)});
}

ScriptedTransport::Answer ScriptedTransport::Announcing(std::uint64_t contentLength, std::vector<Step> steps) {
  // The announced length is independent of the steps, so a script can send more or less than it
  // announces; the status stays at its default of 200.
  Answer answer;
  answer.headers.append({QStringLiteral("Content-Length"), QString::number(contentLength)});
  answer.body = std::move(steps);
  return answer;
}

void ScriptedTransport::Serve(const QString& objectName, std::vector<Answer> answers) {
  std::lock_guard lock(m_shared->mutex);
  // Replaces any queue already there for the name, including one partly consumed.
  std::deque<Answer>& queue = m_shared->answers[objectName];
  queue.assign(std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
}

void ScriptedTransport::FailSessions(int error) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->sessionError = error;
}

std::vector<ScriptedTransport::Request> ScriptedTransport::Requests() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->requests;
}

int ScriptedTransport::Sessions() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->sessions;
}

int ScriptedTransport::Connections() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->connections;
}

int ScriptedTransport::Reads() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->reads;
}

bool ScriptedTransport::WaitUntilAReadWaits(std::chrono::seconds deadline) {
  std::unique_lock lock(m_shared->mutex);
  return m_shared->readWaits.wait_for(lock, deadline, [this] { return m_shared->waitingReads > 0; });
}

// A session is counted and handed out even when a failure error is returned.
int ScriptedTransport::OpenSession(const QString& /*userAgent*/, std::unique_ptr<TransportSession>* session) {
  int error = 0;
  {
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->sessions;
    error = m_shared->sessionError;
  }
  *session = std::make_unique<ScriptedSession>(m_shared);
  return error;
}

}  // namespace ridor::test
