/*
 * Keeps a copy of each registered route beside the HTTP server's own, so that a request the server
 * matched wrongly or not at all can be matched again here. Registration passes through Prepare,
 * which wraps the handler and stores it before the server gets the same wrapped one. At request
 * time the wrapper sends paths with an encoded "/" to AnswerUnrouted, which tries the routes on
 * the segment path and falls back to a 405 or "no handler found" answer. The rest builds
 * version-dependent errors, thrown as TRouteError for Guarded to answer, and turns index
 * expressions into pointers into the state.
 */
#include "TestClusterRoutes.h"

#include <QSet>

// The route table, the answers to requests no route takes, and the route
// errors the route files share.

namespace
{
// One flag per thread is enough because a request is served on a single thread; it keeps its value
// until ResetHandlerCalled, so a reset has to come before the next request on the same thread.
thread_local bool HandlerCalledCurrent = false;

// The order in which the answers list a path's methods.
constexpr const char* CMethodOrder[] = {"HEAD", "DELETE", "PUT", "GET", "POST"};

QString FromStd(const std::string& AText)
{
  return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

// Whether the request's path (not its query) holds an encoded "/".
bool HoldsEncodedSlash(const httplib::Request& AReq)
{
  // Without a query, find gives npos and substr keeps the whole target.
  const std::string LPath = AReq.target.substr(0, AReq.target.find('?'));
  return LPath.find("%2F") != std::string::npos || LPath.find("%2f") != std::string::npos;
}
} // namespace

// --- TTestRoutes ------------------------------------------------------------------

bool TTestRoutes::HandlerCalled()
{
  return HandlerCalledCurrent;
}

void TTestRoutes::ResetHandlerCalled()
{
  HandlerCalledCurrent = false;
}

// The returned handler captures this, so the table must outlive the server's use of its handlers.
httplib::Server::Handler TTestRoutes::Wrap(httplib::Server::Handler AHandler) const
{
  return [this, LHandler = std::move(AHandler)](const httplib::Request& AReq, httplib::Response& ARes)
  {
    HandlerCalledCurrent = true;
    // Matched on the decoded path, where an encoded "/" splits a name.
    if (HoldsEncodedSlash(AReq) && SegmentPath(AReq) != AReq.path)
    {
      // This does not loop: DispatchSegments calls the wrapped handler again with path set to the
      // segment path, so the comparison above is then equal and LHandler runs.
      AnswerUnrouted(AReq, ARes);
      return;
    }
    LHandler(AReq, ARes);
  };
}

void TTestRoutes::AnswerUnrouted(const httplib::Request& AReq, httplib::Response& ARes) const
{
  if (!DispatchSegments(AReq, ARes))
    TestClusterHttp::SendUnrouted(FCluster, *this, AReq, ARes);
}

// Pattern serves AllowedMethods and Dispatch serves DispatchSegments. With an index segment before
// "/_mapping", the path "/_foo/_mapping" matches Pattern but not Dispatch: its method counts as
// allowed, yet the handler is not called for it.
void TTestRoutes::Add(const char* AMethod, const std::string& APattern, const httplib::Server::Handler& AHandler)
{
  // An index segment takes any segment here: the servers' wildcard does.
  std::string LPattern = APattern;
  const std::string LIndex = TestClusterHttp::CIndexSegment;
  for (std::size_t LPos = LPattern.find(LIndex); LPos != std::string::npos; LPos = LPattern.find(LIndex, LPos))
  {
    LPattern.replace(LPos, LIndex.size(), "([^/]+)");
    // Steps over the 7 characters just inserted, so the search goes on behind them and also finds
    // a second index segment.
    LPos += 7;
  }
  FRoutes.push_back(TRoute{QString::fromLatin1(AMethod), std::regex(LPattern), std::regex(APattern), AHandler});
}

// The table stores the wrapped handler, not the bare one, so a call through DispatchSegments sets
// the called flag too.
httplib::Server::Handler TTestRoutes::Prepare(const char* AMethod, const std::string& APattern,
                                              httplib::Server::Handler AHandler)
{
  AHandler = Wrap(std::move(AHandler));
  Add(AMethod, APattern, AHandler);
  return AHandler;
}

void TTestRoutes::Get(const std::string& APattern, httplib::Server::Handler AHandler)
{
  FServer.Get(APattern, Prepare("GET", APattern, std::move(AHandler)));
}

void TTestRoutes::Put(const std::string& APattern, httplib::Server::Handler AHandler)
{
  FServer.Put(APattern, Prepare("PUT", APattern, std::move(AHandler)));
}

void TTestRoutes::Post(const std::string& APattern, httplib::Server::Handler AHandler)
{
  FServer.Post(APattern, Prepare("POST", APattern, std::move(AHandler)));
}

void TTestRoutes::Delete(const std::string& APattern, httplib::Server::Handler AHandler)
{
  FServer.Delete(APattern, Prepare("DELETE", APattern, std::move(AHandler)));
}

void TTestRoutes::Head(const std::string& APattern)
{
  // The empty handler makes DispatchSegments skip this entry; it counts for AllowedMethods only.
  Add("HEAD", APattern, httplib::Server::Handler());
}

// "/a%2Fb/_doc" has the raw segments "", "a/b" and "_doc" and becomes "/a", CSegmentSlash,
// "b/_doc". The empty first segment yields the leading "/", and patterns with "[^/]" now take the
// name as one segment.
std::string TTestRoutes::SegmentPath(const httplib::Request& AReq)
{
  QStringList LSegments = TestClusterHttp::RawSegments(AReq);
  for (QString& LSegment : LSegments)
    LSegment.replace(u'/', QChar(CSegmentSlash));
  return LSegments.join(u'/').toStdString();
}

bool TTestRoutes::DispatchSegments(const httplib::Request& AReq, httplib::Response& ARes) const
{
  const std::string LPath = SegmentPath(AReq);
  // An equal path would only repeat the match the server has already made.
  if (LPath == AReq.path)
    return false;
  const QString LMethod = AReq.method == "HEAD" ? QStringLiteral("GET") : QString::fromStdString(AReq.method);
  for (const TRoute& LRoute : FRoutes)
  {
    if (LRoute.Method != LMethod || !LRoute.Handler || !std::regex_match(LPath, LRoute.Dispatch))
      continue;
    // The match results point into the string they were made from, so the copy gets its new path
    // first and is then matched against that very member. The handler reads its groups from there,
    // and the copy lives until it returns.
    httplib::Request LRequest = AReq;
    LRequest.path = LPath;
    std::regex_match(LRequest.path, LRequest.matches, LRoute.Dispatch);
    LRoute.Handler(LRequest, ARes);
    return true;
  }
  return false;
}

QStringList TTestRoutes::AllowedMethods(const httplib::Request& AReq) const
{
  const std::string LPath = SegmentPath(AReq);
  QSet<QString> LFound;
  for (const TRoute& LRoute : FRoutes)
  {
    if (!LFound.contains(LRoute.Method) && std::regex_match(LPath, LRoute.Pattern))
      LFound.insert(LRoute.Method);
  }
  QStringList LResult;
  // Going through CMethodOrder makes the result independent of the registration order; a method
  // missing from that list would be dropped.
  for (const char* LMethod : CMethodOrder)
  {
    if (LFound.contains(QLatin1String(LMethod)))
      LResult.append(QLatin1String(LMethod));
  }
  return LResult;
}

// --- answers without a route -------------------------------------------------------

namespace TestClusterHttp
{
void SendNoHandler(const TTestCluster& ACluster, const httplib::Request& AReq, httplib::Response& ARes)
{
  const QString LUri = FromStd(AReq.target);
  const QString LMethod = FromStd(AReq.method);
  // Servers before 6.4 answer a plain text; later ones a JSON object that
  // holds the message as a string.
  if (!ACluster.State().VersionAtLeast(6, 4))
  {
    // Both values go into one arg call, which replaces the markers in a single pass. Chained calls
    // would take the "%2" of an encoded "%2F" in the uri for the second marker.
    SendText(ARes, QStringLiteral("No handler found for uri [%1] and method [%2]").arg(LUri, LMethod), 400);
    return;
  }
  TJsonValue LBody = TJsonValue::MakeObject();
  LBody.Add(QStringLiteral("error"),
            TJsonValue::MakeString(QStringLiteral("no handler found for uri [%1] and method [%2]").arg(LUri, LMethod)));
  SendJson(ARes, LBody, 400);
}

// The empty segment before the leading "/" counts: "/_security/user/x" has 4. On nullopt the
// response is already filled, so the caller must return without writing to it.
std::optional<QStringList> SegmentsOrNoHandler(const TTestCluster& ACluster, const httplib::Request& AReq,
                                               httplib::Response& ARes, qsizetype ACount)
{
  QStringList LSegments = RawSegments(AReq);
  if (LSegments.size() == ACount)
    return LSegments;
  SendNoHandler(ACluster, AReq, ARes);
  return std::nullopt;
}

void SendUnrouted(const TTestCluster& ACluster, const TTestRoutes& ARoutes, const httplib::Request& AReq,
                  httplib::Response& ARes)
{
  const int LMajor = ACluster.MajorVersion();
  const QStringList LAllowed = ARoutes.AllowedMethods(AReq);
  const QString LMethod = FromStd(AReq.method);
  // A method can be listed and still have no handler, as when an index segment starts with "_";
  // that request gets the "no handler found" answer below.
  if (LMajor >= 6 && !LAllowed.isEmpty() && !LAllowed.contains(LMethod))
  {
    ARes.set_header("Allow", LAllowed.join(u',').toStdString());
    // OPTIONS is not in CMethodOrder, so it is never among the allowed methods and gets here for
    // any path with routes.
    if (LMethod == u"OPTIONS")
    {
      ARes.status = 200;
      ARes.body.clear();
      return;
    }
    TJsonValue LBody = TJsonValue::MakeObject();
    LBody.Add(QStringLiteral("error"),
              TJsonValue::MakeString(QStringLiteral("Incorrect HTTP method for uri [%1] and method [%2], allowed: [%3]")
                                         .arg(FromStd(AReq.target), LMethod, LAllowed.join(QStringLiteral(", ")))));
    LBody.Add(QStringLiteral("status"), TJsonValue::MakeInt(405));
    SendJson(ARes, LBody, 405);
    return;
  }
  SendNoHandler(ACluster, AReq, ARes);
}

// --- route errors -------------------------------------------------------------------

void Fail(int AStatus, const QString& AType, const QString& AReason, const TJsonValue& AExtra)
{
  // Error keeps its null default, which makes Guarded build the body from the type, reason and
  // extra members.
  throw TRouteError{AStatus, AType, AReason, AExtra};
}

// For "logs", major 6 gives the reason "no such index" and major 7 "no such index [logs]"; both
// carry "_na_" as index_uuid, since there is no index to take one from.
TRouteError IndexNotFoundError(int AMajorVersion, const QString& AName)
{
  if (AMajorVersion <= 1)
    return TRouteError{404, QStringLiteral("index_missing_exception"), QStringLiteral("[%1] missing").arg(AName),
                       TJsonValue()};
  TJsonValue LExtra = TJsonValue::MakeObject();
  LExtra.Add(QStringLiteral("resource.type"), TJsonValue::MakeString(QStringLiteral("index_or_alias")));
  LExtra.Add(QStringLiteral("resource.id"), TJsonValue::MakeString(AName));
  if (AMajorVersion >= 5)
    LExtra.Add(QStringLiteral("index_uuid"), TJsonValue::MakeString(QStringLiteral("_na_")));
  LExtra.Add(QStringLiteral("index"), TJsonValue::MakeString(AName));
  const QString LReason =
      AMajorVersion >= 7 ? QStringLiteral("no such index [%1]").arg(AName) : QStringLiteral("no such index");
  return TRouteError{404, QStringLiteral("index_not_found_exception"), LReason, std::move(LExtra)};
}

void IndexNotFound(int AMajorVersion, const QString& AName)
{
  throw IndexNotFoundError(AMajorVersion, AName);
}

TRouteError IndexClosedError(int AMajorVersion, const TTestIndex& AIndex)
{
  const int LStatus = AMajorVersion <= 5 ? 403 : 400;
  if (AMajorVersion <= 1)
    return TRouteError{LStatus, QStringLiteral("index_closed_exception"), QStringLiteral("[%1] closed").arg(AIndex.Name),
                       TJsonValue()};
  TJsonValue LExtra = TJsonValue::MakeObject();
  if (AMajorVersion >= 5)
    LExtra.Add(QStringLiteral("index_uuid"), TJsonValue::MakeString(AIndex.UUID));
  LExtra.Add(QStringLiteral("index"), TJsonValue::MakeString(AIndex.Name));
  return TRouteError{LStatus, QStringLiteral("index_closed_exception"), QStringLiteral("closed"), std::move(LExtra)};
}

void IndexClosed(int AMajorVersion, const TTestIndex& AIndex)
{
  throw IndexClosedError(AMajorVersion, AIndex);
}

// The pointers lead into AState.Indices, so use them only under the state's lock and while that
// list is unchanged. With indices a1 and b and an alias a2 of b, "b,a*" gives b, then a1; the
// second b, found through a2, is dropped. An empty expression gives an empty result, and an
// unknown plain name throws even after others were found.
std::vector<TTestIndex*> ResolveIndices(TTestClusterState& AState, const QString& ANames)
{
  std::vector<TTestIndex*> LResult;
  QSet<const TTestIndex*> LTaken;
  auto LAdd = [&](TTestIndex* AIndex)
  {
    if (AIndex && !LTaken.contains(AIndex))
    {
      LTaken.insert(AIndex);
      LResult.push_back(AIndex);
    }
  };
  for (const QString& LName : ANames.split(u',', Qt::SkipEmptyParts))
  {
    if (LName == u"_all" || LName == u"*")
    {
      for (TTestIndex& LIndex : AState.Indices)
        LAdd(&LIndex);
      continue;
    }
    const bool LPattern = LName.contains(u'*');
    if (!LPattern)
    {
      if (TTestIndex* LIndex = AState.FindIndex(LName))
      {
        // An index hides an alias of the same name; a pattern goes on to the aliases as well.
        LAdd(LIndex);
        continue;
      }
    }
    else
    {
      for (TTestIndex& LIndex : AState.Indices)
      {
        if (MatchesWildcard(LName, LIndex.Name))
          LAdd(&LIndex);
      }
    }
    bool LFound = false;
    for (const TTestAlias& LAlias : AState.Aliases)
    {
      if (LPattern ? MatchesWildcard(LName, LAlias.Alias) : LAlias.Alias == LName)
      {
        // FindIndex may give null for an alias whose index is gone; LAdd ignores it, and the name
        // still counts as found.
        LAdd(AState.FindIndex(LAlias.Index));
        LFound = true;
      }
    }
    if (!LFound && !LPattern)
      IndexNotFound(AState.MajorVersion, LName);
  }
  return LResult;
}
} // namespace TestClusterHttp
