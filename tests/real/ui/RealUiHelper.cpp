/*
 * Lets the window tests talk to a real node: it finds the node, sends requests to it, seeds and
 * removes test indices, and records the traffic of each test. Requests go out through libcurl for
 * https nodes and through cpp-httplib otherwise. Without TLS, the program and the seeding client
 * both go through a recording proxy, while cleaning and waiting go straight to the node and stay
 * out of the recording. Exchanges gather in FScenario until a test ends, when they are saved or
 * dropped. The proxy must exist before the seeding client, and each test starts from a node
 * without indices of its own prefix.
 */
#include "RealUiHelper.h"

#include "Common/FileLogger.h"
#include "ui/main/CorvantisMain.h"

#include <QJsonArray>
#include <QTest>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>

#include <curl/curl.h>
#include <httplib.h>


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
  // Targets go out exactly as the caller wrote them, wildcards and query included, so any escaping
  // an id or name needs is up to the caller.
  LClient->set_url_encode(false);
  LClient->set_connection_timeout(10);
  LClient->set_read_timeout(RequestSeconds);
  LClient->set_write_timeout(RequestSeconds);
  // Answers as the node sends them: no compression asked for or undone.
  LClient->set_decompress(false);
  return LClient;
}

// The test's own request to an https:// node, through libcurl (the proxy's
// HTTP library is built without TLS): the node's certificate is verified
// against the node's own CA file, as any careful client does.
TRealAnswer SendTls(const TRealNode& ANode, const QString& AMethod, const QString& ATarget, const QByteArray& ABody,
                    const QString& AContentType)
{
  TRealAnswer LAnswer;
  // The handle is freed on each way out, the early returns included.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> LEasy(curl_easy_init(), &curl_easy_cleanup);
  if (!LEasy)
  {
    LAnswer.Error = QStringLiteral("cannot make a libcurl handle");
    return LAnswer;
  }
  CURL* LCurl = LEasy.get();
  const QByteArray LUrl = (ANode.BaseURL + QLatin1Char('/') + ATarget).toUtf8();
  const QByteArray LMethod = AMethod.toUtf8();
  const QByteArray LCAFile = ANode.CAFile.toLocal8Bit();
  const QByteArray LUser = ANode.UserName.toUtf8();
  const QByteArray LPassword = ANode.Password.toUtf8();
  const QByteArray LType = "Content-Type: " + AContentType.toUtf8();
  // Starts zeroed, so an empty first character after a failure means libcurl left no detail and
  // the general text for the result code is used.
  char LError[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> LHeaders(nullptr, &curl_slist_free_all);
  curl_easy_setopt(LCurl, CURLOPT_URL, LUrl.constData());
  curl_easy_setopt(LCurl, CURLOPT_CUSTOMREQUEST, LMethod.constData());
  // Naming HEAD as a custom request changes only the word sent; without NOBODY libcurl would still
  // wait for the body that the headers announce.
  if (AMethod == QLatin1String("HEAD"))
    curl_easy_setopt(LCurl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(LCurl, CURLOPT_PROXY, "");
  curl_easy_setopt(LCurl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 also demands that the certificate names the host in the URL, not only that the CA
  // signed it.
  curl_easy_setopt(LCurl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(LCurl, CURLOPT_CAINFO, LCAFile.constData());
  curl_easy_setopt(LCurl, CURLOPT_CONNECTTIMEOUT, 10L);
  // This limit covers the whole transfer, connecting included, whereas the limits in ClientFor
  // apply to single reads and writes.
  curl_easy_setopt(LCurl, CURLOPT_TIMEOUT, static_cast<long>(RequestSeconds));
  curl_easy_setopt(LCurl, CURLOPT_ERRORBUFFER, LError);
  if (ANode.Secured())
  {
    curl_easy_setopt(LCurl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(LCurl, CURLOPT_USERNAME, LUser.constData());
    curl_easy_setopt(LCurl, CURLOPT_PASSWORD, LPassword.constData());
  }
  // libcurl keeps only the pointer to the body, which holds because ABody outlives the call. The
  // explicit size lets a body contain zero bytes. The header replaces the form content type that
  // libcurl would send with POSTFIELDS, and CUSTOMREQUEST still decides the method.
  if (!ABody.isEmpty())
  {
    LHeaders.reset(curl_slist_append(nullptr, LType.constData()));
    curl_easy_setopt(LCurl, CURLOPT_HTTPHEADER, LHeaders.get());
    curl_easy_setopt(LCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody.size()));
    curl_easy_setopt(LCurl, CURLOPT_POSTFIELDS, ABody.constData());
  }
  curl_easy_setopt(LCurl, CURLOPT_WRITEDATA, &LAnswer.Body);
  // The unary plus turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. Returning any count other than the one received would make libcurl
  // abort the transfer.
  curl_easy_setopt(LCurl, CURLOPT_WRITEFUNCTION,
                   +[](char* AData, size_t ASize, size_t ACount, void* ABody) -> size_t
                   {
                     static_cast<QByteArray*>(ABody)->append(AData, static_cast<qsizetype>(ASize * ACount));
                     return ASize * ACount;
                   });
  const CURLcode LResult = curl_easy_perform(LCurl);
  // Only a failed transfer ends here, and a partly received body is dropped. An HTTP error such as
  // 404 counts as a completed transfer and is reported through Status.
  if (LResult != CURLE_OK)
  {
    LAnswer.Error = QString::fromUtf8(*LError ? LError : curl_easy_strerror(LResult));
    LAnswer.Body.clear();
    return LAnswer;
  }
  // libcurl writes a long through this pointer, so the variable must not be an int.
  long LStatus = 0;
  curl_easy_getinfo(LCurl, CURLINFO_RESPONSE_CODE, &LStatus);
  LAnswer.Status = static_cast<int>(LStatus);
  return LAnswer;
}
} // namespace

// A Status of 0 stands for a request that got no answer. Otherwise at most 2000 bytes of the body
// are shown, so that a large page does not flood the test log.
QString TRealAnswer::Describe() const
{
  if (Status == 0)
    return QStringLiteral("no answer: ") + Error;
  return QString::number(Status) + QLatin1Char(' ') + QString::fromUtf8(Body.left(2000));
}

// ---- the test's own client -------------------------------------------------------

TRealHttp::TRealHttp(const TRealNode& ANode) : FNode(ANode) {}

// ATarget comes without a leading slash, since both branches add one; an empty target therefore
// asks for the root. Content-Type is sent only along with a body.
TRealAnswer TRealHttp::Send(const QString& AMethod, const QString& ATarget, const QByteArray& ABody,
                            const QString& AContentType)
{
  if (FNode.Tls())
    return SendTls(FNode, AMethod, ATarget, ABody, AContentType);
  auto LClient = ClientFor(FNode);
  httplib::Request LRequest;
  LRequest.method = AMethod.toStdString();
  LRequest.path = (QLatin1Char('/') + ATarget).toStdString();
  // Decompression is off in ClientFor, so a compressed answer would reach the test undecoded.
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
  // An empty result means that no HTTP answer arrived; error statuses still come back as a result
  // and are handled below.
  if (!LResult)
  {
    LAnswer.Error = QString::fromStdString(httplib::to_string(LResult.error()));
    return LAnswer;
  }
  LAnswer.Status = LResult->status;
  LAnswer.Body = QByteArray::fromStdString(LResult->body);
  return LAnswer;
}

// ---- the watched proxy -----------------------------------------------------------

TWatchedProxy::TWatchedProxy(const TRealNode& ANode) : FProxy(std::make_unique<TRecordingProxy>(ANode)) {}

TWatchedProxy::~TWatchedProxy() = default;

QString TWatchedProxy::BaseURL() const
{
  return FProxy->BaseURL();
}

// Appends the proxy's new exchanges to FScenario. Whatever reads FScenario or moves the mark has
// to call this first, or it works on an outdated list.
void TWatchedProxy::Collect()
{
  for (TRecordedExchange& LExchange : FProxy->Take())
    FScenario.push_back(std::move(LExchange));
}

// Gives copies of the exchanges from FWatchedFrom on, leaving FScenario whole for saving.
std::vector<TProxiedRequest> TWatchedProxy::Requests()
{
  Collect();
  std::vector<TProxiedRequest> LRequests;
  for (std::size_t I = FWatchedFrom; I < FScenario.size(); ++I)
  {
    const TRecordedExchange& LExchange = FScenario[I];
    TProxiedRequest LRequest;
    LRequest.Method = LExchange.Method;
    LRequest.Target = LExchange.Target;
    // Cuts off the query: "a/_search?size=10" becomes "a/_search".
    LRequest.Path = LExchange.Target.section(QLatin1Char('?'), 0, 0);
    LRequest.Body = LExchange.RequestBody;
    LRequest.ContentType = LExchange.RequestContentType;
    LRequest.Status = LExchange.Status;
    LRequest.Answer = LExchange.Body;
    LRequests.push_back(std::move(LRequest));
  }
  return LRequests;
}

// Moves the mark instead of deleting, so the recording stays complete. With 5 exchanges so far the
// mark becomes 5, and after two more Requests returns those at positions 5 and 6. Without
// collecting first, older exchanges still held by the proxy would land behind the mark and look
// new.
void TWatchedProxy::Clear()
{
  Collect();
  FWatchedFrom = FScenario.size();
}

// An empty APart or AMethod matches everything. The part is looked for in the path only, so text
// in the query is not found.
QStringList TWatchedProxy::Sent(const QString& APart, const QString& AMethod)
{
  QStringList LLines;
  for (const TProxiedRequest& LRequest : Requests())
    if ((APart.isEmpty() || LRequest.Path.contains(APart)) && (AMethod.isEmpty() || LRequest.Method == AMethod))
      LLines.append(LRequest.Line());
  return LLines;
}

// Walks backwards to find the newest match and returns a copy, because the list it searches ends
// with this call.
std::optional<TProxiedRequest> TWatchedProxy::Last(const QString& APart)
{
  const std::vector<TProxiedRequest> LRequests = Requests();
  for (auto LIt = LRequests.rbegin(); LIt != LRequests.rend(); ++LIt)
    if (LIt->Path.contains(APart))
      return *LIt;
  return std::nullopt;
}

// Saves the whole scenario, including what came before the last Clear, if it is to be kept, a
// record folder is set and there is something in it. Otherwise the exchanges are dropped.
void TWatchedProxy::EndScenario(const QString& AName, bool AKeep)
{
  Collect();
  const QString LFolder = TRecordingProxy::RecordFolder();
  if (AKeep && !LFolder.isEmpty() && !FScenario.empty())
  {
    TRecordedScenario LScenario;
    LScenario.Name = AName;
    LScenario.Major = FProxy->Node().Major;
    LScenario.Version = FProxy->Node().Version;
    LScenario.AdminUser = FProxy->Node().UserName;
    LScenario.Exchanges = std::move(FScenario);
    LScenario.Save(LFolder);
  }
  // Also brings the moved-from vector back to a known empty state. The mark must return to 0 with
  // it: a leftover 5 would hide the first five exchanges of the next scenario from Requests.
  FScenario.clear();
  FWatchedFrom = 0;
}

// ---- versions and seeding ----------------------------------------------------------

namespace RealUi
{
// On every path that returns nothing, AWhy holds the reason, which the caller uses as its skip or
// failure text.
std::optional<TRealNode> NodeOfThisRun(bool ASecured, QString& AWhy, bool ATls)
{
  const int LMajor = RealNodes::RequestedMajor();
  if (LMajor <= 0)
  {
    AWhy = QStringLiteral("CORVANTIS_REAL_MAJOR names no major version (run the test through ctest)");
    return std::nullopt;
  }
  std::optional<TRealNode> LNode = RealNodes::Find(LMajor, ASecured, ATls);
  // A node that was found but has no security still does not count when a secured one was asked
  // for.
  if (!LNode || (ASecured && !LNode->Secured()))
  {
    AWhy = RealNodes::MissingText(LMajor, ASecured, ATls);
    return std::nullopt;
  }
  return LNode;
}

// Index "a" with id "1" gives "a/_doc/1" from major 7 on and "a/doc/1" before. The older form must
// match the type name in MappingType.
QString DocumentPath(int AMajor, const QString& AIndex, const QString& AId)
{
  return AIndex + (AMajor >= 7 ? QStringLiteral("/_doc/") : QStringLiteral("/doc/")) + AId;
}

QString MappingType(int AMajor)
{
  return AMajor >= 7 ? QString() : QStringLiteral("doc");
}

// AProperties is the JSON object of fields; when empty, no mappings are written and the node
// derives them from the documents.
QByteArray IndexBody(int AMajor, const QString& AProperties)
{
  QString LBody = QStringLiteral(R"({"settings":{"number_of_shards":1,"number_of_replicas":0})");
  if (!AProperties.isEmpty())
  {
    QString LProperties = AProperties;
    // Nodes before 5 know neither text nor keyword. The replacement is literal, so the fields must
    // be written without a space after the colon, as in "type":"text", to be found.
    if (AMajor < 5)
    {
      LProperties.replace(QStringLiteral(R"("type":"text")"), QStringLiteral(R"("type":"string")"));
      LProperties.replace(QStringLiteral(R"("type":"keyword")"),
                          QStringLiteral(R"("type":"string","index":"not_analyzed")"));
    }
    const QString LMapping = QStringLiteral(R"({"properties":%1})").arg(LProperties);
    // Before 7 the mapping sits under its type name: major 6 gives
    // "mappings":{"doc":{"properties":...}}, major 7 leaves out the "doc" level.
    LBody += AMajor >= 7 ? QStringLiteral(R"(,"mappings":%1)").arg(LMapping)
                         : QStringLiteral(R"(,"mappings":{"%1":%2})").arg(MappingType(AMajor), LMapping);
  }
  return (LBody + QLatin1Char('}')).toUtf8();
}

// Returns an empty list when the request fails, so callers cannot tell that from having no
// indices. APrefix must not be empty, because every name would then count as the test's own and
// RemoveOwn deletes what is listed here.
QStringList OwnIndices(TRealHttp& AHttp, const QString& APrefix)
{
  const TRealAnswer LAnswer = AHttp.Get(QStringLiteral("_cat/indices/%1*?h=index").arg(APrefix));
  QStringList LNames;
  if (!LAnswer.Ok())
    return LNames;
  for (const QByteArray& LLine : LAnswer.Body.split('\n'))
  {
    const QString LName = QString::fromUtf8(LLine).trimmed();
    // Also drops the empty piece that split leaves after the last line break.
    if (LName.startsWith(APrefix))
      LNames.append(LName);
  }
  LNames.sort();
  return LNames;
}

// Removes indices, templates and, on a secured node, users whose names begin with the prefix. It
// is best effort: an index that stays only causes a warning, and the answers to the other
// deletions are not looked at.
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

// The refresh makes documents written just before visible to the search. At most 1000 ids come
// back, sorted as text, so "10" stands before "2".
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
// Gives each top-level row of the grid as "first column=second column"; nested rows are left out.
QStringList DetailRows(TfmMain* AWindow)
{
  QStringList LRows;
  const QTreeWidget* LGrid = Control<QTreeWidget>(AWindow, "vgIndexDetail");
  for (int I = 0; I < LGrid->topLevelItemCount(); ++I)
    LRows.append(LGrid->topLevelItem(I)->text(0) + QLatin1Char('=') + LGrid->topLevelItem(I)->text(1));
  return LRows;
}

// AHttp creates the index and AWait asks for its health, so the waiting can bypass the proxy and
// stay out of the recording. Green is within reach of a single node because IndexBody asks for no
// replicas.
bool CreateIndex(TRealHttp& AHttp, TRealHttp& AWait, int AMajor, const QString& AName, const QString& AProperties)
{
  const TRealAnswer LAnswer = AHttp.Send(QStringLiteral("PUT"), AName, IndexBody(AMajor, AProperties));
  if (!LAnswer.Ok())
    qWarning("could not create index %s: %s", qPrintable(AName), qPrintable(LAnswer.Describe()));
  // Searches and the shard table want the shard started.
  const TRealAnswer LHealth =
      AWait.Get(QStringLiteral("_cluster/health/%1?wait_for_status=green&timeout=30s").arg(AName));
  // Not reaching green only warns; the return value speaks of the creation alone.
  if (!LHealth.Ok())
    qWarning("index %s is not green: %s", qPrintable(AName), qPrintable(LHealth.Describe()));
  return LAnswer.Ok();
}

bool AddDocuments(TRealHttp& AHttp, int AMajor, const QString& AIndex, const QList<QPair<QString, QString>>& AIdsAndSources)
{
  // One bulk request that answers once the documents are visible to searches.
  QByteArray LBody;
  // Up to major 6 each action line also names the type, as in
  // {"index":{"_index":"a","_type":"doc","_id":"1"}}. Ids are inserted unescaped, and each source
  // must be a single line because the bulk format separates entries by line breaks.
  const QString LType = AMajor >= 7 ? QString() : QStringLiteral(R"(,"_type":"%1")").arg(MappingType(AMajor));
  for (const auto& [LId, LSource] : AIdsAndSources)
    LBody += QStringLiteral(R"({"index":{"_index":"%1"%2,"_id":"%3"}})").arg(AIndex, LType, LId).toUtf8() + '\n' +
             LSource.toUtf8() + '\n';
  const TRealAnswer LAnswer =
      AHttp.Send(QStringLiteral("POST"), QStringLiteral("_bulk?refresh=true"), LBody, QStringLiteral("application/x-ndjson"));
  // A bulk request answers with success even when single documents are refused, so the errors flag
  // has to be checked too.
  const bool LOk = LAnswer.Ok() && !LAnswer.Json().object().value(QStringLiteral("errors")).toBool();
  if (!LOk)
    qWarning("could not add documents to %s: %s", qPrintable(AIndex), qPrintable(LAnswer.Describe()));
  return LOk;
}

// Sends one add action per index in a single request, so the alias appears on all of them
// together.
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
  // A TLS run also asks for a secured node.
  FNode = RealUi::NodeOfThisRun(FSecured || FTls, LWhy, FTls);
  if (!FNode)
  {
    // Both macros return from this method, so FHttp, FProxy and FSeed stay null when no node was
    // found. Where nodes are required, a missing one fails the run instead of being skipped.
    if (RealNodes::Required())
      QFAIL(qPrintable(LWhy));
    QSKIP(qPrintable(LWhy));
  }
  FHttp = std::make_unique<TRealHttp>(*FNode);
  const TRealAnswer LRoot = FHttp->Get(QString());
  QVERIFY2(LRoot.Ok(), qPrintable(QStringLiteral("the node at %1 does not answer: %2").arg(FNode->BaseURL, LRoot.Describe())));
  if (!FTls)
  {
    FProxy = std::make_unique<TWatchedProxy>(*FNode);
    // Only the address changes; the copy keeps user and password, so seeding logs in as before and
    // becomes part of the recording.
    TRealNode LThroughProxy = *FNode;
    LThroughProxy.BaseURL = FProxy->BaseURL();
    FSeed = std::make_unique<TRealHttp>(LThroughProxy);
  }
  else
    FSeed = std::make_unique<TRealHttp>(*FNode);
  // Clears what an earlier, interrupted run may have left under the same prefix.
  RealUi::RemoveOwn(*FHttp, *FNode, FPrefix);
  qInfo("real node %s at %s%s", qPrintable(FNode->Version), qPrintable(FNode->BaseURL),
        FNode->Tls() ? " (HTTPS, security on)" : FNode->Secured() ? " (security on)" : "");
}

void TRealWindowCase::init()
{
  TWindowTestCase::init();
  RealUi::RemoveOwn(*FHttp, *FNode, FPrefix);
  // Drops what the proxy saw outside a test and resets the mark, so the recording starts with this
  // test's own requests. The name does not matter as nothing is saved.
  if (FProxy)
    FProxy->EndScenario(QString(), false);
  // Set anew for each test, so one that turns its recording off does not affect the next.
  FKeepRecording = true;
}

void TRealWindowCase::cleanup()
{
  QString LName = QStringLiteral("Window") + QString::fromLatin1(QTest::currentTestFunction());
  if (const char* LTag = QTest::currentDataTag(); LTag && *LTag)
  {
    QString LRow = QString::fromLatin1(LTag);
    // Each run of other characters becomes a single underscore: a row tagged "a b/c" of the test
    // "search" gives "Windowsearch_a_b_c".
    LRow.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    LName += QLatin1Char('_') + LRow;
  }
  if (!FProxy)
    return;
  try
  {
    // Exchanges of a failed test are not saved, so a recording comes only from a test that passed
    // up to here.
    FProxy->EndScenario(LName, FKeepRecording && !QTest::currentTestFailed());
  }
  catch (const std::exception& E)
  {
    // Reports a failed save as a test failure instead of letting the exception escape into Qt's
    // test runner.
    QFAIL(E.what());
  }
}

void TRealWindowCase::cleanupTestCase()
{
  // FHttp is null when initTestCase found no node, and then there is nothing to remove.
  if (FHttp)
    RealUi::RemoveOwn(*FHttp, *FNode, FPrefix);
  // The seeding client points at the proxy's address, so it goes first.
  FSeed.reset();
  FProxy.reset();
  TWindowTestCase::cleanupTestCase();
}

// The window connects through the proxy, which makes its requests visible to Requests, Sent and
// Last; a TLS run has no proxy and connects directly.
std::unique_ptr<TfmMain> TRealWindowCase::StartConnected(TTestDialogs& ADialogs)
{
  return StartConnectedTo(ADialogs, FProxy ? FProxy->BaseURL() : FNode->BaseURL, FNode->UserName, FNode->Password);
}

bool TRealWindowCase::CreateIndex(const QString& AName, const QString& AProperties)
{
  // The creation goes through FSeed and is recorded, while the wait for green goes through FHttp
  // and is not.
  return RealUi::CreateIndex(*FSeed, *FHttp, Major(), AName, AProperties);
}

bool TRealWindowCase::AddDocuments(const QString& AIndex, const QList<QPair<QString, QString>>& AIdsAndSources)
{
  return RealUi::AddDocuments(*FSeed, Major(), AIndex, AIdsAndSources);
}

bool TRealWindowCase::AddAlias(const QString& AAlias, const QStringList& AIndices)
{
  return RealUi::AddAlias(*FSeed, AAlias, AIndices);
}
