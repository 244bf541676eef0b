// The health, node, node statistics and user parsers against real server
// documents of versions 1 to 8 (../shared/fixtures). The figures checked
// were read off those files by hand. Skipped when the folder is absent.

#include "cluster/Elastic.User.h"
#include "cluster/ElasticHealth.h"
#include "cluster/ElasticNode.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// ---------------------------------------------------------------------------
// _cluster/health

struct THealthDocument
{
  // Path relative to the shared fixtures folder. It is handed to ReadSharedFixture and also goes
  // into the generated test name.
  const char* File;
  // Passed to the parser beside the text, so the caller decides which version's rules apply.
  int MajorVersion;
  const char* Cluster;
  const char* Status;
  // Expected for both the total and the data node count, so a recorded cluster with a node that
  // holds no data would need a column of its own.
  int TotalNodes;
  int ActiveShards;
  int UnassignedShards;
  qint64 MaxTaskWaitTime;
  // On a scale of 0 to 100, not a fraction. It can't be worked out from the two shard columns: the
  // 7.11.1 row has 5 active and 0 unassigned shards and still expects 50.
  double ActiveShardsPercent;
};

// Each row becomes one test. The level-indices document is also read by RecordedIndexHealth below,
// and its two levels don't agree: the cluster is green with nothing unassigned, while index v2 is
// red with 20 unassigned shards. Take expected values from the level being tested and don't derive
// one from the other.
const THealthDocument CHealthDocuments[] = {
    // 1.x sends neither the wait time nor the percentage; major 1 reads neither.
    {"es1/cluster-health-1.7.6.json", 1, "elasticsearch", "yellow", 1, 5, 5, 0, 0},
    {"es2/cluster-health-2.4.5.json", 2, "elasticsearch", "yellow", 1, 5, 5, 12, 50},
    {"es5/cluster-health-5.4.2.json", 5, "elasticsearch", "yellow", 1, 5, 5, 12, 50},
    {"es5/cluster-health-5.6.16.json", 5, "elasticsearch", "yellow", 1, 30, 30, 12, 50},
    {"es5/cluster-health-level-indices-unverified.json", 5, "elasticsearch_telegraf", "green", 3, 15, 0, 0, 100},
    {"es6/cluster-health-6.5.4.json", 6, "elasticsearch", "yellow", 1, 30, 30, 12, 50},
    {"es6/cluster-health-6.8.8.json", 6, "elasticsearch", "yellow", 1, 30, 30, 12, 50},
    {"es7/cluster-health-7.3.0.json", 7, "elasticsearch", "yellow", 1, 30, 30, 12, 50},
    {"es7/cluster-health-7.6.2.json", 7, "elasticsearch", "yellow", 1, 30, 30, 12, 50},
    {"es7/cluster-health-7.11.1.json", 7, "elasticsearch", "yellow", 1, 5, 0, 12, 50},
    {"es7/cluster-health-7.13.1.json", 7, "elasticsearch", "yellow", 1, 30, 30, 12, 50},
    {"es8/cluster-health-docs-8.x.json", 8, "testcluster", "yellow", 1, 1, 1, 0, 50},
};

// Carries no state; it exists to give TEST_P its parameter type.
class RecordedHealth : public testing::TestWithParam<THealthDocument>
{
};

// Parses one recorded document and compares the single entry with its row. Figures that are the
// same in every row, namely no timeout and no relocating shards, are written into the body instead
// of the table.
TEST_P(RecordedHealth, ReadsTheRecordedFigures)
{
  // Has to come before the first read, because without the folder there is no document to parse.
  SKIP_WITHOUT_SHARED_FIXTURES();
  const THealthDocument& LDoc = GetParam();
  const auto LList = TElasticHealthList::GetAll(ReadSharedFixture(LDoc.File), LDoc.MajorVersion);
  // An ASSERT, not an EXPECT, so that the test stops here instead of asking an empty list for
  // entry 0.
  ASSERT_EQ(LList->Count(), 1);
  const TElasticHealth* LHealth = LList->Indices(0);
  EXPECT_EQ(LHealth->Cluster(), QString::fromUtf8(LDoc.Cluster));
  EXPECT_EQ(LHealth->Status(), QString::fromUtf8(LDoc.Status));
  EXPECT_FALSE(LHealth->TimedOut());
  EXPECT_EQ(LHealth->TotalNodes(), LDoc.TotalNodes);
  // Compared with the TotalNodes column on purpose: in these documents every node holds data.
  EXPECT_EQ(LHealth->DataNodes(), LDoc.TotalNodes);
  EXPECT_EQ(LHealth->ActiveShards(), LDoc.ActiveShards);
  EXPECT_EQ(LHealth->UnassignedShards(), LDoc.UnassignedShards);
  EXPECT_EQ(LHealth->RelocatingShards(), 0);
  EXPECT_EQ(LHealth->MaxTaskWaitTime(), LDoc.MaxTaskWaitTime);
  EXPECT_DOUBLE_EQ(LHealth->ActiveShardsPercent(), LDoc.ActiveShardsPercent);
}

// A test name must be unique within its suite. No file occurs twice in this table, so file and
// major version are enough.
INSTANTIATE_TEST_SUITE_P(SharedFixtures, RecordedHealth, testing::ValuesIn(CHealthDocuments),
                         [](const testing::TestParamInfo<THealthDocument>& AInfo)
                         { return FixtureCaseName(AInfo.param.File, AInfo.param.MajorVersion); });

// Reads the per-index part of a health document. Unlike the cluster parser, this one is given no
// major version.
TEST(RecordedIndexHealth, LevelIndicesDocument)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  const auto LList =
      TElasticIndexHealthList::GetAll(ReadSharedFixture("es5/cluster-health-level-indices-unverified.json"));
  ASSERT_EQ(LList->Count(), 2);
  const TElasticIndexHealth* LV1 = LList->Indices(0);
  EXPECT_EQ(LV1->IndexName(), QStringLiteral("v1"));
  EXPECT_EQ(LV1->Status(), QStringLiteral("green"));
  EXPECT_EQ(LV1->NumberOfShards(), 10);
  EXPECT_EQ(LV1->NumberOfReplicas(), 1);
  EXPECT_EQ(LV1->ActivePrimaryShards(), 10);
  // Primaries and replicas together: 10 primaries with 1 replica each make 10 * (1 + 1) = 20, all
  // active, which fits green and 0 unassigned.
  EXPECT_EQ(LV1->ActiveShards(), 20);
  EXPECT_EQ(LV1->UnassignedShards(), 0);
  // The document stops at index level, so no shard entries are expected. The list object itself
  // must still exist, since it is dereferenced here.
  EXPECT_EQ(LV1->Shards()->Count(), 0);
  const TElasticIndexHealth* LV2 = LList->Indices(1);
  EXPECT_EQ(LV2->IndexName(), QStringLiteral("v2"));
  EXPECT_EQ(LV2->Status(), QStringLiteral("red"));
  EXPECT_EQ(LV2->ActivePrimaryShards(), 0);
  EXPECT_EQ(LV2->ActiveShards(), 0);
  // The counterpart of v1: the same total of 20 shards, but none active, not even a primary, hence
  // red.
  EXPECT_EQ(LV2->UnassignedShards(), 20);
}

// ---------------------------------------------------------------------------
// _nodes

struct TNodeDocument
{
  const char* File;
  int MajorVersion;
  const char* ClusterName;
  // Nodes in the whole document, not in this table. Index must stay below it.
  int Count;
  // One node of the document, by its place.
  int Index;
  const char* NodeID;
  const char* NodeName;
  const char* Host;
  const char* Version;
  const char* Build;
  // Compared as sent: the 1.x row keeps its inet[/...] wrapper, so the parser must not strip it.
  // Empty in the rows from 5 on.
  const char* HttpAddress;
  qint64 TotalIndexingBuffer;
  // JSON text, compared character by character, so spacing and order count. In the rows from 5 on
  // it holds the node's roles; the 1.x and 2.x rows expect an empty array.
  const char* Attributes;
  const char* HomePath;
  // One of three things: a path, empty text or CDefault. With a home path present, the 2.x row
  // still expects empty text here, while the 5.x rows expect CDefault.
  const char* ConfigPath;
  const char* DataPath;
  const char* LogPath;
  const char* OSName;
  int AvailableProcessors;
  // 0 when the document has no JVM section, as in the HTTP row.
  int PID;
  qint64 StartTime; // -1: not in the document
  qint64 HeapInit;
  // May be smaller than HeapInit: the 5.5.0 row starts with 2147483648 and has a maximum of
  // 2112618496. Don't add a check that assumes the opposite.
  qint64 HeapMax;
};

// Must match the parser's placeholder text exactly; rewording it there breaks the 5.x rows that
// use it for the config and data paths.
const char* const CDefault = "Default. OS Dependent";

// Each row describes one node, so a file may appear more than once. The 6.4.1 document does, with
// Index 1 for a node that is only a master and Index 0 for one with three roles.
const TNodeDocument CNodeDocuments[] = {
    {"es1/nodes-1.4.2.json",
     1,
     "elasticsearch",
     1,
     0,
     "yQAWBO3FS8CupZnSvAVziQ",
     "Warlock",
     "devel01",
     "1.4.2",
     "927caff",
     "inet[/192.168.100.40:9200]",
     0,
     "[]",
     "/usr/share/elasticsearch",
     "/etc/elasticsearch",
     "/var/lib/elasticsearch",
     "/var/log/elasticsearch",
     "",
     2,
     20638,
     1421686713108,
     268435456,
     1056309248},
    {"es2/nodes-2.4.3.json",
     2,
     "elasticsearch",
     1,
     0,
     "r5sVf89AQxOh6k96c_s74g",
     "Laura Dean",
     "127.0.0.1",
     "2.4.3",
     "d38a34e",
     "127.0.0.1:9200",
     0,
     "[]",
     "/Users/ruflin/Downloads/elasticsearch-2.4.3",
     "",
     "",
     "/Users/ruflin/Downloads/elasticsearch-2.4.3/logs",
     "Mac OS X",
     4,
     12185,
     1491556546451,
     268435456,
     1038876672},
    {"es5/nodes-5.0.0-alpha2.json",
     5,
     "elasticsearch",
     2,
     1,
     "BIAIepXSTYufETY06CUpYw",
     "Spyne",
     "127.0.0.1",
     "5.0.0-alpha2",
     "e3126df",
     "",
     0,
     R"(["master","data","ingest"])",
     "/Users/andrewvc/Downloads/elasticsearch-5.0.0-alpha2",
     CDefault,
     CDefault,
     "/Users/andrewvc/Downloads/elasticsearch-5.0.0-alpha2/logs",
     "Mac OS X",
     8,
     19029,
     1463781692985,
     268435456,
     1037959168},
    // The initial heap of 2 GiB does not fit 32 bits.
    {"es5/nodes-5.5.0.json",
     5,
     "elasticsearch",
     1,
     0,
     "9lRSXfREQnqIgBWP0FBi0Q",
     "v5",
     "127.0.0.1",
     "5.5.0",
     "260387d",
     "",
     211261849,
     R"(["master","data","ingest"])",
     "/Users/tylerjl/Work/elasticsearch-5.5.0",
     CDefault,
     CDefault,
     "/Users/tylerjl/Work/elasticsearch-5.5.0/logs",
     "Mac OS X",
     4,
     16828,
     1502814708699,
     2147483648,
     2112618496},
    {"es6/nodes-6.4.1.json",
     6,
     "af932d24216a4dd69ba47d2fd3214796",
     3,
     1,
     "EwsDTq-KSny1gbUcH77nxA",
     "tiebreaker-0000000005",
     "172.25.137.90",
     "6.4.1",
     "e36acdb",
     "",
     62639308,
     R"(["master"])",
     "",
     "",
     "",
     "",
     "Linux",
     4,
     530,
     1543481391195,
     643825664,
     626393088},
    {"es6/nodes-6.4.1.json",
     6,
     "af932d24216a4dd69ba47d2fd3214796",
     3,
     0,
     "iXqjbgPYThO-6S7reL5_HA",
     "instance-0000000007",
     "172.25.98.100",
     "6.4.1",
     "e36acdb",
     "",
     213005107,
     R"(["master","data","ingest"])",
     "",
     "",
     "",
     "",
     "Linux",
     32,
     915,
     1543482103166,
     2147483648,
     2130051072},
    // Only the HTTP section: no OS, no JVM, no settings.
    {"es7/nodes-http-7.0.0.json",
     7,
     "elasticsearch",
     3,
     1,
     "J47OFlfpSHGFwRJSF2hbcg",
     "J47OFlf",
     "dev-masterdata",
     "7.0.0",
     "b0e7036",
     "",
     0,
     R"(["master","data"])",
     "",
     "",
     "",
     "",
     "",
     0,
     0,
     -1,
     0,
     0},
};

class RecordedNodes : public testing::TestWithParam<TNodeDocument>
{
};

// Parses the whole document, then checks the list's cluster name and size and the one node the row
// points at.
TEST_P(RecordedNodes, ReadsTheRecordedNode)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  const TNodeDocument& LDoc = GetParam();
  // Turns a table literal into a QString. Empty text in a row also matches a null QString, because
  // Qt compares the two as equal, so a field missing from the document may come back as either.
  auto S = [](const char* AText) { return QString::fromUtf8(AText); };
  const auto LList = TElasticNodeList::GetAll(ReadSharedFixture(LDoc.File), LDoc.MajorVersion);
  EXPECT_EQ(LList->ClusterName(), S(LDoc.ClusterName));
  // Guards the access by Index that follows; a shorter list ends the test here.
  ASSERT_EQ(LList->Count(), LDoc.Count);
  const TElasticNode* LNode = LList->Nodes(LDoc.Index);
  EXPECT_EQ(LNode->NodeID(), S(LDoc.NodeID));
  EXPECT_EQ(LNode->NodeName(), S(LDoc.NodeName));
  EXPECT_EQ(LNode->Host(), S(LDoc.Host));
  EXPECT_EQ(LNode->Version(), S(LDoc.Version));
  EXPECT_EQ(LNode->MajorVersion(), LDoc.MajorVersion);
  EXPECT_EQ(LNode->Build(), S(LDoc.Build));
  EXPECT_EQ(LNode->HttpAddress(), S(LDoc.HttpAddress));
  EXPECT_EQ(LNode->TotalIndexingBuffer(), LDoc.TotalIndexingBuffer);
  EXPECT_EQ(LNode->Attributes(), S(LDoc.Attributes));
  EXPECT_EQ(LNode->HomePath(), S(LDoc.HomePath));
  EXPECT_EQ(LNode->ConfigPath(), S(LDoc.ConfigPath));
  EXPECT_EQ(LNode->DataPath(), S(LDoc.DataPath));
  EXPECT_EQ(LNode->LogPath(), S(LDoc.LogPath));
  // OS() and JVM() are dereferenced for the HTTP row too, so the parser must supply both objects
  // even when their sections are missing, with empty text and zeros inside.
  EXPECT_EQ(LNode->OS()->Name(), S(LDoc.OSName));
  EXPECT_EQ(LNode->OS()->AvailableProcessors(), LDoc.AvailableProcessors);
  EXPECT_EQ(LNode->JVM()->PID(), LDoc.PID);
  // A missing start time must give an invalid date, not the epoch. It is tested on its own because
  // an invalid QDateTime has no meaningful millisecond value to compare.
  if (LDoc.StartTime < 0)
  {
    EXPECT_FALSE(LNode->JVM()->StartTime().isValid());
  }
  else
  {
    // Compared as milliseconds since the epoch, which keeps the result independent of the local
    // time zone.
    EXPECT_EQ(LNode->JVM()->StartTime().toMSecsSinceEpoch(), LDoc.StartTime);
  }
  EXPECT_EQ(LNode->JVM()->MemHeapInitBytes(), LDoc.HeapInit);
  EXPECT_EQ(LNode->JVM()->MemHeapMaxBytes(), LDoc.HeapMax);
}

INSTANTIATE_TEST_SUITE_P(SharedFixtures, RecordedNodes, testing::ValuesIn(CNodeDocuments),
                         [](const testing::TestParamInfo<TNodeDocument>& AInfo) {
                           // The node's place is needed for uniqueness: without it both 6.4.1 rows
                           // would get the same name, and now they end in _node1 and _node0.
                           return FixtureCaseName(AInfo.param.File, AInfo.param.MajorVersion) + "_node" +
                                  std::to_string(AInfo.param.Index);
                         });

// Shares its suite name with the parameterised tests without a clash, since those are registered
// under the SharedFixtures/ prefix.
TEST(RecordedNodes, NodesKeepDocumentOrder)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  const auto LList = TElasticNodeList::GetAll(ReadSharedFixture("es7/nodes-http-7.0.0.json"), 7);
  ASSERT_EQ(LList->Count(), 3);
  // The three hosts are not in alphabetical order, where dev-data would come first, so a list
  // sorted by host fails here.
  EXPECT_EQ(LList->Nodes(0)->Host(), QStringLiteral("dev-master"));
  EXPECT_EQ(LList->Nodes(1)->Host(), QStringLiteral("dev-masterdata"));
  EXPECT_EQ(LList->Nodes(2)->Host(), QStringLiteral("dev-data"));
  EXPECT_EQ(LList->Nodes(2)->Attributes(), QStringLiteral(R"(["data"])"));
}

// ---------------------------------------------------------------------------
// Node statistics

struct TStatsDocument
{
  const char* File;
  int MajorVersion;
  const char* ClusterName;
  int Count;
  int Index;
  const char* NodeID;
  const char* NodeName;
  // Free and available are equal in most rows. The 1.7.6, 2.4.5, 5.5.0 and 8.x rows, where they
  // differ, are the ones that reveal a mix-up of the two.
  qint64 FsTotal, FsFree, FsAvailable;
  qint64 FsTimeStamp;
  // The load average is not a percentage and is unrelated in scale to the CPU figure: the 5.4.2
  // row has 29 and 98.03.
  double CPUPercent, LoadAverage;
  qint64 MemTotal, MemFree;
  // A whole number in every row. In the 5.5.0 row 1784082432 of 33742192640 bytes are free, so
  // about 94.7 percent is used and 95 is expected; an unrounded value computed from the byte
  // counts would fail.
  double MemUsedPercent;
  // Used, not free. A total of 0 occurs in the 1.7.6 row, which has no such figure, and in the 8.x
  // row.
  qint64 SwapTotal, SwapUsed;
};

// Rows are filled by position and the byte counts sit side by side, so two swapped numbers still
// compile. Keep to the order of the struct when adding one.
const TStatsDocument CStatsDocuments[] = {
    // 1.7 reports only a time stamp under "os".
    {"es1/nodes-stats-1.7.6.json", 1, "elasticsearch", 1, 0, "vKnRv2bPThCJIDTj92NvQg", "Overmind", 63375708160,
     59667320832, 56424390656, 1498820641898, 0, 0, 0, 0, 0, 0, 0},
    {"es2/nodes-stats-2.4.5.json", 2, "elasticsearch", 1, 0, "VnnrklnAQ7KRXhW2WkgPxA", "Battering Ram", 63375708160,
     59667599360, 56424669184, 1498820602672, 7, 0.32861328125, 2096177152, 1624637440, 22, 4195348480, 190287872},
    {"es2/nodes-stats-2.4.6.json", 2, "elasticsearch", 1, 0, "wKGSynKDTSCFbzwmoIhfQQ", "es2", 476630163456, 77533327360,
     77533327360, 1653930999539, 6, 0.6, 33623236608, 7032000512, 79, 2147479552, 2062159872},
    {"es5/nodes-stats-5.4.2.json", 5, "elasticsearch", 1, 0, "oDXKc-AOSEG9KfDb-qc7Vg", "oDXKc-A", 476630163456,
     77533327360, 77533327360, 1622148124418, 29, 98.03, 33623236608, 7032000512, 79, 2147479552, 2062159872},
    {"es5/nodes-stats-5.5.0.json", 5, "multinode", 13, 3, "EN05ytfQQvStXdW4Q6RatA", "elasticdata-01", 528311836672,
     259901870080, 233041600512, 1511714497946, 5, 0.81, 33742192640, 1784082432, 95, 1073737728, 282349568},
    {"es5/nodes-stats-5.6.16.json", 5, "elasticsearch", 1, 0, "bVrN1HxvQLy795ZLNg2XNw", "bVrN1Hx", 476630163456,
     77533405184, 77533405184, 1622148141244, 23, 96.01, 33623236608, 7009173504, 79, 2147479552, 2060849152},
    {"es6/nodes-stats-6.5.4.json", 6, "elasticsearch", 1, 0, "Do51G27MTS-Z39E-5FnQgA", "Do51G27", 476630163456,
     77532463104, 77532463104, 1622148161618, 34, 94.1, 33623236608, 7655825408, 77, 2147479552, 2039353344},
    {"es6/nodes-stats-6.8.8.json", 6, "elasticsearch", 1, 0, "9_P7yuiySjG7OAN6NRbBRA", "9_P7yui", 476630163456,
     77532815360, 77532815360, 1622148180551, 30, 92.65, 33623236608, 7651008512, 77, 2147479552, 2038304768},
    {"es7/nodes-stats-7.3.0.json", 7, "elasticsearch", 1, 0, "EHaRN-xuSp65CRUUBluUXA", "19ca5e6b4d14", 476630163456,
     77533048832, 77533048832, 1622148201145, 30, 90.29, 33623236608, 7762477056, 77, 2147479552, 2037518336},
    {"es7/nodes-stats-7.6.2.json", 7, "elasticsearch", 1, 0, "rL7RmAMrSGGg9L7msPEPoQ", "2c63e39ac5ce", 476630163456,
     77533065216, 77533065216, 1622148228316, 28, 88.08, 33623236608, 7612055552, 77, 2147479552, 2034896896},
    {"es7/nodes-stats-7.13.1.json", 7, "elasticsearch", 1, 0, "byoDEtBRSRGZyMKaIpmhCQ", "aaf5a8a0bceb", 476630163456,
     63425642496, 63425642496, 1622732353202, 37, 70.55, 33623232512, 12400742400, 63, 2147479552, 1218732032},
    {"es8/nodes-stats-8.x.json", 8, "es-test", 1, 0, "Zuw9eYBaR66rXTiqW9xUTQ", "elastic-test", 20617822208, 13130477568,
     13113700352, 1689214706454, 3, 0.36, 10420998144, 3035824128, 71, 0, 0},
};

// Stateless, like the fixtures above.
class RecordedNodeStats : public testing::TestWithParam<TStatsDocument>
{
};

// Follows the same path as the node test: parse, check the list, then compare one entry by its
// place.
TEST_P(RecordedNodeStats, ReadsTheRecordedFigures)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  const TStatsDocument& LDoc = GetParam();
  const auto LList = TNodeStatsList::GetAll(ReadSharedFixture(LDoc.File), LDoc.MajorVersion);
  EXPECT_EQ(LList->ClusterName(), QString::fromUtf8(LDoc.ClusterName));
  ASSERT_EQ(LList->Count(), LDoc.Count);
  const TNodeStats* LStats = LList->NodeStats(LDoc.Index);
  EXPECT_EQ(LStats->NodeID(), QString::fromUtf8(LDoc.NodeID));
  EXPECT_EQ(LStats->NodeName(), QString::fromUtf8(LDoc.NodeName));
  EXPECT_EQ(LStats->FileStystem()->TotalInBytes(), LDoc.FsTotal);
  EXPECT_EQ(LStats->FileStystem()->FreeInBytes(), LDoc.FsFree);
  EXPECT_EQ(LStats->FileStystem()->AvailableInBytes(), LDoc.FsAvailable);
  EXPECT_EQ(LStats->FileStystem()->TimeStamp().toMSecsSinceEpoch(), LDoc.FsTimeStamp);
  // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, which suits decimals
  // such as 0.6 that have no exact binary form. For 1.7.6 the object must exist and hold zeros.
  EXPECT_DOUBLE_EQ(LStats->NodeOSInfo()->CPUPercent(), LDoc.CPUPercent);
  EXPECT_DOUBLE_EQ(LStats->NodeOSInfo()->LoadAverage(), LDoc.LoadAverage);
  EXPECT_EQ(LStats->NodeOSInfo()->MemTotalInBytes(), LDoc.MemTotal);
  EXPECT_EQ(LStats->NodeOSInfo()->MemFreeInBytes(), LDoc.MemFree);
  EXPECT_DOUBLE_EQ(LStats->NodeOSInfo()->MemUsedPercent(), LDoc.MemUsedPercent);
  EXPECT_EQ(LStats->NodeOSInfo()->SwapTotalInBytes(), LDoc.SwapTotal);
  EXPECT_EQ(LStats->NodeOSInfo()->SwapUsedInBytes(), LDoc.SwapUsed);
}

// Each statistics file has a single row, so the name needs no node suffix here.
INSTANTIATE_TEST_SUITE_P(SharedFixtures, RecordedNodeStats, testing::ValuesIn(CStatsDocuments),
                         [](const testing::TestParamInfo<TStatsDocument>& AInfo)
                         { return FixtureCaseName(AInfo.param.File, AInfo.param.MajorVersion); });

// Complements the table, which looks at place 3 of this document, by checking both ends of the
// list and the lookup by ID.
TEST(RecordedNodeStats, ThirteenNodesInDocumentOrder)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  const auto LList = TNodeStatsList::GetAll(ReadSharedFixture("es5/nodes-stats-5.5.0.json"), 5);
  ASSERT_EQ(LList->Count(), 13);
  EXPECT_EQ(LList->NodeStats(0)->NodeName(), QStringLiteral("elasticin-02"));
  EXPECT_EQ(LList->NodeStats(12)->NodeName(), QStringLiteral("elasticcli-02"));
  // Finds the node by its ID, without relying on its position.
  EXPECT_EQ(LList->FindNodeID(QStringLiteral("mJtnri1LTJaymDIay6aJLQ"))->NodeName(), QStringLiteral("elasticdata-06"));
}

// ---------------------------------------------------------------------------
// Security users

class RecordedUsers : public testing::TestWithParam<const char*>
{
};

// The same expectations hold for all four documents, so the parameter is just the path. The
// variant with a profile uid must give the same user as the others.
TEST_P(RecordedUsers, ReadsJackNicholson)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  // The constructor does the parsing and takes no major version.
  const TElasticUserDictionary LUsers(ReadSharedFixture(GetParam()));
  ASSERT_EQ(LUsers.Count(), 1);
  const TElasticUser* LUser = LUsers.Find(QStringLiteral("jacknich"));
  // Stops the test before the pointer is used if the name is not found.
  ASSERT_NE(LUser, nullptr);
  EXPECT_EQ(LUser->UserName(), QStringLiteral("jacknich"));
  // The order of the roles counts in this comparison. The extra parentheses keep the macro from
  // splitting the braced list at its comma.
  EXPECT_EQ(LUser->Roles(), (QStringList{QStringLiteral("admin"), QStringLiteral("other_role1")}));
  EXPECT_EQ(LUser->FullName(), QStringLiteral("Jack Nicholson"));
  EXPECT_EQ(LUser->Email(), QStringLiteral("jacknich@example.com"));
  // Checks the metadata as compact JSON text, so 7 must come back as 7 and not as 7.0 or a quoted
  // string.
  EXPECT_EQ(LUser->UserMetadata().ToJson(), QStringLiteral(R"({"intelligence":7})"));
  EXPECT_TRUE(LUser->Enabled());
}

// With no major version in the parameter, 0 is passed to the naming helper instead; the paths
// alone already differ.
INSTANTIATE_TEST_SUITE_P(SharedFixtures, RecordedUsers,
                         testing::Values("es6/xpack-security-user-jacknich.json", "es7/security-user-jacknich.json",
                                         "es8/security-user-jacknich.json",
                                         "es8/security-user-jacknich-with-profile-uid.json"),
                         [](const testing::TestParamInfo<const char*>& AInfo)
                         { return FixtureCaseName(AInfo.param, 0); });
} // namespace
