// The one read-body-to-file loop, on the scripted transport: where a body
// ends, what a failed read or write leaves, and pause and cancel between and
// during reads.
#include "transfer/BodyReader.h"

#include "platform/HttpClient.h"
#include "support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <thread>
#include <vector>

namespace ridor {
namespace {

using test::ScriptedTransport;
using Step = ScriptedTransport::Step;

QByteArray Bytes(int size, char seed) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(seed + i % 251);
  }
  return bytes;
}

class BodyReader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

  // The GET of "/body" answered with these steps, opened on a connection
  // whose abort flag is abort.
  std::unique_ptr<TransportRequest> Open(std::vector<Step> steps, const StopFlag* abort = nullptr) {
    m_transport.Serve(QStringLiteral("/body"), ScriptedTransport::Announcing(0, std::move(steps)));
    EXPECT_EQ(m_transport.OpenSession(QStringLiteral("test"), &m_session), 0);
    EXPECT_EQ(m_session->Connect(QStringLiteral("downloads.durorir.example"), 443, abort, &m_connection), 0);
    std::unique_ptr<TransportRequest> request;
    EXPECT_EQ(m_connection->OpenRequest(QStringLiteral("GET"), QStringLiteral("/body"), &request), 0);
    EXPECT_EQ(request->Send(), 0);
    EXPECT_EQ(request->ReceiveResponse(), 0);
    return request;
  }

  QString Path() const { return m_temp.filePath(QStringLiteral("body.bin")); }
  QByteArray Written() const {
    QFile file(Path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  QTemporaryDir m_temp;
  ScriptedTransport m_transport;
  std::unique_ptr<TransportSession> m_session;
  std::unique_ptr<TransportConnection> m_connection;
};

const QByteArray kFirst = Bytes(1000, 'a');
const QByteArray kSecond = Bytes(1000, 'b');
const QByteArray kThird = Bytes(1000, 'c');

struct EndCase {
  const char* name;
  std::vector<Step> steps;
  std::uint64_t expectedBytes;
  int emptyReadLimit;
  QByteArray written;
  int reads;  // ReadData calls
  int readError;
};

const EndCase kEndCases[] = {
    {"TheFirstEmptyReadEndsABodyWithoutAnnouncedSize",
     {Step::Data(kFirst), Step::Empty(), Step::Data(kSecond)},
     0,
     1,
     kFirst,
     2,
     0},
    {"EmptyReadsBelowTheLimitAreWaitedOut",
     {Step::Data(kFirst), Step::Empty(), Step::Empty(), Step::Data(kSecond)},
     2000,
     3,
     kFirst + kSecond,
     5,  // data, two empty, data, and the empty read at the announced size
     0},
    {"TheCountStartsAgainAfterBytes",
     {Step::Data(kFirst), Step::Empty(), Step::Empty(), Step::Data(kSecond), Step::Empty(), Step::Empty(),
      Step::Data(kThird)},
     3000,
     3,
     kFirst + kSecond + kThird,
     8,
     0},
    {"TheLimitEndsABodyShortOfItsAnnouncedSize", {Step::Data(kFirst)}, 2000, 3, kFirst, 4, 0},
    {"AFailedReadStopsAndKeepsWhatWasWritten",
     {Step::Data(kFirst), Step::Fail(56), Step::Data(kSecond)},
     2000,
     60,
     kFirst,
     2,
     56},
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class BodyEnd : public BodyReader, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BodyEnd, EndsWhereThePolicySays) {
  const EndCase& c = GetParam();
  const auto request = Open(c.steps);
  TransferFile file(Path(), 1 << 20, "");
  ASSERT_EQ(file.Open(0), 0);
  BodyReadPolicy policy;
  policy.expectedBytes = c.expectedBytes;
  policy.emptyReadLimit = c.emptyReadLimit;
  const BodyReadResult result = ReadBodyToFile(*request, file, policy);
  file.Close();

  EXPECT_EQ(Written(), c.written);
  EXPECT_EQ(result.received, static_cast<std::uint64_t>(c.written.size()));
  EXPECT_EQ(result.readError, c.readError);
  EXPECT_EQ(result.writeError, 0);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(m_transport.Reads(), c.reads);
}

INSTANTIATE_TEST_SUITE_P(Reads, BodyEnd, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads ask for the buffer's size; the hooks see each read and the running
// total, the empty read at the end included.
TEST_F(BodyReader, ReadsInBuffersOfThePolicysSizeAndReportsEachRead) {
  const QByteArray body = Bytes(200000, 'x');
  const auto request = Open({Step::Data(body)});
  TransferFile file(Path(), 1 << 20, "");
  ASSERT_EQ(file.Open(0), 0);
  std::vector<std::pair<int, std::uint64_t>> seen;
  int before = 0;
  BodyReadPolicy policy;
  policy.bufferSize = 65536;
  policy.expectedBytes = static_cast<std::uint64_t>(body.size());
  policy.beforeRead = [&before] { ++before; };
  policy.afterRead = [&seen](int read, std::uint64_t received) { seen.emplace_back(read, received); };
  const BodyReadResult result = ReadBodyToFile(*request, file, policy);
  file.Close();

  EXPECT_EQ(Written(), body);
  EXPECT_EQ(result.received, 200000u);
  const std::vector<std::pair<int, std::uint64_t>> expected{
      {65536, 65536}, {65536, 131072}, {65536, 196608}, {3392, 200000}, {0, 200000}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(before, 5);
}

// A body beyond the file's limit is stopped and its file removed.
TEST_F(BodyReader, AWriteOverTheFilesLimitStopsAndRemovesTheFile) {
  const auto request = Open({Step::Data(kFirst), Step::Data(kSecond), Step::Data(kThird)});
  TransferFile file(Path(), 1500, "");
  ASSERT_EQ(file.Open(0), 0);
  const BodyReadResult result = ReadBodyToFile(*request, file, BodyReadPolicy{});
  EXPECT_EQ(result.writeError, EFBIG);
  EXPECT_EQ(result.readError, 0);
  EXPECT_FALSE(QFileInfo::exists(Path()));
  EXPECT_EQ(m_transport.Reads(), 2);
}

// While paused nothing is read; a cancel during the pause ends the loop
// before the next read, keeping what was written.
TEST_F(BodyReader, APauseHoldsTheReadsAndACancelDuringItEndsTheLoop) {
  struct Case {
    const char* name;
    int pausePolls;      // polls that answer "paused"
    int cancelAtPoll;    // 0: no cancel
    QByteArray written;  // the file afterwards
    std::vector<QString> events;
  };
  const Case cases[] = {
      {"ResumesAfterThreePolls",
       3,
       0,
       kFirst + kSecond,
       {"read", "step", "paused", "paused", "paused", "read", "read"}},
      {"CancelledAtTheSecondPoll", 3, 2, kFirst, {"read", "step", "paused", "paused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopFlag cancel{0};
    bool pauseRequested = false;
    int polls = 0;
    std::vector<QString> events;
    const auto request = Open({Step::Data(kFirst), Step::Call([&events, &pauseRequested] {
                                 events.emplace_back("step");
                                 pauseRequested = true;
                               }),
                               Step::Data(kSecond)});
    TransferFile file(Path(), 1 << 20, "");
    ASSERT_EQ(file.Open(0), 0);
    BodyReadPolicy policy;
    policy.expectedBytes = 2000;
    policy.cancel = &cancel;
    policy.pause = [&] {
      if (!pauseRequested || polls == c.pausePolls) {
        return false;
      }
      events.emplace_back("paused");
      if (++polls == c.cancelAtPoll) {
        cancel = 1;
      }
      return true;
    };
    policy.beforeRead = [&events] { events.emplace_back("read"); };
    const BodyReadResult result = ReadBodyToFile(*request, file, policy);
    file.Close();

    EXPECT_EQ(events, c.events);
    EXPECT_EQ(result.cancelled, c.cancelAtPoll != 0);
    EXPECT_EQ(result.readError, 0);
    EXPECT_EQ(Written(), c.written);
  }
}

// A read that waits for bytes that do not come gives up once the cancel
// flag (the connection's abort flag) is set, with the transport's code.
TEST_F(BodyReader, ACancelCutsAWaitingReadShort) {
  StopFlag cancel{0};
  const auto request = Open({Step::Data(kFirst), Step::WaitForAbort(), Step::Data(kSecond)}, &cancel);
  TransferFile file(Path(), 1 << 20, "");
  ASSERT_EQ(file.Open(0), 0);
  BodyReadPolicy policy;
  policy.expectedBytes = 2000;
  policy.cancel = &cancel;
  BodyReadResult result;
  std::thread reader([&] { result = ReadBodyToFile(*request, file, policy); });
  const bool waited = m_transport.WaitUntilAReadWaits();
  cancel = 1;
  reader.join();
  file.Close();

  ASSERT_TRUE(waited);
  EXPECT_EQ(result.readError, HttpErrorAborted());
  EXPECT_EQ(result.received, 1000u);
  EXPECT_EQ(Written(), kFirst);
}

}  // namespace
}  // namespace ridor
