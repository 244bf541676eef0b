// The client's limits against servers that answer too much or too slowly:
// the size limit (stop receiving at the cap, keep only the start of a failed
// answer's body), the low-speed and overall time limits, and the settings
// through which a user changes them. The test cluster's trickle and large
// answers stand in for the hostile servers.

#include "cluster/EndPointClient.h"

#include "Common/Utilities.h"
#include "TestCluster.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace
{
constexpr qint64 MiB = 1024 * 1024;

// Runs ACall, which must raise EEndpointError, and returns the exception.
template <class F> EEndpointError Raised(F ACall)
{
  try
  {
    ACall();
  }
  catch (const EEndpointError& E)
  {
    return E;
  }
  ADD_FAILURE() << "no EEndpointError was raised";
  return EEndpointError(QString(), 0, QString(), QString());
}

// A figure of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when unknown.
qint64 ProcStatus(const char* AName)
{
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray Prefix = QByteArray(AName) + ':';
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith(Prefix))
      return Line.mid(Prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// A raw server on 127.0.0.1 that answers each connection with AResponse and
// closes it (at most a few connections, then it stops by itself).
class TOneShotServer
{
public:
  explicit TOneShotServer(QByteArray AResponse) : FResponse(std::move(AResponse))
  {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || listen(FSocket, 4) != 0)
      throw EError(QStringLiteral("one-shot server: cannot listen"));
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length);
    FPort = ntohs(Address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TOneShotServer()
  {
    FStop = true;
    FThread.join();
    close(FSocket);
  }
  QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

private:
  void Serve()
  {
    for (int Connections = 0, Polls = 0; Connections < 4 && Polls < 400 && !FStop; ++Polls)
    {
      pollfd Poll{FSocket, POLLIN, 0};
      if (poll(&Poll, 1, 50) <= 0)
        continue;
      const int Client = accept(FSocket, nullptr, nullptr);
      if (Client < 0)
        continue;
      ++Connections;
      char Buffer[4096];
      pollfd In{Client, POLLIN, 0};
      if (poll(&In, 1, 1000) > 0)
        (void)recv(Client, Buffer, sizeof Buffer, 0);
      for (qsizetype Sent = 0; Sent < FResponse.size();)
      {
        const ssize_t Wrote = send(Client, FResponse.constData() + Sent, static_cast<size_t>(FResponse.size() - Sent),
                                   MSG_NOSIGNAL);
        if (Wrote <= 0)
          break;
        Sent += Wrote;
      }
      shutdown(Client, SHUT_RDWR);
      close(Client);
    }
  }

  QByteArray FResponse;
  int FSocket = -1;
  quint16 FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

class EndpointLimitsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FSettings.isValid());
    TUtilities::SetSettingsFolder(FSettings.path());
    FCluster.Start();
  }
  void TearDown() override
  {
    TEndpointClient::SetLowSpeedLimit(FLowSpeedBytes, FLowSpeedSeconds);
    FCluster.Stop();
  }

  TEndpointClient Client(const QString& AResource = QString())
  {
    return TEndpointClient(FCluster.BaseURL(), 0, QString(), QString(), AResource);
  }
  static void SetSetting(const QString& AValue, int ANumber)
  {
    ASSERT_TRUE(TUtilities::SetIntegerFormKey(TEndpointClient::SettingsKey(), AValue, ANumber));
  }

  QTemporaryDir FSettings;
  TTestCluster FCluster{7};
  const int FLowSpeedBytes = TEndpointClient::LowSpeedLimit();
  const int FLowSpeedSeconds = TEndpointClient::LowSpeedTime();
};
} // namespace

TEST_F(EndpointLimitsTest, SettingsChangeTheLimitsAndFallBackToTheDefaults)
{
  EXPECT_EQ(TEndpointClient::MaxResponseBytes(), TEndpointClient::DefaultMaxResponseMB * MiB);
  EXPECT_EQ(TEndpointClient::RequestTimeout(), TEndpointClient::DefaultRequestTimeoutSeconds);
  SetSetting(TEndpointClient::MaxResponseMBValue(), 4096);
  SetSetting(TEndpointClient::RequestTimeoutValue(), 900);
  EXPECT_EQ(TEndpointClient::MaxResponseBytes(), 4096 * MiB);
  EXPECT_EQ(TEndpointClient::RequestTimeout(), 900);
  // Zero, negative and text values mean the default.
  SetSetting(TEndpointClient::MaxResponseMBValue(), 0);
  SetSetting(TEndpointClient::RequestTimeoutValue(), -5);
  EXPECT_EQ(TEndpointClient::MaxResponseBytes(), TEndpointClient::DefaultMaxResponseMB * MiB);
  EXPECT_EQ(TEndpointClient::RequestTimeout(), TEndpointClient::DefaultRequestTimeoutSeconds);
  ASSERT_TRUE(TUtilities::SetFormKey(TEndpointClient::SettingsKey(), TEndpointClient::MaxResponseMBValue(),
                                     QStringLiteral("lots")));
  EXPECT_EQ(TEndpointClient::MaxResponseBytes(), TEndpointClient::DefaultMaxResponseMB * MiB);
}

TEST_F(EndpointLimitsTest, AnswersOverTheSizeLimitAreRefused)
{
  SetSetting(TEndpointClient::MaxResponseMBValue(), 1);
  const QString Refused =
      QStringLiteral("Answer refused by the size limit: larger than 1 MB (setting \"MaxResponseMB\" under \"EndpointClient\")");
  struct TCase
  {
    qint64 Bytes;
    bool Chunked;
    bool Refused;
  };
  const TCase Cases[] = {
      {MiB, false, false},     // exactly at the limit
      {MiB, true, false},      //
      {MiB + 1, false, true},  // announced larger: refused before the body comes
      {MiB + 1, true, true},   // not announced: refused when the limit is passed
      {64 * MiB, true, true},  //
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(testing::Message() << Case.Bytes << (Case.Chunked ? " chunked" : " with length"));
    FCluster.LargeNext(1, Case.Bytes, Case.Chunked);
    auto Client = this->Client(QStringLiteral("big"));
    if (!Case.Refused)
    {
      EXPECT_EQ(Client.Get().size(), Case.Bytes);
      continue;
    }
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_EQ(E.Message(), Refused);
    EXPECT_EQ(Client.StatusCode(), 200);
    // Only the start of the body is kept, with the length as far as it is known.
    EXPECT_LE(E.Body().size(), TEndpointClient::ErrorBodyExcerptBytes);
    EXPECT_EQ(E.Body(), Client.ErrorBody());
    EXPECT_EQ(E.BodyLength(), Client.ErrorBodyLength());
    if (Case.Chunked)
    {
      // Receiving stopped at the limit rather than at the end of the answer.
      EXPECT_TRUE(E.Body().startsWith(QStringLiteral("{\"filler\":[\n\"xxxx")));
      EXPECT_GT(E.BodyLength(), MiB);
      EXPECT_LT(E.BodyLength(), 2 * MiB);
    }
    else
    {
      EXPECT_TRUE(E.Body().isEmpty());
      EXPECT_EQ(E.BodyLength(), Case.Bytes);
    }
  }
  // The connection pool is fine afterwards.
  EXPECT_NO_THROW(Client().Get());
}

TEST_F(EndpointLimitsTest, RefusingAnOversizedAnswerKeepsMemoryNearTheLimit)
{
#ifdef CORVANTIS_SANITIZED
  GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine and adds its own, so the peak says "
                  "nothing about the client";
#endif
  constexpr int LimitMB = 32;
  SetSetting(TEndpointClient::MaxResponseMBValue(), LimitMB);
  const qint64 Before = ProcStatus("VmRSS");
  ASSERT_GT(Before, 0);
  FCluster.LargeNext(1, 16 * LimitMB * MiB, true);
  auto Client = this->Client(QStringLiteral("big"));
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Answer refused by the size limit"))) << E.what();
  const qint64 Peak = ProcStatus("VmHWM");
  // Without the limit the answer alone would take 512 MB (and twice that as text).
  EXPECT_LT(Peak - Before, 2 * LimitMB * MiB) << "peak " << Peak << ", before " << Before;
}

TEST_F(EndpointLimitsTest, ErrorBodiesAreKeptOnlyInPart)
{
  const QByteArray Body(3 * MiB, 'e');
  TOneShotServer Server("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: " +
                        QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
  TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_EQ(E.Message(), QStringLiteral("HTTP/1.1 500 Internal Server Error"));
  EXPECT_EQ(E.Body(), QString(TEndpointClient::ErrorBodyExcerptBytes, QLatin1Char('e')));
  EXPECT_EQ(E.BodyLength(), Body.size());
  EXPECT_EQ(Client.ErrorBodyLength(), Body.size());
}

TEST_F(EndpointLimitsTest, HeadIsNotRefusedForTheLengthItAnnounces)
{
  SetSetting(TEndpointClient::MaxResponseMBValue(), 1);
  TOneShotServer Server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 99999999999\r\n"
                        "Connection: close\r\n\r\n");
  TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
  EXPECT_EQ(Client.Head(), 200);
}

TEST_F(EndpointLimitsTest, TricklingServerIsEndedByTheLowSpeedLimit)
{
  TEndpointClient::SetLowSpeedLimit(1024, 2);
  // 160 bytes a second of an answer that would take ten minutes.
  FCluster.TrickleNext(1, 16, 100, 100000);
  auto Client = this->Client(QStringLiteral("slow"));
  QElapsedTimer Timer;
  Timer.start();
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_EQ(E.Message(), QStringLiteral("Request ended by the low-speed limit: the answer came slower than 1024 "
                                        "bytes/s for 2 s"));
  EXPECT_EQ(Client.StatusCode(), 200);
  EXPECT_TRUE(Client.ErrorBody().startsWith(QStringLiteral("{\"filler\"")));
  // Long before the server would have finished: the client ended it by itself.
  EXPECT_LT(Timer.elapsed(), 60000);
}

TEST_F(EndpointLimitsTest, ServerFastEnoughButEndlessIsEndedByTheOverallLimit)
{
  SetSetting(TEndpointClient::RequestTimeoutValue(), 2);
  TEndpointClient::SetLowSpeedLimit(100, 1);
  // 640 bytes a second keeps the low-speed limit; the answer would take half an hour.
  FCluster.TrickleNext(1, 64, 100, 1000000, QStringLiteral("/endless"));
  auto Client = this->Client(QStringLiteral("endless"));
  QElapsedTimer Timer;
  Timer.start();
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_EQ(E.Message(), QStringLiteral("Request ended by the overall time limit: no complete answer within 2 s "
                                        "(setting \"RequestTimeoutSeconds\" under \"EndpointClient\")"));
  EXPECT_GE(Timer.elapsed(), 2000);
  EXPECT_LT(Timer.elapsed(), 60000);

  // A slow answer that keeps both limits arrives whole, as the route gives it.
  SetSetting(TEndpointClient::RequestTimeoutValue(), 60);
  const QString Expected = this->Client().Get();
  FCluster.TrickleNext(1, 64, 20);
  EXPECT_EQ(this->Client().Get(), Expected);
}

TEST_F(EndpointLimitsTest, LongAnswersAreDecodedWholeAcrossTheirParts)
{
  // Multi-byte characters at every offset, so that some straddle the parts in which the answer is received.
  QByteArray Body;
  while (Body.size() < 3 * MiB)
    Body += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  for (const QByteArray& ContentType : {QByteArray("application/json"), QByteArray("text/plain; charset=UTF-8")})
  {
    TOneShotServer Server("HTTP/1.1 200 OK\r\nContent-Type: " + ContentType + "\r\nContent-Length: " +
                          QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
    TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
    EXPECT_TRUE(Client.Get() == QString::fromUtf8(Body)) << ContentType.constData();
  }
}
