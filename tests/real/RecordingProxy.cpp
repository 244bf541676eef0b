/*
 * Runs an HTTP server on a free loopback port and, for each request, sends a copy to the node with
 * a client of its own, waits for the answer and hands it back. Each handler call builds one
 * exchange along the way and appends it to a list guarded by a mutex, since handlers run on the
 * server's threads. Taking the list empties it, so whoever ends a scenario decides where the next
 * one begins. The constructor returns with the server thread started; the destructor joins it.
 */
#include "RecordingProxy.h"

#include "Common/Exceptions.h"

#include <httplib.h>

#include <QUrl>

#include <chrono>

namespace
{
// Request headers passed on to the node; the others (Host, Content-Length,
// Connection and the like) belong to each connection.
const char* const CForwardedRequestHeaders[] = {"Content-Type", "Authorization", "Accept", "Accept-Encoding",
                                                "User-Agent"};
// Response headers that belong to the connection or are set anew.
bool ConnectionHeader(const std::string& AName)
{
  // The client unpacks the body, so the node's encoding and length no longer describe what is sent
  // on; the content type is added once, by set_content.
  static const char* const CNames[] = {"content-length", "transfer-encoding", "connection", "keep-alive",
                                       "content-encoding", "content-type"};
  for (const char* LName : CNames)
    if (QByteArray::fromStdString(AName).compare(LName, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Headers compare their names without regard to case.
std::string Header(const httplib::Headers& AHeaders, const char* AName)
{
  const auto LFound = AHeaders.find(AName);
  return LFound == AHeaders.end() ? std::string() : LFound->second;
}
} // namespace

// The header only declares this struct and httplib's Server, so the destructor that frees them has
// to be defined here, where both are complete.
struct TRecordingProxy::TTarget
{
  std::string SchemeHostPort;
  std::string AdminAuthorization; // the node's own "Basic ..." value; empty without security
};

TRecordingProxy::TRecordingProxy(const TRealNode& ANode)
    : FNode(ANode), FTarget(std::make_unique<TTarget>()), FServer(std::make_unique<httplib::Server>())
{
  const QUrl LUrl(ANode.BaseURL);
  FTarget->SchemeHostPort = QStringLiteral("%1://%2:%3").arg(LUrl.scheme(), LUrl.host()).arg(LUrl.port(80)).toStdString();
  // Built as a client would build it, to be compared as a whole: user "u" with password "p" gives
  // "Basic dTpw".
  if (ANode.Secured())
    FTarget->AdminAuthorization = "Basic " + (ANode.UserName + u':' + ANode.Password).toUtf8().toBase64().toStdString();

  const auto LForward = [this](const httplib::Request& AReq, httplib::Response& ARes)
  {
    httplib::Client LClient(FTarget->SchemeHostPort);
    LClient.set_connection_timeout(10);
    LClient.set_read_timeout(300);
    LClient.set_decompress(true);
    httplib::Request LRequest;
    LRequest.method = AReq.method;
    // The raw target keeps the query and the percent-encoding, which the decoded path would lose.
    LRequest.path = AReq.target;
    for (const char* LName : CForwardedRequestHeaders)
      if (AReq.has_header(LName))
        LRequest.headers.emplace(LName, AReq.get_header_value(LName));
    // Without this header HTTP lets the node choose any encoding.
    if (!AReq.has_header("Accept-Encoding"))
      LRequest.headers.emplace("Accept-Encoding", "identity");
    LRequest.body = AReq.body;

    TRecordedExchange LExchange;
    LExchange.Method = QString::fromStdString(AReq.method);
    LExchange.Target = QString::fromStdString(AReq.target);
    LExchange.RequestContentType = QString::fromStdString(AReq.get_header_value("Content-Type"));
    LExchange.RequestBody = QByteArray::fromStdString(AReq.body);
    const std::string LAuthorization = AReq.get_header_value("Authorization");
    // The order matters: the node's own credentials must be recognised before the general Basic
    // case, which decodes the password into the recording. Testing for empty first keeps a request
    // without credentials from matching the empty value of an unsecured node.
    if (LAuthorization.empty())
      LExchange.Auth.clear();
    else if (LAuthorization == FTarget->AdminAuthorization)
      LExchange.Auth = QStringLiteral("admin");
    else if (LAuthorization.rfind("Basic ", 0) == 0)
      LExchange.Auth = QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(LAuthorization.substr(6))));
    else
      LExchange.Auth = QStringLiteral("other");

    const httplib::Result LResult = LClient.send(LRequest);
    // Only a failed exchange lands here; a 404 or 500 from the node is a result like any other.
    // The caller gets a 502, the recording -1.
    if (!LResult)
    {
      LExchange.Status = -1;
      ARes.status = 502;
      ARes.set_content("the node gave no answer: " + httplib::to_string(LResult.error()), "text/plain");
    }
    else
    {
      const httplib::Response& LAnswer = *LResult;
      LExchange.Status = LAnswer.status;
      LExchange.ContentType = QString::fromStdString(Header(LAnswer.headers, "Content-Type"));
      LExchange.Product = QString::fromStdString(Header(LAnswer.headers, "X-Elastic-Product"));
      // Warning may occur several times, and Header would return just one.
      const auto [LFirst, LLast] = LAnswer.headers.equal_range("Warning");
      for (auto LWarning = LFirst; LWarning != LLast; ++LWarning)
        LExchange.Warnings << QString::fromStdString(LWarning->second);
      LExchange.Allow = QString::fromStdString(Header(LAnswer.headers, "Allow"));
      LExchange.Body = QByteArray::fromStdString(LAnswer.body);

      ARes.status = LAnswer.status;
      for (const auto& [LName, LValue] : LAnswer.headers)
        if (!ConnectionHeader(LName))
          ARes.headers.emplace(LName, LValue);
      ARes.set_content(LAnswer.body, Header(LAnswer.headers, "Content-Type"));
    }
    // Stored before the handler returns, hence before the answer goes out: a caller that has its
    // answer finds the exchange in Take.
    std::lock_guard<std::mutex> LGuard(FLock);
    FExchanges.push_back(std::move(LExchange));
  };
  // httplib routes HEAD to the Get handlers too; the method sent on is still HEAD.
  FServer->Get(".*", LForward);
  FServer->Post(".*", LForward);
  FServer->Put(".*", LForward);
  FServer->Delete(".*", LForward);
  FServer->Options(".*", LForward);
  FServer->Patch(".*", LForward);

  FPort = FServer->bind_to_any_port("127.0.0.1");
  if (FPort <= 0)
    throw EError(QStringLiteral("the recording proxy cannot listen on 127.0.0.1"));
  FThread = std::thread([this] { FServer->listen_after_bind(); });
  // Waits at most 500 times 10 ms, about 5 seconds, and then returns without an error either way.
  for (int LTries = 0; LTries < 500 && !FServer->is_running(); ++LTries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TRecordingProxy::~TRecordingProxy()
{
  // The handlers use the lock and the list, so the thread must end before the members go;
  // destroying a joinable thread would also terminate the program.
  FServer->stop();
  if (FThread.joinable())
    FThread.join();
}

QString TRecordingProxy::BaseURL() const
{
  return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

std::vector<TRecordedExchange> TRecordingProxy::Take()
{
  std::lock_guard<std::mutex> LGuard(FLock);
  std::vector<TRecordedExchange> LTaken;
  LTaken.swap(FExchanges);
  return LTaken;
}

QString TRecordingProxy::RecordFolder()
{
  return QString::fromLocal8Bit(qgetenv("CORVANTIS_RECORD"));
}

void TRecordingProxy::EndScenario(const QString& AScenario, bool AKeep)
{
  // Taken before the check, so that a scenario that is not kept leaves nothing behind for the next
  // one.
  std::vector<TRecordedExchange> LExchanges = Take();
  const QString LFolder = RecordFolder();
  if (!AKeep || LFolder.isEmpty())
    return;
  TRecordedScenario LScenario;
  LScenario.Name = AScenario;
  LScenario.Major = FNode.Major;
  LScenario.Version = FNode.Version;
  LScenario.AdminUser = FNode.UserName;
  LScenario.Exchanges = std::move(LExchanges);
  LScenario.Save(LFolder);
}
