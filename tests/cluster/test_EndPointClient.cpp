#include "cluster/EndPointClient.h"

#include "EndpointTestSupport.h"
#include "TestCluster.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QUrl>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Sets an environment variable for the scope and restores it afterwards.
class TScopedEnv
{
public:
  TScopedEnv(const char* AName, const QByteArray& AValue)
      : FName(AName), FHadValue(qEnvironmentVariableIsSet(AName)), FOldValue(qgetenv(AName))
  {
    qputenv(AName, AValue);
  }
  ~TScopedEnv()
  {
    if (FHadValue)
      qputenv(FName, FOldValue);
    else
      qunsetenv(FName);
  }

private:
  const char* FName;
  bool FHadValue;
  QByteArray FOldValue;
};

// Shortens the client's time-outs for the scope.
class TScopedTimeouts
{
public:
  TScopedTimeouts(int AConnectMs, int AStallSeconds)
      : FConnectMs(TEndpointClient::ConnectTimeout()), FStallSeconds(TEndpointClient::StallTimeout())
  {
    TEndpointClient::SetConnectTimeout(AConnectMs);
    TEndpointClient::SetStallTimeout(AStallSeconds);
  }
  ~TScopedTimeouts()
  {
    TEndpointClient::SetConnectTimeout(FConnectMs);
    TEndpointClient::SetStallTimeout(FStallSeconds);
  }

private:
  int FConnectMs;
  int FStallSeconds;
};

// A port on 127.0.0.1 where nothing listens.
quint16 ClosedPort()
{
  const int Fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
  close(Fd);
  return ntohs(Address.sin_port);
}

// Runs ACall and ignores a failed request: for tests that look only at what
// the server received, whatever the routes answer.
template <class F> void Sent(F ACall)
{
  try
  {
    ACall();
  }
  catch (const EEndpointError&)
  {
  }
}

bool IsOneLine(const QString& AText)
{
  return !AText.contains(QLatin1Char('\r')) && !AText.contains(QLatin1Char('\n'));
}
} // namespace

// --- URLs (no network) -----------------------------------------------------------

TEST(EndpointClientURL, EndpointAndFullURLFollowTheBaseURLRules)
{
  struct TCase
  {
    const char* Base;
    quint16 Port;
    const char* Resource;
    const char* Endpoint;
    const char* Full;
  };
  const TCase Cases[] = {
      {"http://127.0.0.1:9200", 0, "_cat/indices", "http://127.0.0.1:9200", "http://127.0.0.1:9200/_cat/indices"},
      // A trailing "/" or a path after the port is dropped; the port is still read.
      {"http://127.0.0.1:9200/", 0, "_cat/aliases?v", "http://127.0.0.1:9200", "http://127.0.0.1:9200/_cat/aliases?v"},
      {"https://es.example.com:9243/proxy/path", 0, "x", "https://es.example.com:9243",
       "https://es.example.com:9243/x"},
      // No port: the scheme's default; a path after the host is dropped the same way.
      {"http://es.example.com", 0, "", "http://es.example.com:80", "http://es.example.com:80/"},
      {"https://es.example.com", 0, "", "https://es.example.com:443", "https://es.example.com:443/"},
      {"http://es.example.com/", 0, "a", "http://es.example.com:80", "http://es.example.com:80/a"},
      {"https://es.example.com/some/path", 0, "a", "https://es.example.com:443", "https://es.example.com:443/a"},
      // Blanks around the URL do not count; the port is read as a number.
      {" http://127.0.0.1:9200 ", 0, "a", "http://127.0.0.1:9200", "http://127.0.0.1:9200/a"},
      {"\thttps://es.example.com:09243/\r\n", 0, "a", "https://es.example.com:9243", "https://es.example.com:9243/a"},
      // The scheme is recognised in any letter case.
      {"HTTP://es.example.com", 0, "a", "HTTP://es.example.com:80", "HTTP://es.example.com:80/a"},
      {"Https://es.example.com/", 0, "a", "Https://es.example.com:443", "Https://es.example.com:443/a"},
      // A non-zero port: the base URL whole, then ":" and the port.
      {"http://version.example.com", 80, "Corvantis/currentVersion.json", "http://version.example.com:80",
       "http://version.example.com:80/Corvantis/currentVersion.json"},
      {"http://127.0.0.1:9200", 80, "a", "http://127.0.0.1:9200:80", "http://127.0.0.1:9200:80/a"},
      // Forms the rule leaves open: an IPv6 literal keeps its brackets; no scheme and no port gives port 0.
      {"http://[::1]:9200", 0, "a", "http://[::1]:9200", "http://[::1]:9200/a"},
      {"http://[::1]", 0, "a", "http://[::1]:80", "http://[::1]:80/a"},
      {"localhost:9200", 0, "a", "localhost:9200", "localhost:9200/a"},
      {"localhost", 0, "a", "localhost:0", "localhost:0/a"},
  };
  for (const auto& Case : Cases)
  {
    TEndpointClient Client(QString::fromUtf8(Case.Base), Case.Port, QString(), QString(),
                           QString::fromUtf8(Case.Resource));
    EXPECT_EQ(Client.EndpointURL(), QString::fromUtf8(Case.Endpoint)) << Case.Base;
    EXPECT_EQ(Client.FullURL(), QString::fromUtf8(Case.Full)) << Case.Base;
    EXPECT_EQ(Client.StatusCode(), -1);
    EXPECT_TRUE(Client.StatusText().isEmpty());
  }
}

TEST(EndpointClientURL, APortTextThatIsNoPortOrAQueryIsRefusedNeverServedElsewhere)
{
  // Each of these once went to port 80 or 443 with the credentials.
  const std::pair<const char*, const char*> Cases[] = {
      {"http://es.example.com:abc", "its port \"abc\" is not a number from 1 to 65535"},
      {"https://es.example.com:port/x", "its port \"port\" is not a number from 1 to 65535"},
      {"http://127.0.0.1:", "its port \"\" is not"},
      {"http://127.0.0.1:0", "its port \"0\" is not"},
      {"http://127.0.0.1:65536", "its port \"65536\" is not"},
      {"http://127.0.0.1:28450 x", "its port \"28450 x\" is not"},
      {"http://127.0.0.1:28450#x", "carries a query or fragment (\"#x\")"},
      {"http://127.0.0.1:28450?a=1", "carries a query or fragment (\"?a=1\")"},
      {"https://es.example.com/path?x", "carries a query or fragment (\"?x\")"},
      {"http://elastic:pw@127.0.0.1:92OO", "its port \"92OO\" is not"},
  };
  for (const auto& [Base, Message] : Cases)
  {
    try
    {
      TEndpointClient Client(QString::fromUtf8(Base), 0, QStringLiteral("elastic"), QStringLiteral("pw"),
                             QStringLiteral("_cat/indices"));
      ADD_FAILURE() << Base << " was served at " << Client.EndpointURL().toStdString();
    }
    catch (const EError& E)
    {
      EXPECT_TRUE(E.Message().startsWith(QStringLiteral("The base URL cannot be used: "))) << Base;
      EXPECT_TRUE(E.Message().contains(QString::fromUtf8(Message))) << Base << ": " << E.Message().toStdString();
      EXPECT_FALSE(E.Message().contains(QStringLiteral("pw@"))) << Base;
    }
  }
}

TEST(EndpointClientURL, EncodeSegmentKeepsOnlyUnreservedCharacters)
{
  const std::pair<const char*, const char*> Cases[] = {
      {"logs-2024.01_a~b", "logs-2024.01_a~b"},
      {"a/b", "a%2Fb"},
      {"what?#frag", "what%3F%23frag"},
      {"100%", "100%25"},
      {"*,:", "%2A%2C%3A"},
      {"a b+c", "a%20b%2Bc"},
      {"Grüße", "Gr%C3%BC%C3%9Fe"},
      {"€", "%E2%82%AC"},
      // A segment made only of dots would read as a step in place or up.
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "%2E%2E%2E"},
      {"a..", "a.."},
      {"..a", "..a"},
      {".kibana", ".kibana"},
      {"%2E", "%252E"},
      {"", ""},
  };
  for (const auto& [In, Out] : Cases)
    EXPECT_EQ(TEndpointClient::EncodeSegment(QString::fromUtf8(In)), QString::fromUtf8(Out)) << In;
}

TEST(EndpointClientURL, MaskURLHidesUserInformationUpToTheLastAt)
{
  const std::pair<const char*, const char*> Cases[] = {
      {"http://user:secret@host:9200/_cat/indices", "http://***@host:9200/_cat/indices"},
      {"https://user@host:9200", "https://***@host:9200"},
      {"user:secret@host:9200/x", "***@host:9200/x"},
      // Whatever the password holds: "/", "?", "#", "@", ":", an escaped "@".
      {"http://u:pa/ss@h/", "http://***@h/"},
      {"http://u:p?s@h/", "http://***@h/"},
      {"http://u:p#s@h/", "http://***@h/"},
      {"http://u:p@ss@h:9200", "http://***@h:9200"},
      {"http://u:p:s@h", "http://***@h"},
      {"http://us%40er:p/?#@:x@host:9200/", "http://***@host:9200/"},
      // Up to the last "@" wherever it stands, also in a path: nothing that
      // could be a password shows.
      {"http://host:9200/path@with-at", "http://***@with-at"},
      {"http://u:p@", "http://***@"},
      {"http://127.0.0.1:9200/", "http://127.0.0.1:9200/"},
      {"", ""},
  };
  for (const auto& [In, Out] : Cases)
    EXPECT_EQ(TEndpointClient::MaskURL(QString::fromUtf8(In)), QString::fromUtf8(Out)) << In;
}

TEST(EndpointClientURL, UserInformationIsTakenOutOfTheURLs)
{
  struct TCase
  {
    const char* Base;
    const char* User;
    const char* Password;
    const char* Endpoint;
  };
  const TCase Cases[] = {
      {"http://elastic:changeme@127.0.0.1:9200", "elastic", "changeme", "http://127.0.0.1:9200"},
      {"http://admin:pa/ss@host:9200/", "admin", "pa/ss", "http://host:9200"},
      {"http://admin:p?a#s@s@host", "admin", "p?a#s@s", "http://host:80"},
      {"https://admin:a:b:c@host", "admin", "a:b:c", "https://host:443"},
      {"https://us%40er:p%2Fw@host:9243", "us@er", "p/w", "https://host:9243"},
      {"http://admin@[::1]:9200", "admin", "", "http://[::1]:9200"},
      // An "@" after what reads as a host and port is the path's, the
      // query's or the fragment's: no credentials are taken from it, nor
      // sent, and a query or fragment is refused as what it is (no endpoint).
      {"http://host/path@x", "", "", "http://host:80"},
      {"http://host:9200/a@b", "", "", "http://host:9200"},
      {"https://[::1]:9200/a@b/", "", "", "https://[::1]:9200"},
      {"http://host:9200#x@y", "", "", ""},
      {"http://host:9200?x=@", "", "", ""},
      {"http://elastic:pw@host:9200/a@b", "elastic", "pw", "http://host:9200"},
  };
  for (const auto& Case : Cases)
  {
    const auto Info = TEndpointClient::SplitUserInfo(QString::fromUtf8(Case.Base));
    EXPECT_EQ(Info.Present, *Case.User != 0) << Case.Base;
    EXPECT_FALSE(Info.HostMissing) << Case.Base;
    EXPECT_EQ(Info.UserName, QString::fromUtf8(Case.User)) << Case.Base;
    EXPECT_EQ(Info.Password, QString::fromUtf8(Case.Password)) << Case.Base;
    try
    {
      TEndpointClient Client(QString::fromUtf8(Case.Base), 0, QString(), QString(), QStringLiteral("_cat/indices"));
      EXPECT_EQ(Client.EndpointURL(), QString::fromUtf8(Case.Endpoint)) << Case.Base;
      EXPECT_EQ(Client.LoggedURL(), QString::fromUtf8(Case.Endpoint) + QStringLiteral("/_cat/indices"));
      EXPECT_EQ(Client.HasCredentials(), Info.Present) << Case.Base;
    }
    catch (const EError& E)
    {
      EXPECT_TRUE(QString::fromUtf8(Case.Endpoint).isEmpty()) << Case.Base;
      EXPECT_TRUE(E.Message().contains(QStringLiteral("carries a query or fragment"))) << E.Message().toStdString();
    }
  }
  EXPECT_FALSE(TEndpointClient::SplitUserInfo(QStringLiteral("http://127.0.0.1:9200/x")).Present);
  // A URL with nothing after its user information cannot be read.
  for (const char* Base : {"http://u:p@", "http://u:p@:9200", "http://u:p@/x", "u:p@"})
  {
    EXPECT_TRUE(TEndpointClient::SplitUserInfo(QString::fromUtf8(Base)).HostMissing) << Base;
    try
    {
      TEndpointClient Client(QString::fromUtf8(Base), 0, QString(), QString(), QString());
      ADD_FAILURE() << Base << " was accepted";
    }
    catch (const EError& E)
    {
      EXPECT_EQ(E.Message(), QStringLiteral("The base URL cannot be read: no host follows its user information"));
    }
  }
}

// --- Requests against the test cluster ----------------------------------------------

class EndpointClientTest : public ::testing::Test
{
protected:
  void SetUp() override { FCluster.Start(); }

  TEndpointClient Client(const QString& AResource, const QString& AUser = QString(),
                         const QString& APassword = QString())
  {
    return TEndpointClient(FCluster.BaseURL(), 0, AUser, APassword, AResource);
  }

  TTestCluster FCluster{7};
};

TEST_F(EndpointClientTest, GetReturnsTheBodyAndTheStatus)
{
  TEndpointClient Client(FCluster.BaseURL() + QStringLiteral("/"), 0, QString(), QString(), QString());
  const QString Body = Client.Get();
  EXPECT_TRUE(Body.contains(QStringLiteral("\"cluster_name\":\"corvantis-test\""))) << Body.toStdString();
  EXPECT_EQ(Client.StatusCode(), 200);
  EXPECT_EQ(Client.ResponseCode(), 200);
  EXPECT_EQ(Client.StatusText(), QStringLiteral("HTTP/1.1 200 OK"));
  EXPECT_EQ(Client.ResponseText(), Client.StatusText());
  EXPECT_TRUE(Client.ErrorBody().isEmpty());
  const auto Last = FCluster.LastRequest();
  ASSERT_TRUE(Last);
  EXPECT_EQ(Last->Method, QStringLiteral("GET"));
  EXPECT_EQ(Last->Path, QStringLiteral("/"));
  EXPECT_FALSE(Last->HasAuthorization);
  EXPECT_TRUE(Last->ContentType.isEmpty());
}

TEST_F(EndpointClientTest, ErrorStatusRaisesWithTheStatusLineAndKeepsTheBody)
{
  FCluster.FailNext(1, 404);
  TEndpointClient Client(FCluster.BaseURL(), 0, QString(), QString(), QStringLiteral("missing/_mapping"));
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_EQ(E.Message(), QStringLiteral("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(E.StatusCode(), 404);
  EXPECT_EQ(E.StatusText(), QStringLiteral("HTTP/1.1 404 Not Found"));
  // The status stays on the client after the exception, and so does the server's error document.
  EXPECT_EQ(Client.StatusCode(), 404);
  EXPECT_EQ(Client.StatusText(), QStringLiteral("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(Client.FullURL(), FCluster.BaseURL() + QStringLiteral("/missing/_mapping"));
  EXPECT_TRUE(Client.ErrorBody().contains(QStringLiteral("resource_not_found_exception")))
      << Client.ErrorBody().toStdString();
  EXPECT_EQ(E.Body(), Client.ErrorBody());

  // The next request succeeds again and clears the error body.
  EXPECT_NO_THROW(Client.Get(QString()));
  EXPECT_EQ(Client.StatusCode(), 200);
  EXPECT_TRUE(Client.ErrorBody().isEmpty());
}

TEST_F(EndpointClientTest, EveryMethodReportsAnErrorStatus)
{
  struct TCase
  {
    const char* Method;
    int Status;
    const char* Line;
    std::function<void(TEndpointClient&)> Call;
  };
  const TCase Cases[] = {
      {"GET", 500, "HTTP/1.1 500 Internal Server Error", [](TEndpointClient& C) { C.Get(); }},
      {"PUT", 400, "HTTP/1.1 400 Bad Request", [](TEndpointClient& C) { C.Put(QStringLiteral("{}")); }},
      {"POST", 409, "HTTP/1.1 409 Conflict", [](TEndpointClient& C) { C.Post(QStringLiteral("{}")); }},
      {"DELETE", 503, "HTTP/1.1 503 Service Unavailable", [](TEndpointClient& C) { C.Delete(); }},
  };
  for (const auto& Case : Cases)
  {
    FCluster.FailNext(1, Case.Status);
    auto Client = this->Client(QStringLiteral("idx"));
    const EEndpointError E = Raised([&] { Case.Call(Client); });
    EXPECT_EQ(E.Message(), QString::fromLatin1(Case.Line)) << Case.Method;
    EXPECT_EQ(Client.StatusCode(), Case.Status) << Case.Method;
    EXPECT_EQ(FCluster.LastRequest()->Method, QString::fromLatin1(Case.Method));
  }
}

TEST_F(EndpointClientTest, HeadReturnsTheStatusAndNeverRaises)
{
  EXPECT_EQ(Client(QString()).Head(), 200);
  auto Missing = Client(QStringLiteral("no-such-index"));
  EXPECT_EQ(Missing.Head(), 404);
  EXPECT_EQ(Missing.StatusText(), QStringLiteral("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(FCluster.LastRequest()->Method, QStringLiteral("HEAD"));

  FCluster.DropNext(-1, QStringLiteral("/dropped"));
  auto Dropped = Client(QStringLiteral("dropped"));
  EXPECT_EQ(Dropped.Head(), -1);
  EXPECT_TRUE(Dropped.StatusText().isEmpty());

  TEndpointClient Refused(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()), 0, QString(), QString(), QString());
  EXPECT_EQ(Refused.Head(), -1);
  EXPECT_TRUE(Refused.StatusText().isEmpty());
}

TEST_F(EndpointClientTest, BodiesAreSentAsUtf8Json)
{
  const QString Body = QStringLiteral("{\"name\":\"Grüße aus Málaga € \U0001F600\"}");
  auto Put = Client(QStringLiteral("idx/_doc/1"));
  Sent([&] { Put.Put(Body); });
  auto Last = FCluster.LastRequest();
  ASSERT_TRUE(Last);
  EXPECT_EQ(Last->Method, QStringLiteral("PUT"));
  EXPECT_EQ(Last->Body, Body.toUtf8());
  EXPECT_EQ(Last->ContentType, QStringLiteral("application/json"));

  auto Post = Client(QStringLiteral("idx/_search"));
  Sent([&] { Post.Post(Body); });
  Last = FCluster.LastRequest();
  EXPECT_EQ(Last->Method, QStringLiteral("POST"));
  EXPECT_EQ(Last->Body, Body.toUtf8());
  EXPECT_EQ(Last->ContentType, QStringLiteral("application/json"));

  // A method after a body-carrying one on the same client sends no body.
  Sent([&] { Post.Delete(); });
  Last = FCluster.LastRequest();
  EXPECT_EQ(Last->Method, QStringLiteral("DELETE"));
  EXPECT_TRUE(Last->Body.isEmpty());
  EXPECT_TRUE(Last->ContentType.isEmpty());
  EXPECT_EQ(Last->Path, QStringLiteral("/idx/_search"));
}

TEST_F(EndpointClientTest, ResourceOverloadsUseTheEndpointAndKeepFullURL)
{
  auto Client = this->Client(QStringLiteral("first"));
  Client.Head();
  Sent([&] { Client.Get(QStringLiteral("second?v")); });
  EXPECT_EQ(FCluster.LastRequest()->Path, QStringLiteral("/second"));
  EXPECT_EQ(FCluster.LastRequest()->Query, QStringLiteral("v"));
  Sent([&] { Client.Put(QStringLiteral("third"), QStringLiteral("{}")); });
  EXPECT_EQ(FCluster.LastRequest()->Path, QStringLiteral("/third"));
  Sent([&] { Client.Post(QStringLiteral("fourth"), QStringLiteral("{}")); });
  EXPECT_EQ(FCluster.LastRequest()->Path, QStringLiteral("/fourth"));
  Sent([&] { Client.Delete(QStringLiteral("fifth")); });
  EXPECT_EQ(FCluster.LastRequest()->Path, QStringLiteral("/fifth"));
  EXPECT_EQ(Client.FullURL(), FCluster.BaseURL() + QStringLiteral("/first"));
}

TEST_F(EndpointClientTest, UrlTextIsSentAsWrittenAndEncodedSegmentsArriveIntact)
{
  const QString Name = QStringLiteral("we ird/näme?#");
  auto Client =
      this->Client(TEndpointClient::EncodeSegment(Name) + QStringLiteral("/_search?q=name:José Smith&size=10"));
  Client.Head();
  const auto Last = FCluster.LastRequest();
  EXPECT_EQ(Last->Path, QStringLiteral("/we%20ird%2Fn%C3%A4me%3F%23/_search"));
  EXPECT_EQ(Last->DecodedPath, QStringLiteral("/") + Name + QStringLiteral("/_search"));
  // Blanks and characters beyond ASCII go out percent-encoded; the rest as the caller wrote it.
  EXPECT_EQ(Last->Query, QStringLiteral("q=name:Jos%C3%A9%20Smith&size=10"));
}

TEST_F(EndpointClientTest, PathsGoOutAsWrittenWithoutFoldingDotSegments)
{
  // A resource typed as it is (the console): "." and ".." stay where they
  // stand, and the logged URL is what went out.
  const std::pair<const char*, const char*> Cases[] = {
      {"idx/_alias/..", "/idx/_alias/.."},
      {"idx/_alias/.", "/idx/_alias/."},
      {"_template/..", "/_template/.."},
      {"a/./b/../c", "/a/./b/../c"},
      {"idx/_alias/%2E%2E", "/idx/_alias/%2E%2E"},
  };
  for (const auto& [Resource, Path] : Cases)
  {
    auto Client = this->Client(QString::fromUtf8(Resource));
    Sent([&] { Client.Delete(); });
    EXPECT_EQ(FCluster.LastRequest()->Path, QString::fromUtf8(Path)) << Resource;
    EXPECT_EQ(Client.LoggedURL(), FCluster.BaseURL() + QString::fromUtf8(Path));
  }
}

TEST_F(EndpointClientTest, ConnectionRefusedGivesMinusOneAndAOneLineMessage)
{
  TEndpointClient Client(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()), 0, QString(), QString(),
                         QStringLiteral("_cat/indices"));
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_FALSE(E.Message().trimmed().isEmpty());
  EXPECT_TRUE(IsOneLine(E.Message())) << E.what();
  EXPECT_EQ(E.StatusCode(), -1);
  EXPECT_EQ(Client.StatusCode(), -1);
  EXPECT_TRUE(Client.StatusText().isEmpty());
  EXPECT_TRUE(Client.ErrorBody().isEmpty());
}

TEST_F(EndpointClientTest, DroppedAndTruncatedAnswersFail)
{
  // A connection closed without any answer. (A request on a reused
  // connection that dies is retried once on a new one, so the fault holds
  // for every request to that path.)
  FCluster.DropNext(-1, QStringLiteral("/drop"));
  auto Dropped = Client(QStringLiteral("drop"));
  const EEndpointError DropError = Raised([&] { Dropped.Get(); });
  EXPECT_FALSE(DropError.Message().trimmed().isEmpty());
  EXPECT_EQ(Dropped.StatusCode(), -1);
  FCluster.ClearFaults();

  // A body cut short after a 200 status is a failure, not a short success.
  FCluster.TruncateNext(1);
  auto Truncated = Client(QString());
  const EEndpointError CutError = Raised([&] { Truncated.Get(); });
  EXPECT_FALSE(CutError.Message().trimmed().isEmpty());
  EXPECT_NE(CutError.Message(), QStringLiteral("HTTP/1.1 200 OK"));
  EXPECT_TRUE(IsOneLine(CutError.Message()));
  EXPECT_EQ(Truncated.StatusCode(), 200);

  // And the cluster answers normally afterwards.
  EXPECT_NO_THROW(Client(QString()).Get());
}

// A success whose body was cut short is told as cut, with how much of it
// arrived; what arrived is part of a document and is kept nowhere, while an
// error status keeps the server's reason even when its body is cut.
TEST_F(EndpointClientTest, ACutAnswerIsToldAsCutAndKeepsNoDocument)
{
  const QByteArray Whole = Client(QStringLiteral("_cluster/health")).Get().toUtf8();
  FCluster.TruncateNext(1, QStringLiteral("/_cluster/health"));
  auto Truncated = Client(QStringLiteral("_cluster/health"));
  const EEndpointError E = Raised([&] { Truncated.GetUtf8(); });
  EXPECT_TRUE(E.Message().startsWith(QStringLiteral("The answer was cut short: %1 of %2 bytes arrived (")
                                         .arg(Whole.size() / 2)
                                         .arg(Whole.size())))
      << E.what();
  EXPECT_FALSE(E.Message().contains(QStringLiteral("cluster_name"))) << E.what();
  EXPECT_EQ(E.StatusCode(), 200);
  EXPECT_TRUE(E.Body().isEmpty()) << E.Body().toStdString();
  EXPECT_TRUE(Truncated.ErrorBody().isEmpty());

  // Without a length: chunks, then the connection ends.
  TCannedServer Chunked("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "40\r\n{\"hits\":[{\"_id\":\"secret-doc\"");
  TEndpointClient Unannounced(Chunked.BaseURL(), 0, QString(), QString(), QStringLiteral("idx/_search"));
  const EEndpointError U = Raised([&] { Unannounced.Get(); });
  EXPECT_TRUE(U.Message().startsWith(QStringLiteral("The answer was cut short: it ended after 28 bytes ("))) << U.what();
  EXPECT_TRUE(U.Body().isEmpty()) << U.Body().toStdString();
  EXPECT_FALSE(U.Message().contains(QStringLiteral("secret-doc")));

  // An error status cut short: the status line, and the start of its reason.
  TCannedServer Refused("HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
                        "{\"error\":{\"reason\":\"bad query\"");
  TEndpointClient Bad(Refused.BaseURL(), 0, QString(), QString(), QStringLiteral("idx/_search"));
  const EEndpointError R = Raised([&] { Bad.Get(); });
  EXPECT_EQ(R.Message(), QStringLiteral("HTTP/1.1 400 Bad Request"));
  EXPECT_EQ(R.Body(), QStringLiteral("{\"error\":{\"reason\":\"bad query\""));
  EXPECT_EQ(R.BodyLength(), 100);
}

TEST_F(EndpointClientTest, StalledServerFailsAfterTheStallTimeout)
{
  TScopedTimeouts Timeouts(2000, 1);
  FCluster.DelayNext(1, 30000, QStringLiteral("/slow"));
  auto Client = this->Client(QStringLiteral("slow"));
  QElapsedTimer Timer;
  Timer.start();
  const EEndpointError E = Raised([&] { Client.Get(); });
  // Well before the server's 30 s delay ends: the client gave up by itself.
  EXPECT_LT(Timer.elapsed(), 20000);
  EXPECT_EQ(E.StatusCode(), -1);
  EXPECT_EQ(E.Message(), QStringLiteral("Request ended by the stall limit: nothing received for 1 s"));
}

TEST_F(EndpointClientTest, ConnectionsAreReusedAcrossClientsAndThreads)
{
  Client(QString()).Get();
  Client(QString()).Get();
  auto Requests = FCluster.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[0].RemotePort, Requests[1].RemotePort);

  // Many clients on several threads at once, each thread with its own connections.
  std::atomic<int> Failures{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 6; ++T)
    Threads.emplace_back(
        [&]
        {
          for (int R = 0; R < 15; ++R)
          {
            try
            {
              TEndpointClient C(FCluster.BaseURL(), 0, QString(), QString(), QStringLiteral("t"));
              if (C.Head() <= 0)
                ++Failures;
              C.Get(QString());
            }
            catch (...)
            {
              ++Failures;
            }
          }
        });
  for (auto& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_EQ(FCluster.RequestCount(), 2 + 6 * 15 * 2);
}

// Two threads that run at once, taking turns and then all at once: each
// reuses connections of its own, and no connection carries requests of both
// (a connection left open by one thread is never picked up by the other).
TEST_F(EndpointClientTest, ThreadsThatRunAtOnceNeverShareAConnection)
{
  std::mutex Lock;
  std::condition_variable Turned;
  int Turn = 0;
  constexpr int Turns = 6;
  const auto Run = [&](int AThread)
  {
    const auto Send = [&](int ARequest)
    {
      Sent([&] { Client(QStringLiteral("thread-%1-%2").arg(AThread).arg(ARequest)).Head(); });
    };
    // Taking turns: the other thread's connection lies idle while this one sends.
    for (int Step = AThread; Step < Turns; Step += 2)
    {
      std::unique_lock<std::mutex> Guard(Lock);
      Turned.wait(Guard, [&]() { return Turn == Step; });
      Send(Step);
      ++Turn;
      Turned.notify_all();
    }
    // Both at once.
    for (int Request = Turns; Request < Turns + 20; ++Request)
      Send(Request);
  };
  std::thread First(Run, 0);
  std::thread Second(Run, 1);
  First.join();
  Second.join();

  std::set<int> Ports[2];
  std::set<int> TurnPorts[2];
  for (const TRecordedRequest& Request : FCluster.Requests())
  {
    const QStringList Parts = Request.Path.split(QLatin1Char('-'));
    ASSERT_EQ(Parts.size(), 3) << Request.Path.toStdString();
    const int Thread = Parts[1].toInt();
    Ports[Thread].insert(Request.RemotePort);
    if (Parts[2].toInt() < Turns)
      TurnPorts[Thread].insert(Request.RemotePort);
  }
  ASSERT_EQ(FCluster.RequestCount(), 2 * (Turns / 2 + 20));
  std::vector<int> Both;
  std::set_intersection(Ports[0].begin(), Ports[0].end(), Ports[1].begin(), Ports[1].end(),
                        std::back_inserter(Both));
  EXPECT_TRUE(Both.empty()) << "ports used by both threads: " << ::testing::PrintToString(Both);
  // Each thread's requests one after the other went on one connection.
  EXPECT_EQ(TurnPorts[0].size(), 1u);
  EXPECT_EQ(TurnPorts[1].size(), 1u);
}

// --- Answers the test cluster does not give -------------------------------------------

TEST(EndpointClientDecoding, ResponseIsDecodedByItsCharset)
{
  struct TCase
  {
    QByteArray Response;
    QString Expected;
  };
  const TCase Cases[] = {
      {QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Length: 5\r\nConnection: "
                  "close\r\n\r\ncaf\xe9!"),
       QStringLiteral("café!")},
      {QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\nConnection: "
                  "close\r\n\r\n\"\xc3\xa9\xe2\x82\xac\""),
       QStringLiteral("\"é€\"")},
      {QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=\"utf-8\"\r\nContent-Length: 2\r\nConnection: "
                  "close\r\n\r\n\xc3\xbc"),
       QStringLiteral("ü")},
  };
  for (const auto& Case : Cases)
  {
    TCannedServer Server(Case.Response);
    TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
    EXPECT_EQ(Client.Get(), Case.Expected);
  }
}

TEST(EndpointClientDecoding, AnswersWithoutUsualStatusLinesStillFail)
{
  {
    // No reason phrase: the status line is what the server sent.
    TCannedServer Server("HTTP/1.1 500\r\nContent-Length: 4\r\nConnection: close\r\n\r\noops");
    TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_EQ(E.Message(), QStringLiteral("HTTP/1.1 500"));
    EXPECT_EQ(E.StatusCode(), 500);
    EXPECT_EQ(E.Body(), QStringLiteral("oops"));
  }
  {
    // The connection closes with no answer at all.
    TCannedServer Server{QByteArray()};
    TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_FALSE(E.Message().trimmed().isEmpty());
    EXPECT_EQ(E.StatusCode(), -1);
  }
  {
    // A redirect is not followed and not taken for success.
    TCannedServer Server(
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    TEndpointClient Client(Server.BaseURL(), 0, QString(), QString(), QString());
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_EQ(E.Message(), QStringLiteral("HTTP/1.1 302 Found"));
  }
}

TEST(EndpointClientDecoding, OnlyHttpAndHttpsAreSpoken)
{
  TEndpointClient Client(QStringLiteral("file:///etc"), 0, QString(), QString(), QStringLiteral("passwd"));
  const EEndpointError E = Raised([&] { Client.Get(); });
  EXPECT_EQ(E.StatusCode(), -1);
  EXPECT_FALSE(E.Message().isEmpty());
}

// --- Basic authentication -------------------------------------------------------------

class EndpointClientAuthTest : public EndpointClientTest
{
protected:
  void SetUp() override
  {
    FCluster.EnableSecurity(QStringLiteral("elastic"), FPassword);
    EndpointClientTest::SetUp();
  }
  const QString FPassword = QStringLiteral("s3cr€t pässword:with colon");
};

TEST_F(EndpointClientAuthTest, RightCredentialsAreSentWithTheFirstRequest)
{
  auto Client = this->Client(QString(), QStringLiteral("elastic"), FPassword);
  EXPECT_NO_THROW(Client.Get());
  EXPECT_EQ(Client.StatusCode(), 200);
  // One request: the authorization went out without waiting for a challenge.
  ASSERT_EQ(FCluster.RequestCount(), 1);
  const auto Last = FCluster.LastRequest();
  EXPECT_TRUE(Last->HasAuthorization);
  EXPECT_EQ(Last->UserName, QStringLiteral("elastic"));
  EXPECT_EQ(Last->Status, 200);
}

TEST_F(EndpointClientAuthTest, WrongOrMissingCredentialsAreRefused)
{
  struct TCase
  {
    const char* User;
    QString Password;
  };
  const TCase Cases[] = {{"elastic", QStringLiteral("wrong")},
                         {"nobody", QStringLiteral("x")},
                         {"", QString()},
                         {"   ", QStringLiteral("x")}};
  for (const auto& Case : Cases)
  {
    auto Client = this->Client(QString(), QString::fromLatin1(Case.User), Case.Password);
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_EQ(E.Message(), QStringLiteral("HTTP/1.1 401 Unauthorized")) << Case.User;
    EXPECT_EQ(Client.StatusCode(), 401);
    EXPECT_EQ(Client.StatusText(), QStringLiteral("HTTP/1.1 401 Unauthorized"));
    EXPECT_TRUE(Client.ErrorBody().contains(QStringLiteral("security_exception"))) << Client.ErrorBody().toStdString();
    EXPECT_EQ(Client.Head(), 401);
  }
  // A user name of blanks counts as none: no authorization header at all.
  EXPECT_FALSE(FCluster.LastRequest()->HasAuthorization);
}

TEST_F(EndpointClientAuthTest, CredentialsInTheBaseURLAuthenticate)
{
  // Without a user name of its own, the client sends the URL's user
  // information, read up to its last "@" and percent-decoded.
  const QString Host = QStringLiteral("@127.0.0.1:%1").arg(FCluster.Port());
  TEndpointClient Client(QStringLiteral("http://elastic:") + FPassword + Host, 0, QString(), QString(), QString());
  EXPECT_NO_THROW(Client.Get());
  EXPECT_EQ(FCluster.LastRequest()->UserName, QStringLiteral("elastic"));
  EXPECT_EQ(Client.FullURL(), FCluster.BaseURL() + QStringLiteral("/"));
  TEndpointClient Encoded(QStringLiteral("http://el%61stic:") + QString::fromLatin1(QUrl::toPercentEncoding(FPassword)) +
                              Host,
                          0, QString(), QString(), QString());
  EXPECT_NO_THROW(Encoded.Get());
}

TEST_F(EndpointClientAuthTest, PasswordNeverAppearsInTheRequestLog)
{
  auto Client = this->Client(QStringLiteral("idx/_doc/1"), QStringLiteral("elastic"), FPassword);
  Sent([&] { Client.Put(QStringLiteral("{\"a\":1}")); });
  auto Wrong = this->Client(QString(), QStringLiteral("elastic"), FPassword + QStringLiteral("x"));
  EXPECT_THROW(Wrong.Get(), EEndpointError);

  const QByteArray Basic = (QStringLiteral("elastic:") + FPassword).toUtf8().toBase64();
  for (const auto& Request : FCluster.Requests())
  {
    QStringList Texts{
        Request.Method,      Request.Path,    Request.DecodedPath, Request.Query, QString::fromUtf8(Request.Body),
        Request.ContentType, Request.UserName};
    for (const auto& [Name, Value] : Request.Headers)
    {
      EXPECT_NE(Name.toLower(), QStringLiteral("authorization"));
      Texts << Name << Value;
    }
    for (const auto& Text : Texts)
    {
      EXPECT_FALSE(Text.contains(FPassword)) << Text.toStdString();
      EXPECT_FALSE(Text.contains(QString::fromLatin1(Basic))) << Text.toStdString();
    }
  }
  // Nor in what the client exposes.
  EXPECT_FALSE(Client.FullURL().contains(FPassword));
  EXPECT_FALSE(Wrong.StatusText().contains(FPassword));
  EXPECT_FALSE(Wrong.ErrorBody().contains(FPassword));
}

TEST_F(EndpointClientAuthTest, UserNameOverPlainHttpStillAuthenticates)
{
  auto Client = this->Client(QStringLiteral("_cat/indices"), QStringLiteral("elastic"), FPassword);
  Client.Head();
  const auto Last = FCluster.LastRequest();
  EXPECT_EQ(Last->UserName, QStringLiteral("elastic"));
  EXPECT_TRUE(Last->TlsVersion.isEmpty());
}

// --- HTTPS -----------------------------------------------------------------------------

TEST(EndpointClientTls, TrustedCertificateWorksAndUserNamePinsTls12)
{
  TTestCluster Cluster(8, true);
  Cluster.EnableSecurity(QStringLiteral("elastic"), QStringLiteral("pw"));
  {
    auto Guard = Cluster.State().Lock();
    Cluster.State().SecurityEnabled = false; // also accept requests without a user
  }
  Cluster.Start();
  TScopedEnv CertFile("SSL_CERT_FILE", Cluster.CAFile().toLocal8Bit());

  TEndpointClient Anonymous(Cluster.BaseURL(), 0, QString(), QString(), QString());
  EXPECT_TRUE(Anonymous.Get().contains(QStringLiteral("\"number\":\"8.17.0\"")));
  EXPECT_EQ(Cluster.LastRequest()->TlsVersion, QStringLiteral("TLSv1.3"));

  TEndpointClient WithUser(Cluster.BaseURL(), 0, QStringLiteral("elastic"), QStringLiteral("pw"), QString());
  EXPECT_NO_THROW(WithUser.Get());
  EXPECT_EQ(Cluster.LastRequest()->TlsVersion, QStringLiteral("TLSv1.2"));
  EXPECT_EQ(Cluster.LastRequest()->UserName, QStringLiteral("elastic"));

  // "localhost" is named by the certificate as well.
  TEndpointClient ByName(QStringLiteral("https://localhost:%1").arg(Cluster.Port()), 0, QString(), QString(),
                         QString());
  EXPECT_EQ(ByName.Head(), 200);
}

TEST(EndpointClientTls, ServerWithoutTls12RefusesAClientWithUserName)
{
  TTestClusterOptions Options;
  Options.Https = true;
  Options.TlsMinVersion = TLS1_3_VERSION;
  TTestCluster Cluster(Options);
  Cluster.Start();
  TScopedEnv CertFile("SSL_CERT_FILE", Cluster.CAFile().toLocal8Bit());

  TEndpointClient Anonymous(Cluster.BaseURL(), 0, QString(), QString(), QString());
  EXPECT_EQ(Anonymous.Head(), 200);
  TEndpointClient WithUser(Cluster.BaseURL(), 0, QStringLiteral("elastic"), QStringLiteral("pw"), QString());
  const EEndpointError E = Raised([&] { WithUser.Get(); });
  EXPECT_EQ(E.StatusCode(), -1);
  EXPECT_TRUE(IsOneLine(E.Message()));
  // Why, and OpenSSL's own words.
  EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Connections with a user name use TLS 1.2, and the server "
                                                    "refused it (")))
      << E.what();
  EXPECT_TRUE(E.Message().contains(QStringLiteral("alert protocol version"))) << E.what();
}

TEST(EndpointClientTls, PlainHttpToAnHttpsPortSuggestsHttps)
{
  TTestCluster Cluster(7, true);
  Cluster.Start();
  for (const char* Scheme : {"http://", "HTTP://"})
  {
    TEndpointClient Client(QString::fromLatin1(Scheme) + QStringLiteral("127.0.0.1:%1").arg(Cluster.Port()), 0,
                           QString(), QString(), QString());
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_EQ(E.Message(), QStringLiteral("Empty reply from server: the server may expect https:// in place of "
                                          "http://"))
        << Scheme;
    EXPECT_EQ(E.StatusCode(), -1);
  }
}

TEST(EndpointClientTls, UntrustedCertificateOrWrongHostFails)
{
  TTestCluster Cluster(7, true);
  Cluster.Start();
  TTestCluster Other(7, true);
  Other.Start();
  TTestClusterOptions WrongNameOptions;
  WrongNameOptions.Https = true;
  WrongNameOptions.CertificateIPs = QStringList{QStringLiteral("10.1.2.3")};
  WrongNameOptions.CertificateDNSNames = QStringList{QStringLiteral("es.example.com")};
  TTestCluster WrongName(WrongNameOptions);
  WrongName.Start();

  {
    // Issued by a CA that is not trusted.
    TScopedEnv CertFile("SSL_CERT_FILE", Other.CAFile().toLocal8Bit());
    TEndpointClient Client(Cluster.BaseURL(), 0, QString(), QString(), QString());
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_EQ(E.StatusCode(), -1);
    EXPECT_TRUE(E.Message().contains(QStringLiteral("certificate could not be verified"))) << E.Message().toStdString();
    EXPECT_TRUE(Client.StatusText().isEmpty());
    EXPECT_EQ(Client.Head(), -1);
    TEndpointClient WithUser(Cluster.BaseURL(), 0, QStringLiteral("u"), QStringLiteral("p"), QString());
    EXPECT_THROW(WithUser.Get(), EEndpointError);
  }
  {
    // A trusted CA, but the certificate names another host.
    TScopedEnv CertFile("SSL_CERT_FILE", WrongName.CAFile().toLocal8Bit());
    TEndpointClient Client(WrongName.BaseURL(), 0, QString(), QString(), QString());
    const EEndpointError E = Raised([&] { Client.Get(); });
    EXPECT_EQ(E.StatusCode(), -1);
    EXPECT_TRUE(E.Message().contains(QStringLiteral("must name the host"))) << E.Message().toStdString();
  }
  {
    // Trust established once does not carry over to a client that no longer trusts the CA.
    TScopedEnv Trusted("SSL_CERT_FILE", Cluster.CAFile().toLocal8Bit());
    EXPECT_EQ(TEndpointClient(Cluster.BaseURL(), 0, QString(), QString(), QString()).Head(), 200);
    TScopedEnv Untrusted("SSL_CERT_FILE", Other.CAFile().toLocal8Bit());
    EXPECT_EQ(TEndpointClient(Cluster.BaseURL(), 0, QString(), QString(), QString()).Head(), -1);
  }
  EXPECT_EQ(Cluster.RequestCount(), 1);
}

// --- The test cluster's own behaviour that the client tests rely on ------------------------

TEST(TestClusterCore, RootDocumentAndErrorBodiesFollowTheVersion)
{
  for (const int Major : {1, 2, 5, 6, 7, 8})
  {
    TTestCluster Cluster(Major);
    Cluster.Start();
    TEndpointClient Client(Cluster.BaseURL(), 0, QString(), QString(), QString());
    const TJsonValue Root = TJsonValue::Parse(Client.Get());
    const auto Number = Root.FindPath({u"version", u"number"});
    ASSERT_TRUE(Number) << Major;
    EXPECT_TRUE(Number->Text().startsWith(QString::number(Major) + QLatin1Char('.')));
    EXPECT_EQ(Root.Contains(u"cluster_uuid"), Major >= 2);

    Cluster.FailNext(1, 404);
    EXPECT_THROW(Client.Get(), EEndpointError);
    const TJsonValue Error = TJsonValue::Parse(Client.ErrorBody());
    EXPECT_EQ(Error.MemberText(u"status", QString()), QStringLiteral("404"));
    EXPECT_EQ(Error.Find(u"error")->IsString(), Major == 1) << Major;
  }
}

TEST(TestClusterCore, FaultsApplyToMatchingRequestsOnly)
{
  TTestCluster Cluster(7);
  Cluster.Start();
  Cluster.FailNext(2, 503, QStringLiteral("/_cat"));
  TEndpointClient Client(Cluster.BaseURL(), 0, QString(), QString(), QString());
  EXPECT_EQ(Client.Head(), 200);
  EXPECT_THROW(Client.Get(QStringLiteral("_cat/indices")), EEndpointError);
  EXPECT_EQ(Client.StatusCode(), 503);
  EXPECT_THROW(Client.Get(QStringLiteral("_cat/aliases")), EEndpointError);
  EXPECT_NO_THROW(Client.Get(QString()));
  // Two faults used up: the server's own answer (no such route: 400) comes back.
  EXPECT_EQ(TEndpointClient(Cluster.BaseURL(), 0, QString(), QString(), QStringLiteral("_cat/nothing-here")).Head(),
            400);

  // Stop ends a pending delay at once and can be called twice.
  Cluster.DelayNext(1, 600000);
  std::thread Waiting([&] { TEndpointClient(Cluster.BaseURL(), 0, QString(), QString(), QString()).Head(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  QElapsedTimer Timer;
  Timer.start();
  Cluster.Stop();
  Waiting.join();
  EXPECT_LT(Timer.elapsed(), 30000);
  Cluster.Stop();
  EXPECT_FALSE(Cluster.Running());
}

TEST_F(EndpointClientAuthTest, RefusedLargeBodiesStillGetTheirStatus)
{
  const QString Big = QStringLiteral("{\"text\":\"%1\"}").arg(QString(300000, QLatin1Char('x')));
  // Answered before the server read the body: the status must still arrive
  // intact, and the connection pool must stay usable.
  for (int I = 0; I < 20; ++I)
  {
    auto Client = this->Client(QStringLiteral("idx/_bulk"), QStringLiteral("elastic"), QStringLiteral("wrong"));
    const EEndpointError E = Raised([&] { Client.Post(Big); });
    ASSERT_EQ(E.Message(), QStringLiteral("HTTP/1.1 401 Unauthorized")) << I;
    FCluster.FailNext(1, 429);
    auto Faulted = this->Client(QStringLiteral("idx/_bulk"), QStringLiteral("elastic"), FPassword);
    const EEndpointError F = Raised([&] { Faulted.Put(Big); });
    ASSERT_EQ(F.StatusCode(), 429) << I << F.what();
    auto Good = this->Client(QString(), QStringLiteral("elastic"), FPassword);
    ASSERT_NO_THROW(Good.Get()) << I;
  }
}
