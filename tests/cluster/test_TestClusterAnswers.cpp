// The test cluster answers as real servers of its version do: the product
// header, the _cat tables with their parameters and layouts, the error
// answers, the version's paths, its demonstration data and a large state.
// Recorded answers of real servers are compared where they exist.

#include "cluster/ElasticIndex.h"
#include "cluster/Shard.h"

#include "TestCluster.h"
#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QSet>

#include <string>

namespace
{
struct TAnswer
{
  int Status = 0;
  std::string Body;
  httplib::Headers Headers;

  QString Text() const { return QString::fromStdString(Body); }
  QString Header(const char* AName) const
  {
    const auto LFound = Headers.find(AName);
    return LFound == Headers.end() ? QString() : QString::fromStdString(LFound->second);
  }
  bool HasHeader(const char* AName) const { return Headers.find(AName) != Headers.end(); }
  TJsonValue Json() const { return TJsonValue::Parse(QByteArray::fromStdString(Body)); }
};

// A request sent as it stands (method, target with query, headers, body).
TAnswer Send(const TTestCluster& ACluster, const std::string& AMethod, const std::string& ATarget,
             const std::string& ABody = std::string(), httplib::Headers AHeaders = httplib::Headers())
{
  httplib::Client LClient("127.0.0.1", ACluster.Port());
  httplib::Request LRequest;
  LRequest.method = AMethod;
  LRequest.path = ATarget;
  LRequest.headers = std::move(AHeaders);
  LRequest.body = ABody;
  if (!ABody.empty())
    LRequest.headers.emplace("Content-Type", "application/json");
  const httplib::Result LResult = LClient.send(LRequest);
  if (!LResult)
    throw std::runtime_error("no answer to " + AMethod + " " + ATarget);
  return TAnswer{LResult->status, LResult->body, LResult->headers};
}

TAnswer Get(const TTestCluster& ACluster, const std::string& ATarget)
{
  return Send(ACluster, "GET", ATarget);
}

// A cluster of that major version answering as release ANumber (empty: the
// version's default release), not yet started.
std::unique_ptr<TTestCluster> Cluster(int AMajor, const char* ANumber = "")
{
  auto LCluster = std::make_unique<TTestCluster>(AMajor);
  LCluster->State().VersionNumber = QString::fromLatin1(ANumber);
  return LCluster;
}

QStringList Lines(const TAnswer& AAnswer)
{
  return AAnswer.Text().split(u'\n', Qt::SkipEmptyParts);
}

// --- recorded answers --------------------------------------------------------------

class TestClusterRecorded : public testing::Test
{
protected:
  void SetUp() override { SKIP_WITHOUT_SHARED_FIXTURES(); }
};

TEST_F(TestClusterRecorded, MissingIndexBodies)
{
  struct TCase
  {
    const char* Fixture;
    int Major;
    const char* Target;
    bool Exact; // the bytes, or (for an indented recording) the document
  };
  const TCase LCases[] = {{"es1/error-index-not-found-1.2.2.json", 1, "/test/_search", true},
                          {"es2/error-index-not-found-2.0-pretty.json", 2, "/some_not_existent_index/_search", false},
                          {"es6/error-index-not-found-6.8.0.json", 6, "/test/_search", true},
                          {"es7/error-index-not-found-7.3.json", 7, "/.kibana/_search", true}};
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(LCase.Fixture);
    auto LCluster = Cluster(LCase.Major);
    LCluster->Start();
    const TAnswer LAnswer = Get(*LCluster, LCase.Target);
    const QString LRecorded = ReadSharedFixture(LCase.Fixture);
    EXPECT_EQ(LAnswer.Status, 404);
    if (LCase.Exact)
      EXPECT_EQ(LAnswer.Text(), LRecorded);
    else
      EXPECT_EQ(LAnswer.Json(), TJsonValue::Parse(LRecorded));
  }
}

TEST_F(TestClusterRecorded, NoHandlerAnswers)
{
  struct TCase
  {
    const char* Fixture;
    int Major;
    const char* Number;
    const char* Method;
    const char* Target;
  };
  const TCase LCases[] = {
      {"es5/error-no-handler-put-5.3.txt", 5, "5.3.0", "PUT", "/"},
      {"es6/error-no-handler-6.2.4.txt", 6, "6.2.4", "GET", "/_nodes/safdasd/asdasd/sadasd"},
      {"es6/error-no-handler-post-6.2.4.txt", 6, "6.2.4", "POST", "/_xpack/migration/upgrade/.watches"}};
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(LCase.Fixture);
    auto LCluster = Cluster(LCase.Major, LCase.Number);
    LCluster->Start();
    const TAnswer LAnswer = Send(*LCluster, LCase.Method, LCase.Target);
    EXPECT_EQ(LAnswer.Status, 400);
    EXPECT_EQ(LAnswer.Header("Content-Type"), u"text/plain; charset=UTF-8");
    EXPECT_EQ(LAnswer.Text(), ReadSharedFixture(LCase.Fixture));
  }
}

TEST_F(TestClusterRecorded, MethodNotAllowed)
{
  auto LCluster = Cluster(6, "6.2.4");
  LCluster->Start();
  const TAnswer LAnswer = Send(*LCluster, "POST", "/_blah");
  EXPECT_EQ(LAnswer.Status, 405);
  EXPECT_EQ(LAnswer.Text(), ReadSharedFixture("es6/error-method-not-allowed-6.2.4.json"));
  const QStringList LAllowed = LAnswer.Header("Allow").split(u',');
  EXPECT_EQ(QSet<QString>(LAllowed.begin(), LAllowed.end()),
            (QSet<QString>{u"HEAD"_qs, u"DELETE"_qs, u"PUT"_qs, u"GET"_qs}));
}

// The keys of each object of a "format=json" table, in order.
QStringList Keys(const TJsonValue& ARow)
{
  QStringList LKeys;
  for (const TJsonValue::TMember& LMember : ARow.Members())
    LKeys << LMember.first;
  return LKeys;
}

TEST_F(TestClusterRecorded, ShardTablesAsJson)
{
  // 7.15: a started primary and its unassigned replica on a one-node cluster.
  {
    auto LCluster = Cluster(7);
    LCluster->State().AddIndex(QStringLiteral("otherindex"), 1, 1);
    LCluster->Start();
    const TJsonValue LRecorded = TJsonValue::Parse(ReadSharedFixture("es7/cat-shards-format-json-7.15.0.json"));
    const TJsonValue LRows = Get(*LCluster, "/_cat/shards?format=json").Json();
    ASSERT_EQ(LRows.Count(), 2);
    EXPECT_EQ(Keys(LRows.At(0)), Keys(LRecorded.At(0)));
    EXPECT_EQ(LRows.At(1),
              LRecorded.At(2)); // {"index":"otherindex","shard":"0","prirep":"r","state":"UNASSIGNED", nulls}
    for (const char16_t* LKey :
         {u"index", u"shard", u"prirep", u"state", u"docs", u"store"}) // an empty index's primary
      EXPECT_EQ(*LRows.At(0).Find(LKey), *LRecorded.At(1).Find(LKey)) << QString::fromUtf16(LKey).toStdString();
    EXPECT_EQ(LRows.At(0).Find(u"shard")->Kind(), TJsonValue::TKind::String);
  }
  // 8.11 and later: "dataset" after "store".
  {
    auto LCluster = Cluster(8);
    LCluster->State().AddIndex(QStringLiteral("my-index-000001"), 1, 0);
    LCluster->Start();
    const TJsonValue LRecorded = TJsonValue::Parse(ReadSharedFixture("es8/cat-shards-format-json-dataset-docs.json"));
    const TJsonValue LRows = Get(*LCluster, "/_cat/shards?format=json").Json();
    ASSERT_EQ(LRows.Count(), 1);
    EXPECT_EQ(Keys(LRows.At(0)), Keys(LRecorded.At(0)));
  }
}

// --- headers and error answers ------------------------------------------------------

TEST(TestClusterAnswers, ProductHeaderFrom714)
{
  struct TCase
  {
    int Major;
    const char* Number;
    bool Header;
  };
  for (const TCase& LCase : {TCase{6, "6.8.23", false}, TCase{7, "7.13.4", false}, TCase{7, "7.14.0", true},
                             TCase{7, "", true}, TCase{8, "", true}})
  {
    SCOPED_TRACE(testing::Message() << LCase.Major << " " << LCase.Number);
    auto LCluster = Cluster(LCase.Major, LCase.Number);
    LCluster->Start();
    for (const char* LTarget : {"/", "/missing/_search", "/_cat/indices", "/a/b/c/d/e"})
    {
      const TAnswer LAnswer = Get(*LCluster, LTarget);
      EXPECT_EQ(LAnswer.HasHeader("X-Elastic-Product"), LCase.Header) << LTarget;
      if (LCase.Header)
      {
        EXPECT_EQ(LAnswer.Header("X-Elastic-Product"), u"Elasticsearch");
      }
    }
    LCluster->EnableSecurity(QStringLiteral("elastic"), QStringLiteral("changeme"));
    EXPECT_EQ(Get(*LCluster, "/").Status, 401);
    EXPECT_EQ(Get(*LCluster, "/").HasHeader("X-Elastic-Product"), LCase.Header);
  }
}

TEST(TestClusterAnswers, RequestsNoRouteTakes)
{
  struct TCase
  {
    int Major;
    const char* Number;
    const char* Method;
    const char* Target;
    int Status;
    const char* Body;
    const char* Allow;
  };
  const TCase LCases[] = {
      {1, "", "GET", "/a/b/c/d", 400, "No handler found for uri [/a/b/c/d] and method [GET]", ""},
      {2, "", "DELETE", "/_cat/indices?v", 400, "No handler found for uri [/_cat/indices?v] and method [DELETE]", ""},
      {5, "", "DELETE", "/_cat/indices", 400, "No handler found for uri [/_cat/indices] and method [DELETE]", ""},
      {6, "6.3.2", "GET", "/a/b/c/d", 400, "No handler found for uri [/a/b/c/d] and method [GET]", ""},
      {6, "", "GET", "/a/b/c/d?pretty", 400,
       R"({"error":"no handler found for uri [/a/b/c/d?pretty] and method [GET]"})", ""},
      {7, "", "DELETE", "/_cat/indices", 405,
       R"({"error":"Incorrect HTTP method for uri [/_cat/indices] and method [DELETE], allowed: [GET]","status":405})",
       "GET"},
      {8, "", "PATCH", "/logs/_mapping", 405,
       R"({"error":"Incorrect HTTP method for uri [/logs/_mapping] and method [PATCH], allowed: [PUT, GET, POST]","status":405})",
       "PUT,GET,POST"},
      {8, "", "OPTIONS", "/_cat/shards", 200, "", "GET"},
      // A path a route takes in form only: the users' path with a segment too many.
      {8, "", "GET", "/_security/user/a/b", 400,
       R"({"error":"no handler found for uri [/_security/user/a/b] and method [GET]"})", ""},
  };
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(testing::Message() << LCase.Major << " " << LCase.Method << " " << LCase.Target);
    auto LCluster = Cluster(LCase.Major, LCase.Number);
    LCluster->Start();
    const TAnswer LAnswer = Send(*LCluster, LCase.Method, LCase.Target);
    EXPECT_EQ(LAnswer.Status, LCase.Status);
    EXPECT_EQ(LAnswer.Text(), QString::fromUtf8(LCase.Body));
    EXPECT_EQ(LAnswer.Header("Allow"), QString::fromLatin1(LCase.Allow));
  }
}

TEST(TestClusterAnswers, MissingIndexOfEachVersion)
{
  // The name holds an encoded "/": the servers split the path before they
  // decode its segments, so the segment is one (missing) name.
  for (const int LMajor : {1, 2, 5, 6, 7, 8})
  {
    SCOPED_TRACE(LMajor);
    auto LCluster = Cluster(LMajor);
    LCluster->Start();
    const TAnswer LAnswer = Get(*LCluster, "/no%2Fthing/_mapping");
    EXPECT_EQ(LAnswer.Status, 404);
    const TJsonValue LBody = LAnswer.Json();
    if (LMajor == 1)
    {
      EXPECT_EQ(LAnswer.Text(), u"{\"error\":\"IndexMissingException[[no/thing] missing]\",\"status\":404}");
      continue;
    }
    const TJsonValue* LError = LBody.Find(u"error");
    ASSERT_TRUE(LError);
    EXPECT_EQ(LError->MemberText(u"reason", QString()),
              LMajor >= 7 ? u"no such index [no/thing]"_qs : u"no such index"_qs);
    EXPECT_EQ(LError->MemberText(u"resource.id", QString()), u"no/thing");
    EXPECT_EQ(LError->MemberText(u"index", QString()), u"no/thing");
    EXPECT_EQ(LError->Contains(u"index_uuid"), LMajor >= 5);
    EXPECT_EQ(LError->Find(u"root_cause")->At(0).MemberText(u"resource.type", QString()), u"index_or_alias");
  }
}

// --- the _cat tables ---------------------------------------------------------------------

TEST(TestClusterCat, TextLayoutOfEachGeneration)
{
  // Eleven shards: the shard column is left-aligned, figures and their
  // titles right-aligned; 1.x and 2.x pad every cell and end lines with a blank.
  for (const int LMajor : {2, 8})
  {
    SCOPED_TRACE(LMajor);
    auto LCluster = Cluster(LMajor);
    LCluster->State().AddIndex(QStringLiteral("a"), 11, 0).UnheldDocuments = 110000;
    LCluster->Start();
    const QStringList LLines = Lines(Get(*LCluster, "/_cat/shards?v&h=index,shard,docs,node"));
    ASSERT_EQ(LLines.size(), 12);
    if (LMajor == 2)
    {
      EXPECT_EQ(LLines[0], u"index shard  docs node   ");
      EXPECT_EQ(LLines[1], u"a     0     10000 node-1 ");
      EXPECT_EQ(LLines[11], u"a     10    10000 node-1 ");
    }
    else
    {
      EXPECT_EQ(LLines[0], u"index shard  docs node");
      EXPECT_EQ(LLines[1], u"a     0     10000 node-1");
      EXPECT_EQ(LLines[11], u"a     10    10000 node-1");
    }
  }
}

TEST(TestClusterCat, DefaultColumnsOfEachRelease)
{
  struct TCase
  {
    int Major;
    const char* Number;
    const char* Shards;
    const char* Indices;
  };
  const TCase LCases[] = {
      {1, "", "index shard prirep state docs store ip node",
       "health status index pri rep docs.count docs.deleted store.size pri.store.size"},
      {7, "", "index shard prirep state docs store ip node",
       "health status index uuid pri rep docs.count docs.deleted store.size pri.store.size"},
      {8, "8.10.4", "index shard prirep state docs store ip node",
       "health status index uuid pri rep docs.count docs.deleted store.size pri.store.size"},
      {8, "", "index shard prirep state docs store dataset ip node",
       "health status index uuid pri rep docs.count docs.deleted store.size pri.store.size dataset.size"}};
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(testing::Message() << LCase.Major << " " << LCase.Number);
    auto LCluster = Cluster(LCase.Major, LCase.Number);
    LCluster->State().AddIndex(QStringLiteral("logs"), 1, 0);
    LCluster->Start();
    EXPECT_EQ(Lines(Get(*LCluster, "/_cat/shards?v"))[0].simplified(), QString::fromLatin1(LCase.Shards));
    EXPECT_EQ(Lines(Get(*LCluster, "/_cat/indices?v"))[0].simplified(), QString::fromLatin1(LCase.Indices));
    // The columns the program asks for, in its order, whatever the defaults are, the store in exact bytes.
    const QStringList LRow =
        Lines(Get(*LCluster, "/" + TShardList::CatResource().toStdString()))[0].split(u' ', Qt::SkipEmptyParts);
    EXPECT_EQ(LRow.mid(4), (QStringList{u"0"_qs, u"208"_qs, u"127.0.0.1"_qs, u"node-1"_qs}));
  }
}

TEST(TestClusterCat, ColumnsByNameAliasAndPattern)
{
  auto LCluster = Cluster(7);
  LCluster->State().AddIndex(QStringLiteral("logs"), 1, 0).StoreSizeBytes = 5LL * 1024 * 1024 + 1;
  LCluster->Start();
  EXPECT_EQ(Lines(Get(*LCluster, "/_cat/indices?v&h=i,docs.*,nope,ss")),
            (QStringList{u"i    docs.count docs.deleted  ss"_qs, u"logs          0            0 5mb"_qs}));
  struct TCase
  {
    const char* Bytes;
    const char* Size;
  };
  for (const TCase& LCase :
       {TCase{"", "5mb"}, TCase{"b", "5242881"}, TCase{"kb", "5120"}, TCase{"m", "5"}, TCase{"gb", "0"}})
  {
    SCOPED_TRACE(LCase.Bytes);
    const std::string LTarget = std::string("/_cat/indices?h=pri.store.size&bytes=") + LCase.Bytes;
    EXPECT_EQ(Get(*LCluster, LTarget).Text(), QString::fromLatin1(LCase.Size) + u'\n');
  }
  // "help" lists every column with its aliases and description.
  const QStringList LHelp = Lines(Get(*LCluster, "/_cat/indices?help"));
  ASSERT_FALSE(LHelp.isEmpty());
  EXPECT_TRUE(LHelp[0].startsWith(u"health")) << LHelp[0].toStdString();
  for (const QString& LLine : LHelp)
    EXPECT_EQ(LLine.count(u" | "), 2) << LLine.toStdString();
}

TEST(TestClusterCat, SortsFromVersion5)
{
  for (const int LMajor : {1, 5, 8})
  {
    SCOPED_TRACE(LMajor);
    auto LCluster = Cluster(LMajor);
    for (const char* LName : {"b", "c", "a"})
      LCluster->State().AddIndex(QString::fromLatin1(LName), 1, 0);
    LCluster->State().FindIndex(u"b")->UnheldDocuments = 9;
    LCluster->State().FindIndex(u"c")->UnheldDocuments = 10;
    LCluster->Start();
    // Figures by value, not by their text; names by their text.
    const QString LByDocs = Get(*LCluster, "/_cat/indices?h=index&s=docs.count:desc").Text();
    const QString LByName = Get(*LCluster, "/_cat/indices?h=index&s=i").Text();
    const QString LLegacy = LMajor <= 2 ? QStringLiteral(" ") : QString();
    const auto LTable = [&](const char* A, const char* B, const char* C)
    { return QStringLiteral("%1%4\n%2%4\n%3%4\n").arg(QLatin1String(A), QLatin1String(B), QLatin1String(C), LLegacy); };
    EXPECT_EQ(LByDocs, LMajor >= 5 ? LTable("c", "b", "a") : LTable("b", "c", "a"));
    EXPECT_EQ(LByName, LMajor >= 5 ? LTable("a", "b", "c") : LTable("b", "c", "a"));
  }
}

TEST(TestClusterCat, JsonTables)
{
  auto LCluster = Cluster(8);
  LCluster->State().AddIndex(QStringLiteral("logs"), 1, 1); // one node: the replica is unassigned
  LCluster->Start();
  const TJsonValue LByFormat = Get(*LCluster, "/_cat/shards?format=json&h=index,state,docs,node").Json();
  const TJsonValue LByAccept =
      Send(*LCluster, "GET", "/_cat/shards?h=index,state,docs,node", std::string(), {{"Accept", "application/json"}})
          .Json();
  EXPECT_EQ(LByFormat, LByAccept);
  EXPECT_EQ(LByFormat.ToJson(), u"[{\"index\":\"logs\",\"state\":\"STARTED\",\"docs\":\"0\",\"node\":\"node-1\"},"
                                u"{\"index\":\"logs\",\"state\":\"UNASSIGNED\",\"docs\":null,\"node\":null}]");
  // Names that JSON must escape, or that are not ASCII, arrive intact.
  LCluster->State().Nodes.front().Name = QStringLiteral("n\u0153ud \"1\"\\");
  const TJsonValue LNamed = Get(*LCluster, "/_cat/shards?format=json&h=node").Json();
  EXPECT_EQ(LNamed.At(0).MemberText(u"node", QString()), QStringLiteral("n\u0153ud \"1\"\\"));
}

// --- paths of each version ---------------------------------------------------------------

TEST(TestClusterAnswers, TypedMappingPaths)
{
  for (const int LMajor : {5, 6})
  {
    SCOPED_TRACE(LMajor);
    auto LCluster = Cluster(LMajor);
    LCluster->State().AddIndex(QStringLiteral("shop"), 1, 0);
    LCluster->Start();
    EXPECT_EQ(Send(*LCluster, "PUT", "/shop/doc/_mapping", R"({"properties":{"sku":{"type":"keyword"}}})").Status, 200);
    const QString LWant = QStringLiteral(R"({"shop":{"mappings":{"doc":{"properties":{"sku":{"type":"keyword"}}}}}})");
    EXPECT_EQ(Get(*LCluster, "/shop/doc/_mapping").Text(), LWant);
    EXPECT_EQ(Get(*LCluster, "/shop/_mapping/doc").Text(), LWant);
  }
}

TEST(TestClusterAnswers, SecurityUserPaths)
{
  struct TCase
  {
    int Major;
    const char* Number;
    bool XPack;
    bool Security;
  };
  for (const TCase& LCase : {TCase{5, "", true, false}, TCase{6, "6.4.3", true, false}, TCase{6, "", true, true},
                             TCase{7, "", true, true}, TCase{8, "", false, true}})
  {
    SCOPED_TRACE(testing::Message() << LCase.Major << " " << LCase.Number);
    auto LCluster = Cluster(LCase.Major, LCase.Number);
    LCluster->EnableSecurity(QStringLiteral("elastic"), QStringLiteral("changeme"));
    LCluster->Start();
    const httplib::Headers LAuth = {{"Authorization", "Basic ZWxhc3RpYzpjaGFuZ2VtZQ=="}};
    EXPECT_EQ(Send(*LCluster, "GET", "/_xpack/security/user/elastic", std::string(), LAuth).Status,
              LCase.XPack ? 200 : 400);
    EXPECT_EQ(Send(*LCluster, "GET", "/_security/user/elastic", std::string(), LAuth).Status,
              LCase.Security ? 200 : 400);
  }
}

// --- state -----------------------------------------------------------------------------

TEST(TestClusterState, DemoDataEachVersionAccepts)
{
  for (const int LMajor : {1, 2, 5, 6, 7, 8})
  {
    SCOPED_TRACE(LMajor);
    auto LDemo = Cluster(LMajor);
    LDemo->State().LoadDemoData();
    auto LCluster = Cluster(LMajor);
    LCluster->Start();
    int LMappings = 0;
    for (const TTestIndex& LIndex : LDemo->State().Indices)
    {
      for (const TTestMapping& LMapping : LIndex.Mappings)
      {
        ++LMappings;
        const QString LTarget = LMajor >= 7 ? QStringLiteral("/%1/_mapping").arg(LIndex.Name)
                                            : QStringLiteral("/%1/_mapping/%2").arg(LIndex.Name, LMapping.Type);
        LCluster->State().AddIndex(LIndex.Name, 1, 0);
        const TAnswer LAnswer = Send(*LCluster, "PUT", LTarget.toStdString(), LMapping.Body.ToJsonUtf8().toStdString());
        EXPECT_EQ(LAnswer.Status, 200) << LAnswer.Body;
      }
    }
    EXPECT_GE(LMappings, 3);
  }
}

TEST(TestClusterState, DefaultNodesOf1And2CarryNoAttributes)
{
  for (const int LMajor : {1, 2})
  {
    SCOPED_TRACE(LMajor);
    auto LCluster = Cluster(LMajor);
    LCluster->Start();
    const TJsonValue LNodes = *Get(*LCluster, "/_nodes").Json().Find(u"nodes");
    ASSERT_EQ(LNodes.Count(), 1);
    EXPECT_FALSE(LNodes.Members().front().second.Contains(u"attributes"));
  }
}

TEST(TestClusterState, LargeStateForBenchmarks)
{
  auto LCluster = Cluster(8);
  LCluster->State().LoadScaleData(TTestScale{1000, 2500, 20, 100});
  LCluster->Start();
  EXPECT_EQ(LCluster->State().Indices.size(), 1000u);
  EXPECT_EQ(LCluster->State().Nodes.size(), 20u);
  EXPECT_EQ(LCluster->State().Aliases.size(), 200u);
  ASSERT_TRUE(LCluster->State().FindIndex(u"index-000999"));
  EXPECT_EQ(TShardList::GetAll(Get(*LCluster, "/" + TShardList::CatResource().toStdString()).Text())->Count(), 2500);
  EXPECT_EQ(
      TElasticIndices::GetAll(Get(*LCluster, "/" + TElasticIndices::CatResource(8).toStdString()).Text(), 8)->Count(),
      1000);
  // Indices added later are found as well.
  LCluster->State().AddIndex(QStringLiteral("later"));
  EXPECT_TRUE(LCluster->State().FindIndex(u"later"));
  EXPECT_EQ(Get(*LCluster, "/later/_mapping").Status, 200);
}
} // namespace
