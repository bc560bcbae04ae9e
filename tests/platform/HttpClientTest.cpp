// The HTTP layer's behaviour that the download engine relies on, against a
// real TLS server on loopback.
#include "platform/HttpClient.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace ridor {
namespace {

using test::VendorStandIn;

// Gives deterministic letters: index 0 is 'a', index 1 is 'h'; the i / 4096 term shifts the
// sequence every 4096 bytes, so a block delivered at the wrong 4 KiB offset does not match.
std::string Pattern(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  }
  return body;
}

// The one-million-byte body served at /pkg/big.zip; ReadBody measures the end of a transfer
// against its size.
const std::string kBody = Pattern(1000000);

class HttpClient : public ::testing::Test {
 protected:
  // Routes are registered before Start, and every test except the timeout one uses this session
  // with its long receive timeout.
  void SetUp() override {
    auto& http = m_vendor.Server().Http();
    http.Get("/pkg/big.zip", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kBody, "application/zip");
    });
    http.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
      // Sleeps well past the 500 timeout and the 300 ms abort used below, so those limits fire
      // first.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      response.set_content("late", "text/plain");
    });
    http.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      // Points to another host; the first test checks that the client reports the 302 instead of
      // following it.
      response.set_redirect("https://cdn.durorir.example/pkg/big.zip", 302);
    });
    ASSERT_TRUE(m_vendor.Start());
    ASSERT_EQ(m_session.Open(QStringLiteral("RidorirOzoraz"), m_vendor.Routing()), 0);
    ASSERT_EQ(m_session.SetReceiveTimeout(60000), 0);
    ASSERT_EQ(m_session.RestrictToTls12(), 0);
  }

  // Reads the whole body in reads of up to capacity bytes; every read but the
  // last must fill the buffer.
  // alreadyRead is how much of kBody was read before.
  static std::string ReadBody(HttpRequest& request, int capacity, int* error, std::size_t alreadyRead = 0) {
    std::string body;
    std::string buffer(static_cast<std::size_t>(capacity), '\0');
    for (;;) {
      int read = 0;
      *error = request.ReadData(buffer.data(), capacity, &read);
      // A zero-byte read with no error marks the end of the body.
      if (*error != 0 || read == 0) {
        return body;
      }
      EXPECT_LE(read, capacity);
      // With capacity 65536, fifteen full reads cover 983040 bytes and the last read of 16960
      // bytes is short but allowed because it reaches the end.
      if (read < capacity && alreadyRead + body.size() + static_cast<std::size_t>(read) != kBody.size()) {
        ADD_FAILURE() << "short read of " << read << " bytes before the end";
      }
      body.append(buffer.data(), static_cast<std::size_t>(read));
    }
  }

  // Opens request on connection, sends it and waits for the response head:
  // 0, or the first step's error number.
  static int Exchange(HttpConnection& connection, HttpRequest& request, const char* verb, const char* path) {
    // Each step runs only if the one before returned 0.
    if (const int rc = request.Open(connection, QString::fromLatin1(verb), QString::fromLatin1(path)); rc != 0) {
      return rc;
    }
    if (const int rc = request.Send(); rc != 0) {
      return rc;
    }
    return request.ReceiveResponse();
  }

  VendorStandIn m_vendor;
  HttpSession m_session;
};

TEST_F(HttpClient, HeadThenGetShareOneConnectionAndRedirectsAreNotFollowed) {
  HttpConnection connection;
  ASSERT_EQ(connection.Connect(m_session, QStringLiteral("downloads.durorir.example")), 0);

  HttpRequest moved;
  ASSERT_EQ(Exchange(connection, moved, "HEAD", "/moved"), 0);
  EXPECT_EQ(moved.StatusCode(), 302);
  EXPECT_EQ(moved.Header(QStringLiteral("location")), "https://cdn.durorir.example/pkg/big.zip");
  moved.Close();

  HttpRequest head;
  ASSERT_EQ(Exchange(connection, head, "HEAD", "/pkg/big.zip"), 0);
  EXPECT_EQ(head.StatusCode(), 200);
  EXPECT_EQ(head.Header(QStringLiteral("content-length")), QString::number(kBody.size()));
  EXPECT_FALSE(head.HasHeader(QStringLiteral("Location")));
  head.Close();

  // Two GETs in a row on the same connection, each body read to its end before the next request.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HttpRequest get;
    ASSERT_EQ(Exchange(connection, get, "GET", "/pkg/big.zip"), 0);
    EXPECT_EQ(get.StatusCode(), 200);
    int error = -1;
    EXPECT_EQ(ReadBody(get, 65536, &error), kBody);
    EXPECT_EQ(error, 0);
  }

  const auto requests = m_vendor.Server().Requests();
  // The two HEADs and the two GETs all arrive, and the server counts a single connection.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[0].host, "downloads.durorir.example");
  EXPECT_EQ(m_vendor.Server().ConnectionCount(), 1);
}

TEST_F(HttpClient, AReaderThatStopsReadingPausesTheTransferAndKeepsTheConnection) {
  HttpConnection connection;
  ASSERT_EQ(connection.Connect(m_session, QStringLiteral("downloads.durorir.example")), 0);
  HttpRequest get;
  ASSERT_EQ(Exchange(connection, get, "GET", "/pkg/big.zip"), 0);
  std::string body(65536, '\0');
  int read = 0;
  ASSERT_EQ(get.ReadData(body.data(), 65536, &read), 0);
  ASSERT_EQ(read, 65536);
  // The reader pauses between reads; the rest of the body must still arrive and the connection
  // stay usable.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int error = -1;
  // Passing the 65536 bytes already read keeps the short-read check aligned with the end of kBody.
  body += ReadBody(get, 65536, &error, body.size());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(body, kBody);
  get.Close();

  HttpRequest again;
  ASSERT_EQ(Exchange(connection, again, "GET", "/pkg/big.zip"), 0);
  // A capacity of 10000 divides the body exactly, so every read before the final zero-byte one is
  // full.
  EXPECT_EQ(ReadBody(again, 10000, &error), kBody);
  EXPECT_EQ(m_vendor.Server().ConnectionCount(), 1);
}

TEST_F(HttpClient, ASilentServerRunsIntoTheReceiveTimeout) {
  // A separate session, so the 500 timeout does not affect the shared one.
  HttpSession session;
  ASSERT_EQ(session.Open(QStringLiteral("RidorirOzoraz"), m_vendor.Routing()), 0);
  ASSERT_EQ(session.SetReceiveTimeout(500), 0);
  HttpConnection connection;
  ASSERT_EQ(connection.Connect(session, QStringLiteral("support.durorir.example")), 0);
  HttpRequest request;
  ASSERT_EQ(request.Open(connection, QStringLiteral("GET"), QStringLiteral("/slow")), 0);
  EXPECT_EQ(request.Send(), 28);  // CURLE_OPERATION_TIMEDOUT
}

TEST_F(HttpClient, TheAbortFlagEndsABlockingCall) {
  std::atomic<int> cancel{0};
  HttpConnection connection;
  ASSERT_EQ(connection.Connect(m_session, QStringLiteral("support.durorir.example")), 0);
  // The flag is read through this pointer during blocking calls, so cancel must outlive the
  // request.
  connection.SetAbortFlag(&cancel);
  HttpRequest request;
  ASSERT_EQ(request.Open(connection, QStringLiteral("GET"), QStringLiteral("/slow")), 0);
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.store(1);
  });
  EXPECT_EQ(request.Send(), 42);  // CURLE_ABORTED_BY_CALLBACK
  canceller.join();
}

}  // namespace
}  // namespace ridor
