#pragma once

// Window tests against real Elasticsearch nodes: the node of this run (the
// major version ctest names in CORVANTIS_REAL_MAJOR, from the nodes file that
// tests/real/RealNodes.h reads), a recording proxy in front of it so that a
// test sees every request that reached the server and its answer, and a
// plain HTTP client of the test's own that seeds and inspects the node
// without going through the program.
//
// Real nodes are shared with other tests running at the same time: each test
// executable creates indices, aliases, templates and users only under a
// prefix of its own, removes what carries that prefix before it starts and
// after it ends, and asserts only about its own names.

#include "RealNodes.h"
#include "RecordingProxy.h"
#include "UiTestHelper.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// One answer of the node to the test's own client.
struct TRealAnswer
{
  int Status = 0; // 0: no answer (connection failed)
  QByteArray Body;
  QString Error; // why there was no answer
  bool Ok() const { return Status >= 200 && Status < 300; }
  QJsonDocument Json() const { return QJsonDocument::fromJson(Body); }
  // "<status> <body>" for failure messages.
  QString Describe() const;
};

// The test's own HTTP client for a node (its credentials; over HTTPS it
// trusts the node's CA file and verifies the node's certificate).
class TRealHttp
{
public:
  explicit TRealHttp(const TRealNode& ANode);
  // A request with a JSON body (none when ABody is empty); ATarget is the
  // path and query below the base URL, without the leading "/".
  TRealAnswer Send(const QString& AMethod, const QString& ATarget, const QByteArray& ABody = QByteArray(),
                   const QString& AContentType = QStringLiteral("application/json"));
  TRealAnswer Get(const QString& ATarget) { return Send(QStringLiteral("GET"), ATarget); }

private:
  TRealNode FNode;
};

// A request the program sent through the proxy, and the node's answer.
struct TProxiedRequest
{
  QString Method;
  QString Target; // path and query as sent, still percent-encoded
  QString Path;   // the target without its query
  QByteArray Body;
  QString ContentType;
  int Status = 0; // the node's answer; 0 when the node could not be reached
  QByteArray Answer;
  // "METHOD target"
  QString Line() const { return Method + QLatin1Char(' ') + Target; }
};

// The project's recording proxy in front of one node (tests/real/
// RecordingProxy.h), watched by a window test: the requests that reached
// the node since the last Clear can be looked at any time, and every
// exchange of a test goes on to the recording of its scenario
// (CORVANTIS_RECORD; see EndScenario).
class TWatchedProxy
{
public:
  explicit TWatchedProxy(const TRealNode& ANode);
  ~TWatchedProxy();
  TWatchedProxy(const TWatchedProxy&) = delete;
  TWatchedProxy& operator=(const TWatchedProxy&) = delete;

  QString BaseURL() const; // "http://127.0.0.1:PORT"
  std::vector<TProxiedRequest> Requests();
  // Forgets the requests for Requests and Sent; the scenario keeps them.
  void Clear();
  // "METHOD target" of the requests whose path contains APart (every
  // request when APart is empty), with AMethod only those of that method.
  QStringList Sent(const QString& APart = QString(), const QString& AMethod = QString());
  // The last request whose path contains APart; nothing when none did.
  std::optional<TProxiedRequest> Last(const QString& APart);
  // Ends the scenario: with AKeep and CORVANTIS_RECORD set, its exchanges
  // are written as <folder>/es<major>/<AName>.json; then they are forgotten.
  void EndScenario(const QString& AName, bool AKeep);

private:
  void Collect();

  std::unique_ptr<TRecordingProxy> FProxy;
  std::vector<TRecordedExchange> FScenario;
  std::size_t FWatchedFrom = 0;
};

namespace RealUi
{
// The node of this run, for tests against one major version: the node of
// CORVANTIS_REAL_MAJOR (with security when ASecured, over HTTPS when ATls).
// Nothing when it is missing; AWhy then says why.
std::optional<TRealNode> NodeOfThisRun(bool ASecured, QString& AWhy, bool ATls = false);

// The major versions' spelling of requests the tests seed with.
// "<index>/_doc/<id>" from 7 on, "<index>/doc/<id>" before.
QString DocumentPath(int AMajor, const QString& AIndex, const QString& AId);
// The mapping type of the seeded indices: none from 7 on, "doc" before.
QString MappingType(int AMajor);
// The body that creates an index with one shard, no replica (a single node
// is green then) and, when AProperties is not empty, these properties (a
// JSON object text using "text" and "keyword"; before 5 they become the
// "string" types of those versions).
QByteArray IndexBody(int AMajor, const QString& AProperties = QString());

// Seeding: index AName with the body of IndexBody (then waiting through
// AWait until it is green), documents with these ids and JSON sources
// (visible to searches once it returns), an alias over these indices. Each
// warns and answers false when the node refused.
bool CreateIndex(TRealHttp& AHttp, TRealHttp& AWait, int AMajor, const QString& AName,
                 const QString& AProperties = QString());
bool AddDocuments(TRealHttp& AHttp, int AMajor, const QString& AIndex, const QList<QPair<QString, QString>>& AIdsAndSources);
bool AddAlias(TRealHttp& AHttp, const QString& AAlias, const QStringList& AIndices);

// Removes what carries APrefix from the node: its indices (with their
// aliases), its legacy index templates and, when the node has security, its
// users. Failures are warnings: a cleanup never fails a test.
void RemoveOwn(TRealHttp& AHttp, const TRealNode& ANode, const QString& APrefix);
// The names of the node's indices that start with APrefix, sorted.
QStringList OwnIndices(TRealHttp& AHttp, const QString& APrefix);
// The ids of the documents of an index (up to 1000), sorted; the index is
// refreshed first so that the answer shows every change made before.
QStringList DocumentIds(TRealHttp& AHttp, const QString& AIndex);
// The index page's detail grid as "caption=value" lines.
QStringList DetailRows(TfmMain* AWindow);
} // namespace RealUi

// The base of the window tests against one real node: per-user settings in
// a sandbox (TWindowTestCase), the node of this run with a recording proxy
// in front of it, and the node cleared of the test's own prefix at the start
// and the end. A missing node skips the test case, or fails it under CI.
// Test cases that need more call these from their own slots of the same name.
//
// With ATls the node of this run is the one over HTTPS: the program and the
// test's client go to it straight (the proxy speaks plain HTTP only), so
// Proxy must not be used and Seed is Http; nothing is recorded.
//
// Each test is a scenario of its own, recorded when CORVANTIS_RECORD is set
// ("Window<test>[_<data row>]"): it makes its own data through the proxy
// (Seed, CreateIndex ...), so that it replays against an empty test
// cluster; cleaning up and looking at the node go straight to it (Http). A
// test that changes the node behind the program's back in ways that cannot
// be replayed calls KeepNoRecording.
class TRealWindowCase : public TWindowTestCase
{
  Q_OBJECT

public:
  // APrefix: the prefix of every name this test case creates on the node.
  explicit TRealWindowCase(const QString& APrefix, bool ASecured = false, bool ATls = false)
      : FPrefix(APrefix), FSecured(ASecured), FTls(ATls)
  {
  }

protected Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

protected:
  const TRealNode& Node() const { return *FNode; }
  int Major() const { return FNode->Major; }
  // Straight to the node, not recorded.
  TRealHttp& Http() { return *FHttp; }
  // Through the proxy, recorded with the scenario.
  TRealHttp& Seed() { return *FSeed; }
  void KeepNoRecording() { FKeepRecording = false; }
  TWatchedProxy& Proxy() { return *FProxy; }
  const QString& Prefix() const { return FPrefix; }
  // APrefix + AName.
  QString Own(const QString& AName) const { return FPrefix + AName; }

  // The main window, connected through the proxy with the node's credentials.
  std::unique_ptr<TfmMain> StartConnected(TTestDialogs& ADialogs);

  // Seeding on the node of this run (see RealUi::CreateIndex ...).
  bool CreateIndex(const QString& AName, const QString& AProperties = QString());
  bool AddDocuments(const QString& AIndex, const QList<QPair<QString, QString>>& AIdsAndSources);
  bool AddAlias(const QString& AAlias, const QStringList& AIndices);

private:
  QString FPrefix;
  bool FSecured;
  bool FTls;
  std::optional<TRealNode> FNode;
  std::unique_ptr<TRealHttp> FHttp;
  std::unique_ptr<TWatchedProxy> FProxy;
  std::unique_ptr<TRealHttp> FSeed;
  bool FKeepRecording = true;
};
