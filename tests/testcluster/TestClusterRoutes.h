#pragma once

// The routes of the test cluster and the helpers they share. Each route file
// registers its handlers with one function that the core calls when the
// server is set up (before it starts listening). Handlers run on the server's
// threads: hold TTestClusterState::Lock() while touching the state.
//
// Handlers may raise: EJsonParseError answers 400 "parse_exception", any
// other exception 500, both with the version's JSON error body.
// Authentication, request recording and fault injection happen before a
// handler is called; HEAD requests are served by the GET handlers.

#include "TestCluster.h"

#include <httplib.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <regex>
#include <string>
#include <vector>

// The route table: registers each handler with the HTTP server and keeps
// its method and path pattern, so that a request that no handler takes is
// answered as the servers answer it: 405 with the methods the path allows,
// or 400 "no handler found" (TestClusterHttp::SendUnrouted).
//
// The HTTP server matches routes on the decoded path; the servers split the
// path at "/" before they decode its segments, so a segment with an encoded
// "/" is one name there. Such a request is routed by its segments instead.
class TTestRoutes
{
public:
  TTestRoutes(const TTestCluster& ACluster, httplib::Server& AServer) : FCluster(ACluster), FServer(AServer) {}

  void Get(const std::string& APattern, httplib::Server::Handler AHandler);
  void Put(const std::string& APattern, httplib::Server::Handler AHandler);
  void Post(const std::string& APattern, httplib::Server::Handler AHandler);
  void Delete(const std::string& APattern, httplib::Server::Handler AHandler);
  // Declares that the server answers HEAD on the path (the GET handler serves it).
  void Head(const std::string& APattern);

  // The methods of the routes whose pattern takes the request's path, in
  // the order the servers list them; a pattern segment that stands for an
  // index takes any segment here, as the servers' path wildcards do.
  QStringList AllowedMethods(const httplib::Request& AReq) const;

  // Answers a request that no handler took: by the route its segments
  // match (see above), else with TestClusterHttp::SendUnrouted.
  void AnswerUnrouted(const httplib::Request& AReq, httplib::Response& ARes) const;

  // The path of a request as the routes see it: its segments decoded one by
  // one, an encoded "/" inside a segment standing as CSegmentSlash.
  static std::string SegmentPath(const httplib::Request& AReq);
  static constexpr char CSegmentSlash = '\x1f';

  // Whether a handler of this table was called for the request the current
  // thread serves (reset by the server before each request).
  static bool HandlerCalled();
  static void ResetHandlerCalled();

private:
  struct TRoute
  {
    QString Method;
    std::regex Pattern;  // a segment naming an index takes any segment
    std::regex Dispatch; // as registered
    httplib::Server::Handler Handler;
  };
  void Add(const char* AMethod, const std::string& APattern, const httplib::Server::Handler& AHandler);
  httplib::Server::Handler Wrap(httplib::Server::Handler AHandler) const;
  // The handler as the server is to call it, with its route kept.
  httplib::Server::Handler Prepare(const char* AMethod, const std::string& APattern, httplib::Server::Handler AHandler);
  // Serves the request by the route of its method that its segment path
  // matches; false when there is none.
  bool DispatchSegments(const httplib::Request& AReq, httplib::Response& ARes) const;

  const TTestCluster& FCluster;
  httplib::Server& FServer;
  std::vector<TRoute> FRoutes;
};

void RegisterCatRoutes(TTestCluster& ACluster, TTestRoutes& AServer);
void RegisterIndexRoutes(TTestCluster& ACluster, TTestRoutes& AServer);
void RegisterHealthRoutes(TTestCluster& ACluster, TTestRoutes& AServer);
void RegisterNodeRoutes(TTestCluster& ACluster, TTestRoutes& AServer);
void RegisterSecurityRoutes(TTestCluster& ACluster, TTestRoutes& AServer);
void RegisterTemplateRoutes(TTestCluster& ACluster, TTestRoutes& AServer);

namespace TestClusterHttp
{
// A path segment that names an index, an alias or a list of them; names
// never start with "_", which keeps these routes off the server's own.
inline constexpr const char* CIndexSegment = "([^/_][^/]*)";

// Answers a JSON document ("application/json; charset=UTF-8").
void SendJson(httplib::Response& ARes, const TJsonValue& AValue, int AStatus = 200);
// Adds a Warning header as the servers send a deprecation:
// 299 Elasticsearch-<version>-<build hash> "<text>" (the hash cut to 7
// characters before 7). A response may carry several, in the order added.
void AddWarning(const TTestClusterState& AState, httplib::Response& ARes, const QString& AText);
// The warning 6.7 and later 6.x releases give about mapping types for a
// request that does not say "include_type_name": ARequestKind names it
// ("create index", "get mapping"); AAnswer for requests whose answer holds
// mappings, else for those whose body does.
void TypesRemovalWarning(const TTestClusterState& AState, const httplib::Request& AReq, httplib::Response& ARes,
                         const char* ARequestKind, bool AAnswer);
// Answers a text (the _cat tables: "text/plain; charset=UTF-8").
void SendText(httplib::Response& ARes, const QString& AText, int AStatus = 200);
// Answers a JSON document, indented as the servers print it when the request
// asks for "?pretty" (any value but "false"), compact otherwise.
void SendJsonOrPretty(const httplib::Request& AReq, httplib::Response& ARes, const TJsonValue& AValue,
                      int AStatus = 200);
// Answers an error status with the cluster's JSON error body; AExtra's
// members follow the reason (see TTestCluster::ErrorBody).
void SendError(const TTestCluster& ACluster, httplib::Response& ARes, int AStatus, const QString& AType,
               const QString& AReason, const TJsonValue& AExtra = TJsonValue());
// Answers a request that no route takes as the cluster's version does: 405
// with an "Allow" header when the path has routes for other methods (from
// major 6 on), else 400 "no handler found for uri [...] and method [...]" (a
// plain text before 6.4, a JSON object with that string as "error" from 6.4
// on). The uri is the request target as sent, query included. OPTIONS on a
// path with routes answers 200 with "Allow".
void SendUnrouted(const TTestCluster& ACluster, const TTestRoutes& ARoutes, const httplib::Request& AReq,
                  httplib::Response& ARes);
// The 400 "no handler found" answer alone, for a route that finds the path
// is not one of the server's after all.
void SendNoHandler(const TTestCluster& ACluster, const httplib::Request& AReq, httplib::Response& ARes);
// The raw segments of the request (RawSegments) when there are exactly
// ACount of them; otherwise the "no handler found" answer is sent and there
// are none. For a route whose pattern also matches paths with more segments.
std::optional<QStringList> SegmentsOrNoHandler(const TTestCluster& ACluster, const httplib::Request& AReq,
                                               httplib::Response& ARes, qsizetype ACount);
// The regular expression group AIndex of the matched route (decoded path),
// as text (an encoded "/" inside a segment decoded too).
QString PathMatch(const httplib::Request& AReq, int AIndex);
// The raw path (the request target before "?") split at "/" into its
// segments, each percent-decoded on its own, so that an encoded "/" stays
// inside its segment as it does on the server.
QStringList RawSegments(const httplib::Request& AReq);
// A query parameter's value; ADefault when absent.
QString QueryParam(const httplib::Request& AReq, const char* AName, const QString& ADefault = QString());
bool HasQueryParam(const httplib::Request& AReq, const char* AName);
// A Boolean query parameter as the servers read it: absent gives ADefault,
// an empty value or anything but "false" (and "0", "off", "no") true.
bool QueryFlag(const httplib::Request& AReq, const char* AName, bool ADefault = false);
// Whether AText matches APattern, where "*" stands for any run of characters
// (nothing else is special).
bool MatchesWildcard(QStringView APattern, QStringView AText);
// The request body as JSON; raises EJsonParseError when it is not JSON.
TJsonValue RequestJson(const httplib::Request& AReq);

// A failure that a route answers with an error status and the version's
// error body (see Guarded).
struct TRouteError
{
  int Status;
  QString Type;
  QString Reason;
  TJsonValue Extra; // further members of the error object, or null
  // An "error" object sent as it is, for errors of another build (set: the
  // members above but Status are not used).
  TJsonValue Error = TJsonValue();
};

[[noreturn]] void Fail(int AStatus, const QString& AType, const QString& AReason,
                       const TJsonValue& AExtra = TJsonValue());
// The error of a missing index as that major version reports it: 1.x
// "IndexMissingException[[name] missing]"; from 2.x on
// "index_not_found_exception" with "resource.type", "resource.id",
// "index_uuid" (from 5.x on) and "index", the reason "no such index" up to
// 6.x and "no such index [name]" from 7.x on.
TRouteError IndexNotFoundError(int AMajorVersion, const QString& AName);
[[noreturn]] void IndexNotFound(int AMajorVersion, const QString& AName);
// The refusal of a closed index's documents, searches and deletions: 403
// up to 5.x, 400 from 6 on; "IndexClosedException[[name] closed]" on 1.x,
// later "index_closed_exception" "closed" with "index_uuid" (from 5.x on)
// and "index".
TRouteError IndexClosedError(int AMajorVersion, const TTestIndex& AIndex);
[[noreturn]] void IndexClosed(int AMajorVersion, const TTestIndex& AIndex);

// Runs a route body under the state's lock and answers a TRouteError with
// the version's error body.
template <class F> void Guarded(TTestCluster* ACluster, httplib::Response& ARes, F&& ABody)
{
  try
  {
    auto LGuard = ACluster->State().Lock();
    ABody(ACluster->State());
  }
  catch (const TRouteError& AError)
  {
    if (AError.Error.IsNull())
      SendError(*ACluster, ARes, AError.Status, AError.Type, AError.Reason, AError.Extra);
    else
    {
      TJsonValue LBody = TJsonValue::MakeObject();
      LBody.Add(QStringLiteral("error"), AError.Error);
      LBody.Add(QStringLiteral("status"), TJsonValue::MakeInt(AError.Status));
      SendJson(ARes, LBody, AError.Status);
    }
  }
}

// The indices an expression of a path stands for, each once, in the order
// named: an index, an alias (all its indices), "_all" or "*" (every index),
// a pattern with "*" (the indices and aliases it matches; none is no
// error), or a comma-separated list of those. A name that is neither index
// nor alias raises IndexNotFound.
std::vector<TTestIndex*> ResolveIndices(TTestClusterState& AState, const QString& ANames);
} // namespace TestClusterHttp
