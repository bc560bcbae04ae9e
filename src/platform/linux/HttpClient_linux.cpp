#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace ridor {

namespace {

constexpr int kDefaultReceiveTimeoutMs = 30000;
// How much of a body is taken from the network ahead of the reader. Beyond
// this the transfer is paused until the reader asks for more.
constexpr std::size_t kReadAhead = 65536;
// Longest single wait inside a blocking call, so that the abort flag and the
// receive timeout are looked at regularly.
constexpr int kPollSliceMs = 100;

int GlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return static_cast<int>(result);
}

}  // namespace

// ---------------------------------------------------------------- session

// The session is a template handle holding the settings every connection
// starts from; connections are duplicates of it.
struct HttpSession::Impl {
  CURL* easy = nullptr;
  int receiveTimeoutMs = kDefaultReceiveTimeoutMs;
  std::shared_ptr<const HttpRouting> routing;

  ~Impl() {
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
    }
  }
};

HttpSession::HttpSession() : m_impl(std::make_unique<Impl>()) {}
HttpSession::~HttpSession() = default;

bool HttpSession::IsOpen() const { return m_impl->easy != nullptr; }

int HttpSession::Open(const QString& userAgent, std::shared_ptr<const HttpRouting> routing) {
  if (m_impl->easy != nullptr) {
    return CURLE_OK;
  }
  if (const int init = GlobalInit(); init != CURLE_OK) {
    return init;
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    return CURLE_FAILED_INIT;
  }
  const QByteArray agent = userAgent.toUtf8();
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());
  // No proxy, whatever the environment says: an empty proxy and "*" as the
  // bypass list switch off every proxy variable libcurl would read.
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_PROXY, "");
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // The object name is sent as the caller wrote it.
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  if (rc == CURLE_OK) {
    rc = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kDefaultReceiveTimeoutMs));
  }
  if (rc == CURLE_OK) {
    if (routing && !routing->caFile.isEmpty()) {
      const QByteArray ca = routing->caFile.toLocal8Bit();
      rc = curl_easy_setopt(easy, CURLOPT_CAINFO, ca.constData());
      if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
  }
  if (rc != CURLE_OK) {
    curl_easy_cleanup(easy);
    return rc;
  }
  m_impl->easy = easy;
  m_impl->routing = std::move(routing);
  return CURLE_OK;
}

int HttpSession::SetReceiveTimeout(int milliseconds) {
  if (m_impl->easy == nullptr || milliseconds <= 0) {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  const CURLcode rc = curl_easy_setopt(m_impl->easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(milliseconds));
  if (rc == CURLE_OK) {
    m_impl->receiveTimeoutMs = milliseconds;
  }
  return rc;
}

int HttpSession::RestrictToTls12() {
  if (m_impl->easy == nullptr) {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  return curl_easy_setopt(m_impl->easy, CURLOPT_SSLVERSION,
                          static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
}

// ------------------------------------------------------------- connection

// One easy handle in a multi handle of its own: the multi handle's connection
// cache keeps the network connection between the requests of this
// connection, and driving the multi handle by hand lets the reader pull the
// body at its own pace.
struct HttpConnection::Impl {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* connectTo = nullptr;
  QString host;
  int port = 443;
  int receiveTimeoutMs = kDefaultReceiveTimeoutMs;
  const std::atomic<int>* abortFlag = nullptr;
  const std::atomic<std::uint32_t>* abortWord = nullptr;

  [[nodiscard]] bool Aborted() const {
    return (abortFlag != nullptr && abortFlag->load() != 0) || (abortWord != nullptr && abortWord->load() != 0);
  }
  bool requestOpen = false;

  ~Impl() {
    if (multi != nullptr) {
      curl_multi_cleanup(multi);
    }
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(connectTo);
  }
};

HttpConnection::HttpConnection() : m_impl(std::make_unique<Impl>()) {}
HttpConnection::~HttpConnection() = default;

bool HttpConnection::IsOpen() const { return m_impl->easy != nullptr; }
QString HttpConnection::Host() const { return m_impl->host; }
void HttpConnection::SetAbortFlag(const std::atomic<int>* flag) { m_impl->abortFlag = flag; }
void HttpConnection::SetAbortFlag(const std::atomic<std::uint32_t>* flag) { m_impl->abortWord = flag; }

int HttpConnection::Connect(HttpSession& session, const QString& host, int port) {
  if (m_impl->easy != nullptr || !session.IsOpen()) {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  if (host.isEmpty() || port <= 0 || port > 65535) {
    return CURLE_URL_MALFORMAT;
  }
  CURL* easy = curl_easy_duphandle(session.m_impl->easy);
  if (easy == nullptr) {
    return CURLE_OUT_OF_MEMORY;
  }
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) {
    curl_easy_cleanup(easy);
    return CURLE_OUT_OF_MEMORY;
  }
  m_impl->easy = easy;
  m_impl->multi = multi;
  m_impl->host = host;
  m_impl->port = port;
  m_impl->receiveTimeoutMs = session.m_impl->receiveTimeoutMs;
  if (const auto& routing = session.m_impl->routing) {
    for (const auto& [name, localPort] : routing->loopbackPorts) {
      const QByteArray entry = (name + QStringLiteral(":443:127.0.0.1:") + QString::number(localPort)).toUtf8();
      m_impl->connectTo = curl_slist_append(m_impl->connectTo, entry.constData());
    }
    // Every other host and port goes to loopback too (same port), so a
    // test never reaches the network, not even when the code under test
    // names a port or host it should not.
    if (m_impl->connectTo != nullptr) {
      m_impl->connectTo = curl_slist_append(m_impl->connectTo, "::127.0.0.1:");
    }
    if (m_impl->connectTo != nullptr) {
      return curl_easy_setopt(easy, CURLOPT_CONNECT_TO, m_impl->connectTo);
    }
  }
  return CURLE_OK;
}

// ---------------------------------------------------------------- request

struct HttpRequest::Impl {
  HttpConnection::Impl* conn = nullptr;
  bool added = false;  // the easy handle is in the multi handle
  bool done = false;   // the transfer has ended
  CURLcode result = CURLE_OK;
  bool paused = false;  // the write callback has paused the transfer
  bool firstByte = false;
  bool headDone = false;
  int status = 0;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray pending;  // body bytes taken from the network, not yet read
  qsizetype pendingStart = 0;
  char* target = nullptr;  // the reader's buffer while ReadData waits, else null
  qsizetype targetFilled = 0;
  qsizetype targetRoom = 0;
  std::uint64_t progress = 0;

  qsizetype PendingSize() const { return pending.size() - pendingStart; }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    self->firstByte = true;
    ++self->progress;
    QByteArray line(data, static_cast<qsizetype>(n));
    while (line.endsWith('\n') || line.endsWith('\r')) {
      line.chop(1);
    }
    if (line.startsWith("HTTP/")) {
      // A new response head (after a 1xx one, or the only one).
      self->headers.clear();
      const QList<QByteArray> parts = line.split(' ');
      self->status = parts.size() > 1 ? parts[1].toInt() : 0;
    } else if (line.isEmpty()) {
      if (self->status >= 200 || self->status == 0) {
        self->headDone = true;
      }
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
      self->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    if (self->target != nullptr && self->PendingSize() == 0) {
      // A reader waits: its buffer takes what fits, straight from the
      // library, and only the rest (at most one delivery) is kept here. Every
      // byte of this delivery is taken, so there is no pausing on this path.
      const auto take = std::min(static_cast<qsizetype>(n), self->targetRoom);
      std::memcpy(self->target + self->targetFilled, data, static_cast<std::size_t>(take));
      self->targetFilled += take;
      self->targetRoom -= take;
      self->pending.resize(0);  // keeps the allocation
      self->pendingStart = 0;
      self->pending.append(data + take, static_cast<qsizetype>(n) - take);
      self->headDone = true;
      ++self->progress;
      return n;
    }
    if (static_cast<size_t>(self->PendingSize()) >= kReadAhead) {
      // The reader is behind: keep these bytes in the library and stop
      // receiving until it asks for more.
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (self->pendingStart > 0) {
      // Drop what the reader has taken so the buffer stays small.
      self->pending.remove(0, self->pendingStart);
      self->pendingStart = 0;
    }
    self->pending.append(data, static_cast<qsizetype>(n));
    self->headDone = true;
    ++self->progress;
    return n;
  }

  void CollectDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(conn->multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == conn->easy) {
        done = true;
        result = msg->data.result;
      }
    }
  }

  // Runs the transfer until ready() holds or the transfer has ended. Gives up
  // when nothing arrives for the receive timeout or the abort flag is set.
  template <typename Ready>
  int Drive(Ready ready) {
    using Clock = std::chrono::steady_clock;
    auto lastProgressAt = Clock::now();
    std::uint64_t lastProgress = progress;
    while (!ready() && !done) {
      if (conn->Aborted()) {
        return CURLE_ABORTED_BY_CALLBACK;
      }
      if (paused) {
        paused = false;
        // Delivers what the library kept back; the callback may pause again.
        if (const CURLcode rc = curl_easy_pause(conn->easy, CURLPAUSE_CONT); rc != CURLE_OK) {
          return rc;
        }
        continue;
      }
      int running = 0;
      if (const CURLMcode mc = curl_multi_perform(conn->multi, &running); mc != CURLM_OK) {
        return CURLE_RECV_ERROR;
      }
      CollectDone();
      if (ready() || done) {
        break;
      }
      const auto now = Clock::now();
      if (progress != lastProgress) {
        lastProgress = progress;
        lastProgressAt = now;
      } else if (now - lastProgressAt > std::chrono::milliseconds(conn->receiveTimeoutMs)) {
        return CURLE_OPERATION_TIMEDOUT;
      }
      if (paused) {
        continue;
      }
      curl_multi_poll(conn->multi, nullptr, 0, kPollSliceMs, nullptr);
    }
    return CURLE_OK;
  }

  void Detach() {
    if (added) {
      curl_multi_remove_handle(conn->multi, conn->easy);
      added = false;
    }
  }
};

HttpRequest::HttpRequest() : m_impl(std::make_unique<Impl>()) {}

HttpRequest::~HttpRequest() { Close(); }

int HttpRequest::Open(HttpConnection& connection, const QString& verb, const QString& objectName) {
  HttpConnection::Impl* conn = connection.m_impl.get();
  if (m_impl->conn != nullptr || conn->easy == nullptr || conn->requestOpen) {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  CURL* easy = conn->easy;
  CURLcode rc = CURLE_OK;
  if (verb == QLatin1String("GET")) {
    rc = curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (verb == QLatin1String("HEAD")) {
    rc = curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  QString url = QStringLiteral("https://") + conn->host + u':' + QString::number(conn->port);
  if (!objectName.startsWith(u'/')) {
    url += u'/';
  }
  url += objectName;
  const QByteArray urlBytes = url.toUtf8();
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_URL, urlBytes.constData());
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_HEADERDATA, m_impl.get());
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_WRITEDATA, m_impl.get());
  if (rc != CURLE_OK) {
    return rc;
  }
  m_impl->conn = conn;
  conn->requestOpen = true;
  return CURLE_OK;
}

int HttpRequest::Send() {
  if (m_impl->conn == nullptr || m_impl->added) {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  if (curl_multi_add_handle(m_impl->conn->multi, m_impl->conn->easy) != CURLM_OK) {
    return CURLE_FAILED_INIT;
  }
  m_impl->added = true;
  if (const int rc = m_impl->Drive([this] { return m_impl->firstByte; }); rc != CURLE_OK) {
    return rc;
  }
  if (m_impl->done && !m_impl->firstByte) {
    return m_impl->result != CURLE_OK ? m_impl->result : CURLE_GOT_NOTHING;
  }
  return CURLE_OK;
}

int HttpRequest::ReceiveResponse() {
  if (m_impl->conn == nullptr || !m_impl->added) {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  if (const int rc = m_impl->Drive([this] { return m_impl->headDone; }); rc != CURLE_OK) {
    return rc;
  }
  if (!m_impl->headDone) {
    if (m_impl->result != CURLE_OK) {
      return m_impl->result;
    }
    m_impl->headDone = m_impl->status != 0;
    return m_impl->headDone ? CURLE_OK : CURLE_GOT_NOTHING;
  }
  return CURLE_OK;
}

int HttpRequest::StatusCode() const { return m_impl->headDone ? m_impl->status : 0; }

bool HttpRequest::HasHeader(const QString& name) const {
  const QByteArray key = name.toLatin1();
  for (const auto& [headerName, value] : m_impl->headers) {
    if (headerName.compare(key, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

QString HttpRequest::Header(const QString& name) const {
  const QByteArray key = name.toLatin1();
  QString found;
  for (const auto& [headerName, value] : m_impl->headers) {
    if (headerName.compare(key, Qt::CaseInsensitive) == 0) {
      found = QString::fromLatin1(value);
    }
  }
  return found;
}

int HttpRequest::ReadData(char* buffer, int capacity, int* bytesRead) {
  *bytesRead = 0;
  if (m_impl->conn == nullptr || !m_impl->added || capacity <= 0) {
    return CURLE_BAD_FUNCTION_ARGUMENT;
  }
  // First what was taken from the network before, then the rest straight
  // into the caller's buffer (OnBody) while the transfer runs, which saves a
  // copy of every byte.
  const qsizetype fromPending = std::min(static_cast<qsizetype>(capacity), m_impl->PendingSize());
  std::memcpy(buffer, m_impl->pending.constData() + m_impl->pendingStart, static_cast<std::size_t>(fromPending));
  m_impl->pendingStart += fromPending;
  if (m_impl->pendingStart == m_impl->pending.size()) {
    m_impl->pending.resize(0);
    m_impl->pendingStart = 0;
  }
  qsizetype filled = fromPending;
  if (filled < capacity && !m_impl->done) {
    m_impl->target = buffer;
    m_impl->targetFilled = filled;
    m_impl->targetRoom = capacity - filled;
    const int rc = m_impl->Drive([this] { return m_impl->targetRoom == 0; });
    filled = m_impl->targetFilled;
    m_impl->target = nullptr;
    m_impl->targetFilled = 0;
    m_impl->targetRoom = 0;
    if (rc != CURLE_OK) {
      return rc;
    }
  }
  if (filled == 0) {
    return m_impl->result;  // CURLE_OK: the body has ended
  }
  *bytesRead = static_cast<int>(filled);
  return CURLE_OK;
}

void HttpRequest::Close() {
  if (m_impl->conn == nullptr) {
    return;
  }
  m_impl->Detach();
  m_impl->conn->requestOpen = false;
  m_impl->conn = nullptr;
}

int HttpErrorMalformedUrl() { return CURLE_URL_MALFORMAT; }
int HttpErrorHeaderMissing() { return CURLE_WEIRD_SERVER_REPLY; }
int HttpErrorAborted() { return CURLE_ABORTED_BY_CALLBACK; }
int HttpErrorCannotConnect() { return CURLE_COULDNT_CONNECT; }

}  // namespace ridor
