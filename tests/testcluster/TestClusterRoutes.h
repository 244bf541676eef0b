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

void RegisterCatRoutes(TTestCluster& ACluster, httplib::Server& AServer);
void RegisterIndexRoutes(TTestCluster& ACluster, httplib::Server& AServer);
void RegisterHealthRoutes(TTestCluster& ACluster, httplib::Server& AServer);
void RegisterNodeRoutes(TTestCluster& ACluster, httplib::Server& AServer);
void RegisterSecurityRoutes(TTestCluster& ACluster, httplib::Server& AServer);
void RegisterTemplateRoutes(TTestCluster& ACluster, httplib::Server& AServer);

namespace TestClusterHttp
{
// Answers a JSON document ("application/json; charset=UTF-8").
void SendJson(httplib::Response& ARes, const TJsonValue& AValue, int AStatus = 200);
// Answers a text (the _cat tables: "text/plain; charset=UTF-8").
void SendText(httplib::Response& ARes, const QString& AText, int AStatus = 200);
// Answers a JSON document, indented as the servers print it when the request
// asks for "?pretty" (any value but "false"), compact otherwise.
void SendJsonOrPretty(const httplib::Request& AReq, httplib::Response& ARes, const TJsonValue& AValue,
                      int AStatus = 200);
// Answers an error status with the cluster's JSON error body.
void SendError(const TTestCluster& ACluster, httplib::Response& ARes, int AStatus, const QString& AType,
               const QString& AReason);
// The regular expression group AIndex of the matched route (decoded path), as text.
QString PathMatch(const httplib::Request& AReq, int AIndex);
// The raw path (the request target before "?") split at "/" into its
// segments, each percent-decoded on its own, so that an encoded "/" stays
// inside its segment as it does on the server.
QStringList RawSegments(const httplib::Request& AReq);
// A query parameter's value; ADefault when absent.
QString QueryParam(const httplib::Request& AReq, const char* AName, const QString& ADefault = QString());
bool HasQueryParam(const httplib::Request& AReq, const char* AName);
// Whether AText matches APattern, where "*" stands for any run of characters
// (nothing else is special).
bool MatchesWildcard(QStringView APattern, QStringView AText);
// The request body as JSON; raises EJsonParseError when it is not JSON.
TJsonValue RequestJson(const httplib::Request& AReq);
} // namespace TestClusterHttp
