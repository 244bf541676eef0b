// The client's limits against servers that answer too much or too slowly:
// the size limit (stop receiving at the cap, keep only the start of a failed
// answer's body), the low-speed and overall time limits, and the settings
// through which a user changes them. The test cluster's trickle and large
// answers stand in for the hostile servers.

#include "cluster/EndPointClient.h"

#include "Common/JsonValue.h"
#include "Common/Utilities.h"
#include "EndpointTestSupport.h"
#include "TestCluster.h"
#include "tests/ProcessMemory.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace
{
constexpr qint64 MiB = 1024 * 1024;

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
  const QString Refused = QStringLiteral(
      "Answer refused by the size limit: larger than 1 MB (setting \"MaxResponseMB\" under \"EndpointClient\")");
  struct TCase
  {
    qint64 Bytes;
    bool Chunked;
    bool Refused;
  };
  const TCase Cases[] = {
      {MiB, false, false},    // exactly at the limit
      {MiB, true, false},     //
      {MiB + 1, false, true}, // announced larger: refused before the body comes
      {MiB + 1, true, true},  // not announced: refused when the limit is passed
      {64 * MiB, true, true}, //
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
    // The start of a 200's document is no reason: no body is kept, only the
    // length as far as it is known.
    EXPECT_TRUE(E.Body().isEmpty());
    EXPECT_TRUE(Client.ErrorBody().isEmpty());
    EXPECT_EQ(E.BodyLength(), Client.ErrorBodyLength());
    if (Case.Chunked)
    {
      // Receiving stopped at the limit rather than at the end of the answer.
      EXPECT_GT(E.BodyLength(), MiB);
      EXPECT_LT(E.BodyLength(), 2 * MiB);
    }
    else
      EXPECT_EQ(E.BodyLength(), Case.Bytes);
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
  const qint64 Before = ProcessMemory("VmRSS");
  ASSERT_GT(Before, 0);
  FCluster.LargeNext(1, 16 * LimitMB * MiB, true);
  auto Client = this->Client(QStringLiteral("big"));
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Answer refused by the size limit"))) << E.what();
  const qint64 Peak = ProcessMemory("VmHWM");
  // Without the limit the answer alone would take 512 MB (and twice that as text).
  EXPECT_LT(Peak - Before, 2 * LimitMB * MiB) << "peak " << Peak << ", before " << Before;
}

TEST_F(EndpointLimitsTest, ErrorBodiesAreKeptOnlyInPart)
{
  const QByteArray Body(3 * MiB, 'e');
  TCannedServer Server("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: " +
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
  TCannedServer Server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 99999999999\r\n"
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
  EXPECT_TRUE(Client.ErrorBody().isEmpty()); // what came is part of a document, not a reason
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

TEST_F(EndpointLimitsTest, LongAnswersArriveWholeAcrossTheirParts)
{
  // Multi-byte characters at every offset, so that some straddle the parts in which the answer is received.
  QByteArray Body;
  while (Body.size() < 3 * MiB)
    Body += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  for (const QByteArray& ContentType : {QByteArray("application/json"), QByteArray("text/plain; charset=UTF-8")})
    for (const bool Announced : {true, false}) // without a length the answer ends with the connection
    {
      SCOPED_TRACE(testing::Message() << ContentType.constData() << (Announced ? " with length" : " without"));
      const QByteArray Head = "HTTP/1.1 200 OK\r\nContent-Type: " + ContentType +
                              (Announced ? "\r\nContent-Length: " + QByteArray::number(Body.size()) : QByteArray()) +
                              "\r\nConnection: close\r\n\r\n";
      TCannedServer Server(Head + Body);
      TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
      EXPECT_TRUE(Client.Get() == QString::fromUtf8(Body));
      QByteArray Bytes = Client.GetUtf8();
      EXPECT_TRUE(Bytes == Body);
      // Handed on with room for the JSON parser's padding, so that it is parsed where it lies.
      EXPECT_GE(Bytes.data_ptr().freeSpaceAtEnd(), TJsonValue::ParsePadding);
    }
}
