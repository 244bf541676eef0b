// Health, nodes, node statistics and users against the test cluster of each
// major version: the request the windows send, the answer in that version's
// shape, and the models the parsers make of it.

#include "cluster/Elastic.User.h"
#include "cluster/ElasticHealth.h"
#include "cluster/ElasticNode.h"
#include "cluster/EndPointClient.h"

#include "TestCluster.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// These credentials do double duty: SetUp hands them to EnableSecurity, and Get and Post log in
// with them. The user list also has to contain this name, so a change here reaches
// UsersAndPasswordChange.
const QString CAdmin = QStringLiteral("elastic");
const QString CAdminPassword = QStringLiteral("admin-pw-1");
// The blank and the slash are deliberate: put into a path as it stands, the slash would split the
// name into two segments. The tests therefore depend on the name being encoded before it goes into
// a resource.
const QString COddUser = QStringLiteral("m ops/1");

// One row of expected values per node. SetUp copies each row into the test cluster, and the tests
// compare the parsed models with the same row, so a figure is changed in one place. The byte
// counts are qint64 because some exceed a 32-bit integer.
struct TNodeSetup
{
  const char* Id;
  const char* Name;
  const char* Host;
  QStringList Roles;
  qint64 HeapMax;
  qint64 IndexingBuffer;
  qint64 FsTotal;
  double CpuPercent;
  double LoadAverage;
  const char* ConfigPath;
};

// Two nodes share the name "twin"; the third is a dedicated master whose name
// holds a blank and a slash. Heap, indexing buffer and disk pass 2^31.
const TNodeSetup CNodes[] = {
    {"AaaNodeIdXq0wZ2cVbN3aa",
     "twin",
     "es-a",
     {QStringLiteral("master"), QStringLiteral("data")},
     34359738368,
     3435973836,
     7999999999999,
     12.5,
     1.75,
     ""},
    {"BbbNodeIdXq0wZ2cVbN3bb",
     "twin",
     "es-b",
     {QStringLiteral("data")},
     1073741824,
     107374182,
     3000000000,
     40,
     0.5,
     "/etc/es"},
    {"CccNodeIdXq0wZ2cVbN3cc",
     "rack 1/gamma",
     "es-c",
     {QStringLiteral("master")},
     536870912,
     53687091,
     200000000000,
     3,
     0.25,
     "/etc/es"},
};

// Fixture that seeds a cluster, starts it and talks to it over its base URL; the parameter is the
// major version it imitates. GoogleTest builds a new fixture object for each test and version, so
// the password changed in one case is not seen by another. Tests fetch raw text with Get or Post,
// give it to a parser and compare the model with the seeded values.
class RoundTrip2 : public testing::TestWithParam<int>
{
protected:
  // Everything is seeded before Start, so no request can meet a half-filled state. The order of
  // AddNode and AddIndex calls matters as well, because the tests address nodes and indices by
  // position.
  void SetUp() override
  {
    FCluster = std::make_unique<TTestCluster>(GetParam());
    FCluster->EnableSecurity(CAdmin, CAdminPassword);
    TTestClusterState& LState = FCluster->State();
    auto LLock = LState.Lock();
    LState.ClusterName = QStringLiteral("round-trip");
    // Emptied first so that the node counts and positions the tests expect come from CNodes alone.
    LState.Nodes.clear();
    for (const TNodeSetup& LSetup : CNodes)
    {
      TTestNode LNode;
      LNode.Id = QString::fromLatin1(LSetup.Id);
      LNode.Name = QString::fromUtf8(LSetup.Name);
      LNode.Host = QString::fromUtf8(LSetup.Host);
      LNode.Roles = LSetup.Roles;
      LNode.HeapInitBytes = LSetup.HeapMax;
      LNode.HeapMaxBytes = LSetup.HeapMax;
      LNode.DirectMaxBytes = LSetup.HeapMax;
      LNode.TotalIndexingBufferBytes = LSetup.IndexingBuffer;
      LNode.FsTotalBytes = LSetup.FsTotal;
      // Integer division drops the remainder: 7999999999999 gives 3999999999999 free and
      // 1999999999999 available. The statistics test repeats the same divisions, so both sides
      // truncate alike.
      LNode.FsFreeBytes = LSetup.FsTotal / 2;
      LNode.FsAvailableBytes = LSetup.FsTotal / 4;
      LNode.CpuPercent = LSetup.CpuPercent;
      LNode.LoadAverage = LSetup.LoadAverage;
      LNode.ConfigPath = QString::fromUtf8(LSetup.ConfigPath);
      LState.AddNode(std::move(LNode));
    }
    // orders: three shards, one replica each, all started (green).
    // clicks: two shards, two replicas: shard 0 misses a replica (yellow),
    // shard 1's primary is initializing (red).
    LState.AddIndex(QStringLiteral("orders"), 3, 1);
    LState.AddIndex(QStringLiteral("clicks"), 2, 2);
    // The arguments are index, shard, copy and state, with copy 0 as the primary. Two replicas
    // make copies 0 to 2, so this takes the last replica of shard 0, and the next call takes the
    // primary of shard 1.
    LState.SetShardState(QStringLiteral("clicks"), 0, 2, QStringLiteral("UNASSIGNED"));
    LState.SetShardState(QStringLiteral("clicks"), 1, 0, QStringLiteral("INITIALIZING"));

    TTestUser LUser;
    LUser.UserName = COddUser;
    LUser.Password = QStringLiteral("old-password");
    LUser.Roles = QStringList{QStringLiteral("monitoring_user"), QStringLiteral("viewer")};
    LUser.FullName = QStringLiteral("Mira Ops");
    LUser.Email = QStringLiteral("mira@example.com");
    // "team" stands before "level", which is not alphabetical. The user test expects this exact
    // text back, so the order of the keys has to survive both the server and the parser.
    LUser.Metadata = TJsonValue::ParseObject(QStringLiteral(R"({"team":{"name":"ops"},"level":3})"));
    LUser.Enabled = false;
    LState.AddUser(std::move(LUser));
    // Released by hand because LLock would otherwise live until SetUp returns and still be held
    // during Start.
    LLock.unlock();
    FCluster->Start();
  }

  void TearDown() override { FCluster->Stop(); }

  int Major() const { return GetParam(); }

  // Builds a new client for each call, logs in as the administrator and returns the body unparsed.
  // A request the server refuses surfaces as EEndpointError, which several tests rely on.
  QString Get(const QString& AResource)
  {
    TEndpointClient LClient(FCluster->BaseURL(), 0, CAdmin, CAdminPassword, AResource);
    return LClient.Get();
  }

  QString Post(const QString& AResource, const QString& ABody)
  {
    TEndpointClient LClient(FCluster->BaseURL(), 0, CAdmin, CAdminPassword, AResource);
    return LClient.Post(ABody);
  }

  // Where the users live on this version: x-pack before 7.
  QString UsersResource() const
  {
    return Major() >= 7 ? QStringLiteral("_security/user") : QStringLiteral("_xpack/security/user");
  }

  // The password the cluster holds for a user (disabled users included).
  QString StoredPassword(const QString& AUserName) const
  {
    // The lock has to cover the lookup and the copy, since LUser points into the shared state. The
    // returned QString is made before LLock is destroyed. An unknown user yields a null string
    // instead of a failure.
    auto LLock = FCluster->State().Lock();
    const TTestUser* LUser = FCluster->State().FindUser(AUserName);
    return LUser ? LUser->Password : QString();
  }

  std::unique_ptr<TTestCluster> FCluster;
};

TEST_P(RoundTrip2, ClusterHealth)
{
  const auto LList = TElasticHealthList::GetAll(Get(QStringLiteral("_cluster/health")), Major());
  // ASSERT rather than EXPECT, so that a wrong count ends the test before Indices(0) is read.
  ASSERT_EQ(LList->Count(), 1);
  const TElasticHealth* LHealth = LList->Indices(0);
  EXPECT_EQ(LHealth->Cluster(), QStringLiteral("round-trip"));
  EXPECT_EQ(LHealth->Status(), QStringLiteral("red"));
  EXPECT_FALSE(LHealth->TimedOut());
  EXPECT_EQ(LHealth->TotalNodes(), 3);
  // Two of the three nodes have the data role; the dedicated master counts only towards the total.
  EXPECT_EQ(LHealth->DataNodes(), 2);
  // orders has 3 x 2 = 6 copies and clicks 2 x 3 = 6. Of these 12, one is unassigned and one
  // initializing, which leaves 10. Active primaries are the 3 of orders plus shard 0 of clicks,
  // hence 4.
  EXPECT_EQ(LHealth->ActiveShards(), 10);
  EXPECT_EQ(LHealth->ActivePrimaryShards(), 4);
  EXPECT_EQ(LHealth->RelocatingShards(), 0);
  EXPECT_EQ(LHealth->InitializingShards(), 1);
  EXPECT_EQ(LHealth->UnassignedShards(), 1);
  EXPECT_EQ(LHealth->MaxTaskWaitTime(), 0);
  // 10 of 12 copies active; 1.x does not send the percentage.
  EXPECT_NEAR(LHealth->ActiveShardsPercent(), Major() == 1 ? 0.0 : 100.0 * 10 / 12, 1e-9);
}

TEST_P(RoundTrip2, IndexAndShardHealth)
{
  const auto LList = TElasticIndexHealthList::GetAll(Get(QStringLiteral("_cluster/health?level=shards")));
  ASSERT_EQ(LList->Count(), 2);
  // Position 0 is orders because it was added first; sorting by name would put clicks here.
  const TElasticIndexHealth* LOrders = LList->Indices(0);
  EXPECT_EQ(LOrders->IndexName(), QStringLiteral("orders"));
  EXPECT_EQ(LOrders->Status(), QStringLiteral("green"));
  EXPECT_EQ(LOrders->NumberOfShards(), 3);
  EXPECT_EQ(LOrders->NumberOfReplicas(), 1);
  EXPECT_EQ(LOrders->ActiveShards(), 6);
  ASSERT_EQ(LOrders->Shards()->Count(), 3);
  for (int I = 0; I < 3; ++I)
  {
    EXPECT_EQ(LOrders->Shards()->Indices(I)->ShardNumber(), I);
    EXPECT_EQ(LOrders->Shards()->Indices(I)->IndexName(), QStringLiteral("orders"));
    EXPECT_TRUE(LOrders->Shards()->Indices(I)->PrimaryActive());
  }

  const TElasticIndexHealth* LClicks = LList->Indices(1);
  EXPECT_EQ(LClicks->Status(), QStringLiteral("red"));
  EXPECT_EQ(LClicks->ActivePrimaryShards(), 1);
  // Shard 0 has its primary and one replica active, shard 1 its two replicas: 2 + 2 = 4.
  EXPECT_EQ(LClicks->ActiveShards(), 4);
  EXPECT_EQ(LClicks->InitializingShards(), 1);
  EXPECT_EQ(LClicks->UnassignedShards(), 1);
  ASSERT_EQ(LClicks->Shards()->Count(), 2);
  const TElasticShardHealth* LYellow = LClicks->Shards()->Indices(0);
  EXPECT_EQ(LYellow->Status(), QStringLiteral("yellow"));
  EXPECT_TRUE(LYellow->PrimaryActive());
  EXPECT_EQ(LYellow->ActiveShards(), 2);
  EXPECT_EQ(LYellow->UnassignedShards(), 1);
  // Two replicas of this shard are active, yet it is red: the state of the primary decides between
  // red and yellow.
  const TElasticShardHealth* LRed = LClicks->Shards()->Indices(1);
  EXPECT_EQ(LRed->Status(), QStringLiteral("red"));
  EXPECT_FALSE(LRed->PrimaryActive());
  EXPECT_EQ(LRed->InitializingShards(), 1);

  // The coarser level brings the same index summaries without shards. Shards() must still return a
  // list that can be dereferenced, with a count of 0.
  const auto LIndicesOnly = TElasticIndexHealthList::GetAll(Get(QStringLiteral("_cluster/health?level=indices")));
  ASSERT_EQ(LIndicesOnly->Count(), 2);
  EXPECT_EQ(LIndicesOnly->Indices(1)->Status(), QStringLiteral("red"));
  EXPECT_EQ(LIndicesOnly->Indices(1)->Shards()->Count(), 0);

  // The cluster-level document has no "indices": not an index-health document.
  EXPECT_THROW(TElasticIndexHealthList::GetAll(Get(QStringLiteral("_cluster/health"))), EError);
}

TEST_P(RoundTrip2, NodesInTheShapeOfTheirVersion)
{
  const auto LList = TElasticNodeList::GetAll(Get(QStringLiteral("_nodes")), Major());
  EXPECT_EQ(LList->ClusterName(), QStringLiteral("round-trip"));
  ASSERT_EQ(LList->Count(), 3);
  // Shown from version 5 on when the node has no configuration path to report. The branch for 1
  // and 2 compares with the seeded path directly and does not expect this text.
  const QString LDefault = QStringLiteral("Default. OS Dependent");
  for (qsizetype I = 0; I < 3; ++I)
  {
    // Row and parsed node are paired by index, so the parser has to keep the order in which the
    // nodes were seeded.
    const TNodeSetup& LSetup = CNodes[I];
    const TElasticNode* LNode = LList->Nodes(I);
    // Adds the id to each failure message; the name would not do, as two nodes share it.
    SCOPED_TRACE(LSetup.Id);
    EXPECT_EQ(LNode->NodeID(), QString::fromLatin1(LSetup.Id));
    EXPECT_EQ(LNode->NodeName(), QString::fromUtf8(LSetup.Name));
    EXPECT_EQ(LNode->Host(), QString::fromUtf8(LSetup.Host));
    EXPECT_EQ(LNode->IPAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(LNode->MajorVersion(), Major());
    EXPECT_EQ(LNode->JVM()->MemHeapMaxBytes(), LSetup.HeapMax);
    EXPECT_EQ(LNode->JVM()->MemDirectMaxBytes(), LSetup.HeapMax);
    // SetUp does not set this value, nor the address, start time, processor count and home path
    // checked here; they come from the test cluster's own defaults.
    EXPECT_EQ(LNode->JVM()->PID(), 4242);
    EXPECT_EQ(LNode->JVM()->StartTime().toMSecsSinceEpoch(), 1700000000000);
    EXPECT_EQ(LNode->OS()->AvailableProcessors(), 4);
    EXPECT_EQ(LNode->HomePath(), QStringLiteral("/usr/share/elasticsearch"));
    if (Major() <= 2)
    {
      EXPECT_EQ(LNode->Build().size(), 7);
      EXPECT_EQ(LNode->HttpAddress(),
                Major() == 1 ? QStringLiteral("inet[/127.0.0.1:9200]") : QStringLiteral("127.0.0.1:9200"));
      // The buffer is seeded for every version, but on 1 and 2 the model is expected to stay at 0.
      EXPECT_EQ(LNode->TotalIndexingBuffer(), 0);
      // Only the dedicated master carries master=true among its attributes.
      EXPECT_EQ(LNode->Attributes(), I == 2 ? QStringLiteral("[master]") : QStringLiteral("[]"));
      EXPECT_EQ(LNode->ConfigPath(), QString::fromUtf8(LSetup.ConfigPath));
    }
    else
    {
      EXPECT_FALSE(LNode->Build().isEmpty());
      EXPECT_TRUE(LNode->HttpAddress().isEmpty());
      EXPECT_EQ(LNode->TotalIndexingBuffer(), LSetup.IndexingBuffer);
      // From 5 on the attributes text holds the roles as a JSON array: master and data are joined
      // into ["master","data"]. Passing it through Parse and ToJson gives the expected text the
      // serializer's own spacing.
      EXPECT_EQ(LNode->Attributes(),
                TJsonValue::Parse(QStringLiteral("[\"%1\"]").arg(LSetup.Roles.join(QStringLiteral("\",\"")))).ToJson());
      // From 6 on no node reports a configuration path.
      EXPECT_EQ(LNode->ConfigPath(), *LSetup.ConfigPath && Major() == 5 ? QString::fromUtf8(LSetup.ConfigPath) : LDefault);
    }
    // On version 1 the system name and the allocated processors are expected to stay at their
    // empty values.
    EXPECT_EQ(LNode->OS()->Name(), Major() == 1 ? QString() : QStringLiteral("Linux"));
    EXPECT_EQ(LNode->OS()->AllocatedProcessors(), Major() == 1 ? 0 : 4);
  }
}

TEST_P(RoundTrip2, StatisticsOfEachNodeByItsId)
{
  const auto LNodes = TElasticNodeList::GetAll(Get(QStringLiteral("_nodes")), Major());
  ASSERT_EQ(LNodes->Count(), 3);
  for (qsizetype I = 0; I < LNodes->Count(); ++I)
  {
    const TElasticNode* LNode = LNodes->Nodes(I);
    const TNodeSetup& LSetup = CNodes[I];
    SCOPED_TRACE(LSetup.Id);
    // The id comes from the parsed node list, not from CNodes, so this covers the whole chain from
    // listing the nodes to asking for one of them.
    const QString LResource = TNodeStatsList::StatsResource(LNode->NodeID(), Major());
    const auto LStats = TNodeStatsList::GetAll(Get(LResource), LNode->MajorVersion());

    // Has to be read before another request is sent, because it reports only the latest one.
    const auto LRequest = FCluster->LastRequest();
    ASSERT_TRUE(LRequest.has_value());
    EXPECT_EQ(LRequest->Path, QStringLiteral("/_nodes/%1/stats").arg(LNode->NodeID()));
    EXPECT_EQ(LRequest->Query, Major() < 5 ? QStringLiteral("pretty=true&detail") : QStringLiteral("pretty=true"));

    // Exactly this node's figures, although another node has the same name.
    ASSERT_EQ(LStats->Count(), 1);
    const TNodeStats* LRecord = LStats->FindNodeID(LNode->NodeID());
    ASSERT_NE(LRecord, nullptr);
    EXPECT_EQ(LRecord->NodeName(), QString::fromUtf8(LSetup.Name));
    EXPECT_EQ(LRecord->FileStystem()->TotalInBytes(), LSetup.FsTotal);
    EXPECT_EQ(LRecord->FileStystem()->FreeInBytes(), LSetup.FsTotal / 2);
    EXPECT_EQ(LRecord->FileStystem()->AvailableInBytes(), LSetup.FsTotal / 4);
    EXPECT_EQ(LRecord->FileStystem()->TimeStamp().timeSpec(), Qt::UTC);
    const TNodeOSInfoDetail* LOs = LRecord->NodeOSInfo();
    EXPECT_EQ(LOs->MemFreeInBytes(), 6LL * 1024 * 1024 * 1024);
    EXPECT_EQ(LOs->MemUsedInBytes(), 10LL * 1024 * 1024 * 1024);
    // 6 of 16 GiB is 37.5 % and 10 of 16 is 62.5 %; the expected whole numbers, 38 and 62, add up
    // to 100. They hold on version 1 too, where the total itself reads 0.
    EXPECT_DOUBLE_EQ(LOs->MemFreePercent(), 38);
    EXPECT_DOUBLE_EQ(LOs->MemUsedPercent(), 62);
    EXPECT_EQ(LOs->SwapFreeInBytes(), 2LL * 1024 * 1024 * 1024);
    if (Major() == 1)
    {
      // CPU and load are seeded with nonzero figures, so these zeros show that the model leaves
      // them unset on version 1.
      EXPECT_DOUBLE_EQ(LOs->CPUPercent(), 0);
      EXPECT_DOUBLE_EQ(LOs->LoadAverage(), 0);
      EXPECT_EQ(LOs->MemTotalInBytes(), 0);
      EXPECT_EQ(LOs->SwapTotalInBytes(), 0);
    }
    else
    {
      EXPECT_DOUBLE_EQ(LOs->CPUPercent(), LSetup.CpuPercent);
      EXPECT_DOUBLE_EQ(LOs->LoadAverage(), LSetup.LoadAverage);
      EXPECT_EQ(LOs->MemTotalInBytes(), 16LL * 1024 * 1024 * 1024);
      EXPECT_EQ(LOs->SwapTotalInBytes(), 2LL * 1024 * 1024 * 1024);
    }
  }
}

TEST_P(RoundTrip2, ANameSelectsEveryNodeOfThatName)
{
  // Why the statistics are fetched by id: the server reads the segment as a
  // node filter, and a name matches every node that carries it.
  const auto LByName = TNodeStatsList::GetAll(Get(QStringLiteral("_nodes/twin/stats?pretty=true")), Major());
  ASSERT_EQ(LByName->Count(), 2);
  // The second match must be the second twin, with its own disk size; the first twin's is
  // different, so mixed-up records would show.
  EXPECT_EQ(LByName->NodeStats(1)->NodeID(), QString::fromLatin1(CNodes[1].Id));
  EXPECT_EQ(LByName->NodeStats(1)->FileStystem()->TotalInBytes(), CNodes[1].FsTotal);
  const auto LWildcard = TNodeStatsList::GetAll(Get(QStringLiteral("_nodes/*/stats")), Major());
  EXPECT_EQ(LWildcard->Count(), 3);

  // A name with a blank and a slash, encoded as one segment, still reaches its node.
  const auto LOdd = TNodeStatsList::GetAll(
      Get(QStringLiteral("_nodes/%1/stats").arg(TEndpointClient::EncodeSegment(QStringLiteral("rack 1/gamma")))),
      Major());
  ASSERT_EQ(LOdd->Count(), 1);
  EXPECT_EQ(LOdd->NodeStats(0)->NodeID(), QString::fromLatin1(CNodes[2].Id));

  // "&detail" is for servers before 5 only; later ones refuse it.
  const QString LWithDetail = QStringLiteral("_nodes/%1/stats?pretty=true&detail").arg(QLatin1String(CNodes[0].Id));
  if (Major() < 5)
  {
    EXPECT_EQ(TNodeStatsList::GetAll(Get(LWithDetail), Major())->Count(), 1);
  }
  else
  {
    EXPECT_THROW(Get(LWithDetail), EEndpointError);
  }
}

TEST_P(RoundTrip2, UsersAndPasswordChange)
{
  if (Major() < 5)
  {
    // No native users on these versions.
    EXPECT_THROW(Get(QStringLiteral("_security/user")), EEndpointError);
    // Ends the case for versions 1 and 2; everything below runs on 5 and later only.
    return;
  }
  const TElasticUserDictionary LUsers(Get(UsersResource()));
  // The administrator from EnableSecurity and the user added in SetUp.
  ASSERT_EQ(LUsers.Count(), 2);
  const TElasticUser* LAdmin = LUsers.Find(CAdmin);
  ASSERT_NE(LAdmin, nullptr);
  EXPECT_EQ(LAdmin->Roles(), QStringList{QStringLiteral("superuser")});
  EXPECT_TRUE(LAdmin->Enabled());
  const TElasticUser* LOps = LUsers.Find(COddUser);
  ASSERT_NE(LOps, nullptr);
  EXPECT_EQ(LOps->UserName(), COddUser);
  // The extra parentheses are needed: the preprocessor would otherwise split the macro arguments
  // at the comma between the roles, since braces do not protect it.
  EXPECT_EQ(LOps->Roles(), (QStringList{QStringLiteral("monitoring_user"), QStringLiteral("viewer")}));
  EXPECT_EQ(LOps->FullName(), QStringLiteral("Mira Ops"));
  EXPECT_EQ(LOps->Email(), QStringLiteral("mira@example.com"));
  EXPECT_EQ(LOps->UserMetadata().ToJson(), QStringLiteral(R"({"team":{"name":"ops"},"level":3})"));
  EXPECT_FALSE(LOps->Enabled());
  const auto LList = LUsers.ToList();
  EXPECT_EQ(LList->Count(), 2);

  // The name holds a blank and a slash; the password a quote and a backslash.
  const QString LNewPassword = QStringLiteral("n\"ew\\pass word");
  // PasswordChangeResource serves 7 and later. For 5 and 6 the path is put together here from the
  // x-pack prefix, with the name encoded as a single segment.
  const QString LResource =
      Major() >= 7 ? TElasticUser::PasswordChangeResource(COddUser)
                   : QStringLiteral("%1/%2/_password").arg(UsersResource(), TEndpointClient::EncodeSegment(COddUser));
  // The password is n"ew\pass word once C++ has read the literal. The body must escape the quote
  // and the backslash for JSON, or the stored text compared next would differ.
  EXPECT_EQ(Post(LResource, TElasticUser::PasswordChangeBody(LNewPassword)), QStringLiteral("{}"));
  EXPECT_EQ(StoredPassword(COddUser), LNewPassword);
  // Still the POST above, because StoredPassword reads the state directly and sends no request.
  const auto LRequest = FCluster->LastRequest();
  ASSERT_TRUE(LRequest.has_value());
  EXPECT_EQ(LRequest->Method, QStringLiteral("POST"));
  EXPECT_TRUE(LRequest->ContentType.startsWith(QStringLiteral("application/json")));

  // A refused change raises; the password stays.
  EXPECT_THROW(Post(LResource, TElasticUser::PasswordChangeBody(QStringLiteral("short"))), EEndpointError);
  EXPECT_EQ(StoredPassword(COddUser), LNewPassword);
}

// Six tests times six versions give 36 cases, with names ending in v1, v2 and so on. As 3 and 4
// are not in the list, the conditions "up to 2" and "below 5" in the tests select the same
// versions.
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip2, testing::Values(1, 2, 5, 6, 7, 8),
                         [](const testing::TestParamInfo<int>& AInfo) { return "v" + std::to_string(AInfo.param); });
} // namespace
