#include "RealUiHelper.h"

#include "Common/FileLogger.h"
#include "ui/main/CorvantisMain.h"

#include <QJsonArray>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <mutex>
#include <thread>

namespace
{
// Read and write limits of the test's own requests and of the proxy: a
// request of the program may take long (a large page), never forever.
constexpr int RequestSeconds = 300;

struct THostPort
{
  std::string Host;
  int Port = 0;
};

THostPort HostPortOf(const QString& ABaseURL)
{
  const QUrl LUrl(ABaseURL);
  return {LUrl.host().toStdString(), LUrl.port(LUrl.scheme() == QLatin1String("https") ? 443 : 80)};
}

std::unique_ptr<httplib::Client> ClientFor(const TRealNode& ANode)
{
  const THostPort LTarget = HostPortOf(ANode.BaseURL);
  auto LClient = std::make_unique<httplib::Client>(LTarget.Host, LTarget.Port);
  LClient->set_url_encode(false);
  LClient->set_connection_timeout(10);
  LClient->set_read_timeout(RequestSeconds);
  LClient->set_write_timeout(RequestSeconds);
  // Answers as the node sends them: no compression asked for or undone.
  LClient->set_decompress(false);
  return LClient;
}

// Headers that belong to one connection, or that the client sets itself.
bool HopHeader(const std::string& AName)
{
  static const char* const Names[] = {"host",           "content-length",    "connection", "keep-alive",
                                      "transfer-encoding", "expect",          "proxy-connection", "content-type"};
  QByteArray LName = QByteArray::fromStdString(AName).toLower();
  for (const char* LHop : Names)
    if (LName == LHop)
      return true;
  return false;
}
} // namespace

QString TRealAnswer::Describe() const
{
  if (Status == 0)
    return QStringLiteral("no answer: ") + Error;
  return QString::number(Status) + QLatin1Char(' ') + QString::fromUtf8(Body.left(2000));
}

// ---- the test's own client -------------------------------------------------------

TRealHttp::TRealHttp(const TRealNode& ANode) : FNode(ANode) {}

TRealAnswer TRealHttp::Send(const QString& AMethod, const QString& ATarget, const QByteArray& ABody,
                            const QString& AContentType)
{
  auto LClient = ClientFor(FNode);
  httplib::Request LRequest;
  LRequest.method = AMethod.toStdString();
  LRequest.path = (QLatin1Char('/') + ATarget).toStdString();
  LRequest.headers.emplace("Accept-Encoding", "identity");
  if (FNode.Secured())
    LRequest.headers.emplace("Authorization",
                             "Basic " + (FNode.UserName + QLatin1Char(':') + FNode.Password).toUtf8().toBase64().toStdString());
  if (!ABody.isEmpty())
  {
    LRequest.body = ABody.toStdString();
    LRequest.headers.emplace("Content-Type", AContentType.toStdString());
  }
  TRealAnswer LAnswer;
  httplib::Result LResult = LClient->send(LRequest);
  if (!LResult)
  {
    LAnswer.Error = QString::fromStdString(httplib::to_string(LResult.error()));
    return LAnswer;
  }
  LAnswer.Status = LResult->status;
  LAnswer.Body = QByteArray::fromStdString(LResult->body);
  return LAnswer;
}

// ---- the recording proxy ----------------------------------------------------------

struct TRecordingProxy::TImpl
{
  TRealNode Node;
  httplib::Server Server;
  std::thread Thread;
  int Port = 0;
  mutable std::mutex Lock;
  std::vector<TProxiedRequest> Requests;

  void Forward(const httplib::Request& AReq, httplib::Response& ARes)
  {
    TProxiedRequest LRecord;
    LRecord.Method = QString::fromStdString(AReq.method);
    LRecord.Target = QString::fromStdString(AReq.target);
    LRecord.Path = LRecord.Target.section(QLatin1Char('?'), 0, 0);
    LRecord.Body = QByteArray::fromStdString(AReq.body);
    LRecord.ContentType = QString::fromStdString(AReq.get_header_value("Content-Type"));

    auto LClient = ClientFor(Node);
    httplib::Request LOut;
    LOut.method = AReq.method;
    LOut.path = AReq.target;
    for (const auto& [LName, LValue] : AReq.headers)
      if (!HopHeader(LName))
        LOut.headers.emplace(LName, LValue);
    if (AReq.has_header("Content-Type"))
      LOut.headers.emplace("Content-Type", AReq.get_header_value("Content-Type"));
    if (!AReq.has_header("Accept-Encoding"))
      LOut.headers.emplace("Accept-Encoding", "identity");
    LOut.body = AReq.body;
    httplib::Result LResult = LClient->send(LOut);
    if (!LResult)
    {
      ARes.status = 502;
      ARes.set_content("the proxy could not reach the node: " + httplib::to_string(LResult.error()), "text/plain");
    }
    else
    {
      ARes.status = LResult->status;
      for (const auto& [LName, LValue] : LResult->headers)
        if (!HopHeader(LName))
          ARes.headers.emplace(LName, LValue);
      if (AReq.method != "HEAD")
        ARes.set_content(LResult->body, LResult->get_header_value("Content-Type"));
      else if (LResult->has_header("Content-Type"))
        ARes.headers.emplace("Content-Type", LResult->get_header_value("Content-Type"));
      LRecord.Status = LResult->status;
      LRecord.Answer = QByteArray::fromStdString(LResult->body);
    }
    const std::lock_guard<std::mutex> LGuard(Lock);
    Requests.push_back(std::move(LRecord));
  }
};

TRecordingProxy::TRecordingProxy(const TRealNode& ANode) : FImpl(std::make_unique<TImpl>())
{
  FImpl->Node = ANode;
  TImpl* LImpl = FImpl.get();
  const auto LHandler = [LImpl](const httplib::Request& AReq, httplib::Response& ARes) { LImpl->Forward(AReq, ARes); };
  FImpl->Server.Get(".*", LHandler);
  FImpl->Server.Post(".*", LHandler);
  FImpl->Server.Put(".*", LHandler);
  FImpl->Server.Delete(".*", LHandler);
  FImpl->Server.Patch(".*", LHandler);
  FImpl->Server.Options(".*", LHandler);
  FImpl->Server.set_read_timeout(RequestSeconds);
  FImpl->Server.set_write_timeout(RequestSeconds);
  FImpl->Port = FImpl->Server.bind_to_any_port("127.0.0.1");
  if (FImpl->Port <= 0)
    qFatal("the recording proxy could not bind 127.0.0.1");
  FImpl->Thread = std::thread([LImpl]() { LImpl->Server.listen_after_bind(); });
  // Connections made before the loop runs wait in the listen queue.
}

TRecordingProxy::~TRecordingProxy()
{
  FImpl->Server.stop();
  if (FImpl->Thread.joinable())
    FImpl->Thread.join();
}

QString TRecordingProxy::BaseURL() const
{
  return QStringLiteral("http://127.0.0.1:%1").arg(FImpl->Port);
}

std::vector<TProxiedRequest> TRecordingProxy::Requests() const
{
  const std::lock_guard<std::mutex> LGuard(FImpl->Lock);
  return FImpl->Requests;
}

void TRecordingProxy::Clear()
{
  const std::lock_guard<std::mutex> LGuard(FImpl->Lock);
  FImpl->Requests.clear();
}

QStringList TRecordingProxy::Sent(const QString& APart, const QString& AMethod) const
{
  QStringList LLines;
  for (const TProxiedRequest& LRequest : Requests())
    if ((APart.isEmpty() || LRequest.Path.contains(APart)) && (AMethod.isEmpty() || LRequest.Method == AMethod))
      LLines.append(LRequest.Line());
  return LLines;
}

std::optional<TProxiedRequest> TRecordingProxy::Last(const QString& APart) const
{
  const std::vector<TProxiedRequest> LRequests = Requests();
  for (auto LIt = LRequests.rbegin(); LIt != LRequests.rend(); ++LIt)
    if (LIt->Path.contains(APart))
      return *LIt;
  return std::nullopt;
}

// ---- versions and seeding ----------------------------------------------------------

namespace RealUi
{
std::optional<TRealNode> NodeOfThisRun(bool ASecured, QString& AWhy)
{
  const int LMajor = RealNodes::RequestedMajor();
  if (LMajor <= 0)
  {
    AWhy = QStringLiteral("CORVANTIS_REAL_MAJOR names no major version (run the test through ctest)");
    return std::nullopt;
  }
  std::optional<TRealNode> LNode = RealNodes::Find(LMajor, ASecured);
  if (!LNode || (ASecured && !LNode->Secured()))
  {
    AWhy = RealNodes::MissingText(LMajor, ASecured);
    return std::nullopt;
  }
  return LNode;
}

QString DocumentPath(int AMajor, const QString& AIndex, const QString& AId)
{
  return AIndex + (AMajor >= 7 ? QStringLiteral("/_doc/") : QStringLiteral("/doc/")) + AId;
}

QString MappingType(int AMajor)
{
  return AMajor >= 7 ? QString() : QStringLiteral("doc");
}

QByteArray IndexBody(int AMajor, const QString& AProperties)
{
  QString LBody = QStringLiteral(R"({"settings":{"number_of_shards":1,"number_of_replicas":0})");
  if (!AProperties.isEmpty())
  {
    QString LProperties = AProperties;
    if (AMajor < 5)
    {
      LProperties.replace(QStringLiteral(R"("type":"text")"), QStringLiteral(R"("type":"string")"));
      LProperties.replace(QStringLiteral(R"("type":"keyword")"),
                          QStringLiteral(R"("type":"string","index":"not_analyzed")"));
    }
    const QString LMapping = QStringLiteral(R"({"properties":%1})").arg(LProperties);
    LBody += AMajor >= 7 ? QStringLiteral(R"(,"mappings":%1)").arg(LMapping)
                         : QStringLiteral(R"(,"mappings":{"%1":%2})").arg(MappingType(AMajor), LMapping);
  }
  return (LBody + QLatin1Char('}')).toUtf8();
}

QStringList OwnIndices(TRealHttp& AHttp, const QString& APrefix)
{
  const TRealAnswer LAnswer = AHttp.Get(QStringLiteral("_cat/indices/%1*?h=index").arg(APrefix));
  QStringList LNames;
  if (!LAnswer.Ok())
    return LNames;
  for (const QByteArray& LLine : LAnswer.Body.split('\n'))
  {
    const QString LName = QString::fromUtf8(LLine).trimmed();
    if (LName.startsWith(APrefix))
      LNames.append(LName);
  }
  LNames.sort();
  return LNames;
}

void RemoveOwn(TRealHttp& AHttp, const TRealNode& ANode, const QString& APrefix)
{
  for (const QString& LIndex : OwnIndices(AHttp, APrefix))
  {
    const TRealAnswer LAnswer = AHttp.Send(QStringLiteral("DELETE"), LIndex);
    if (!LAnswer.Ok())
      qWarning("could not remove index %s: %s", qPrintable(LIndex), qPrintable(LAnswer.Describe()));
  }
  const TRealAnswer LTemplates = AHttp.Get(QStringLiteral("_template/%1*").arg(APrefix));
  if (LTemplates.Ok())
    for (const QString& LName : LTemplates.Json().object().keys())
      if (LName.startsWith(APrefix))
        AHttp.Send(QStringLiteral("DELETE"), QStringLiteral("_template/") + LName);
  if (ANode.Secured())
  {
    const TRealAnswer LUsers = AHttp.Get(QStringLiteral("_security/user"));
    if (LUsers.Ok())
      for (const QString& LName : LUsers.Json().object().keys())
        if (LName.startsWith(APrefix))
          AHttp.Send(QStringLiteral("DELETE"), QStringLiteral("_security/user/") + LName);
  }
}

QStringList DocumentIds(TRealHttp& AHttp, const QString& AIndex)
{
  AHttp.Send(QStringLiteral("POST"), AIndex + QStringLiteral("/_refresh"));
  const TRealAnswer LAnswer = AHttp.Get(AIndex + QStringLiteral("/_search?size=1000"));
  QStringList LIds;
  for (const QJsonValue& LHit : LAnswer.Json().object().value(QStringLiteral("hits")).toObject().value(QStringLiteral("hits")).toArray())
    LIds.append(LHit.toObject().value(QStringLiteral("_id")).toString());
  LIds.sort();
  return LIds;
}
bool CreateIndex(TRealHttp& AHttp, int AMajor, const QString& AName, const QString& AProperties)
{
  const TRealAnswer LAnswer = AHttp.Send(QStringLiteral("PUT"), AName, IndexBody(AMajor, AProperties));
  if (!LAnswer.Ok())
    qWarning("could not create index %s: %s", qPrintable(AName), qPrintable(LAnswer.Describe()));
  // Searches and the shard table want the shard started.
  const TRealAnswer LHealth =
      AHttp.Get(QStringLiteral("_cluster/health/%1?wait_for_status=green&timeout=30s").arg(AName));
  if (!LHealth.Ok())
    qWarning("index %s is not green: %s", qPrintable(AName), qPrintable(LHealth.Describe()));
  return LAnswer.Ok();
}

bool AddDocuments(TRealHttp& AHttp, int AMajor, const QString& AIndex, const QList<QPair<QString, QString>>& AIdsAndSources)
{
  // One bulk request that answers once the documents are visible to searches.
  QByteArray LBody;
  const QString LType = AMajor >= 7 ? QString() : QStringLiteral(R"(,"_type":"%1")").arg(MappingType(AMajor));
  for (const auto& [LId, LSource] : AIdsAndSources)
    LBody += QStringLiteral(R"({"index":{"_index":"%1"%2,"_id":"%3"}})").arg(AIndex, LType, LId).toUtf8() + '\n' +
             LSource.toUtf8() + '\n';
  const TRealAnswer LAnswer =
      AHttp.Send(QStringLiteral("POST"), QStringLiteral("_bulk?refresh=true"), LBody, QStringLiteral("application/x-ndjson"));
  const bool LOk = LAnswer.Ok() && !LAnswer.Json().object().value(QStringLiteral("errors")).toBool();
  if (!LOk)
    qWarning("could not add documents to %s: %s", qPrintable(AIndex), qPrintable(LAnswer.Describe()));
  return LOk;
}

bool AddAlias(TRealHttp& AHttp, const QString& AAlias, const QStringList& AIndices)
{
  QStringList LActions;
  for (const QString& LIndex : AIndices)
    LActions.append(QStringLiteral(R"({"add":{"index":"%1","alias":"%2"}})").arg(LIndex, AAlias));
  const TRealAnswer LAnswer = AHttp.Send(QStringLiteral("POST"), QStringLiteral("_aliases"),
                                         QStringLiteral(R"({"actions":[%1]})").arg(LActions.join(QLatin1Char(','))).toUtf8());
  if (!LAnswer.Ok())
    qWarning("could not add alias %s: %s", qPrintable(AAlias), qPrintable(LAnswer.Describe()));
  return LAnswer.Ok();
}
} // namespace RealUi

// ---- the test case base ---------------------------------------------------------------

void TRealWindowCase::initTestCase()
{
  TWindowTestCase::initTestCase();
  QString LWhy;
  FNode = RealUi::NodeOfThisRun(FSecured, LWhy);
  if (!FNode)
  {
    if (RealNodes::Required())
      QFAIL(qPrintable(LWhy));
    QSKIP(qPrintable(LWhy));
  }
  FHttp = std::make_unique<TRealHttp>(*FNode);
  const TRealAnswer LRoot = FHttp->Get(QString());
  QVERIFY2(LRoot.Ok(), qPrintable(QStringLiteral("the node at %1 does not answer: %2").arg(FNode->BaseURL, LRoot.Describe())));
  FProxy = std::make_unique<TRecordingProxy>(*FNode);
  RealUi::RemoveOwn(*FHttp, *FNode, FPrefix);
  qInfo("real node %s at %s%s", qPrintable(FNode->Version), qPrintable(FNode->BaseURL),
        FNode->Secured() ? " (security on)" : "");
}

void TRealWindowCase::init()
{
  TWindowTestCase::init();
  RealUi::RemoveOwn(*FHttp, *FNode, FPrefix);
  FProxy->Clear();
}

void TRealWindowCase::cleanupTestCase()
{
  if (FHttp)
    RealUi::RemoveOwn(*FHttp, *FNode, FPrefix);
  FProxy.reset();
  TWindowTestCase::cleanupTestCase();
}

std::unique_ptr<TfmMain> TRealWindowCase::StartConnected(TTestDialogs& ADialogs)
{
  return StartConnectedTo(ADialogs, FProxy->BaseURL(), FNode->UserName, FNode->Password);
}

bool TRealWindowCase::CreateIndex(const QString& AName, const QString& AProperties)
{
  return RealUi::CreateIndex(*FHttp, Major(), AName, AProperties);
}

bool TRealWindowCase::AddDocuments(const QString& AIndex, const QList<QPair<QString, QString>>& AIdsAndSources)
{
  return RealUi::AddDocuments(*FHttp, Major(), AIndex, AIdsAndSources);
}

bool TRealWindowCase::AddAlias(const QString& AAlias, const QStringList& AIndices)
{
  return RealUi::AddAlias(*FHttp, AAlias, AIndices);
}
