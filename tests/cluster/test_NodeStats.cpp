// Node statistics: one parser per major version, the processor rules, byte
// counts above 2 GB, decimals under a comma locale, the statistics resource of
// one node, failures and copies.

#include "cluster/ElasticNode.h"

#include "Common/Exceptions.h"

#include "../common/TestLocale.h"
#include "TestFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Expected figures of one node, filled by position in the tables below, so a field moved or
// inserted here shifts every later value of those initialisers. ExpectStats compares a parsed node
// with it field by field. CEpsilon and CZeta serve both the version table and the copy test, which
// proves a copy by the same figures.
struct TStatsExpect
{
  const char* NodeID;
  const char* NodeName;
  // Milliseconds since the epoch. The byte counts need 64 bits too: epsilon's total of
  // 3936818630656 is far beyond what 32 bits hold.
  qint64 FsTimeStamp;
  qint64 FsTotal, FsFree, FsAvailable;
  qint64 OsTimeStamp;
  double CPUPercent, LoadAverage;
  qint64 MemTotal, MemFree, MemUsed;
  double MemFreePercent, MemUsedPercent;
  qint64 SwapTotal, SwapFree, SwapUsed;
};

// Uses EXPECT checks only, so one wrong figure does not hide the others. The file system and OS
// parts are dereferenced without a check, so the node must hold both.
void ExpectStats(const TNodeStats& AStats, const TStatsExpect& AExpect)
{
  EXPECT_EQ(AStats.NodeID(), QString::fromUtf8(AExpect.NodeID));
  EXPECT_EQ(AStats.NodeName(), QString::fromUtf8(AExpect.NodeName));
  const TNodeFSInfo* LFs = AStats.FileStystem();
  EXPECT_EQ(LFs->TimeStamp().toMSecsSinceEpoch(), AExpect.FsTimeStamp);
  // The milliseconds are the same whatever time zone the value carries, so the UTC marking needs a
  // check of its own.
  EXPECT_EQ(LFs->TimeStamp().timeSpec(), Qt::UTC);
  EXPECT_EQ(LFs->TotalInBytes(), AExpect.FsTotal);
  EXPECT_EQ(LFs->FreeInBytes(), AExpect.FsFree);
  EXPECT_EQ(LFs->AvailableInBytes(), AExpect.FsAvailable);
  const TNodeOSInfoDetail* LOs = AStats.NodeOSInfo();
  EXPECT_EQ(LOs->TimeStamp().toMSecsSinceEpoch(), AExpect.OsTimeStamp);
  EXPECT_EQ(LOs->TimeStamp().timeSpec(), Qt::UTC);
  // Equal to within a few units in the last place, so decimals such as 1.25 or 87.5 are held to
  // their full value and not to a rounded one.
  EXPECT_DOUBLE_EQ(LOs->CPUPercent(), AExpect.CPUPercent);
  EXPECT_DOUBLE_EQ(LOs->LoadAverage(), AExpect.LoadAverage);
  EXPECT_EQ(LOs->MemTotalInBytes(), AExpect.MemTotal);
  EXPECT_EQ(LOs->MemFreeInBytes(), AExpect.MemFree);
  EXPECT_EQ(LOs->MemUsedInBytes(), AExpect.MemUsed);
  EXPECT_DOUBLE_EQ(LOs->MemFreePercent(), AExpect.MemFreePercent);
  EXPECT_DOUBLE_EQ(LOs->MemUsedPercent(), AExpect.MemUsedPercent);
  EXPECT_EQ(LOs->SwapTotalInBytes(), AExpect.SwapTotal);
  EXPECT_EQ(LOs->SwapFreeInBytes(), AExpect.SwapFree);
  EXPECT_EQ(LOs->SwapUsedInBytes(), AExpect.SwapUsed);
}

// One fixture read as one major version. The version is an input apart from the file:
// es5/nodes-stats.json appears both as major 1 and as major 5, with different figures expected.
struct TStatsCase
{
  const char* Fixture;
  int MajorVersion;
  const char* ClusterName;
  // In the order the list holds them, because the test pairs both sides by index.
  std::vector<TStatsExpect> Nodes;
};

// The two times lie 1 ms apart (...002 for the file system, ...001 for the OS), so a parser that
// mixed them up would be caught. Memory adds up: 1347153920 free + 65998209024 used = 67345362944
// in total.
const TStatsExpect CEpsilon = {"eP5ilonXRb2n4Hk7Yq1T0g",
                               "epsilon",
                               1550000100002,
                               3936818630656,
                               2843279572992,
                               2643279572992,
                               1550000100001,
                               17,
                               1.5,
                               67345362944,
                               1347153920,
                               65998209024,
                               2,
                               98,
                               0,
                               0,
                               0};
// A node without "cpu": processor percentage and load average stay 0 while memory is still read.
// Its total of 4294967296 is exactly 2^32, which a 32-bit figure would turn into 0.
const TStatsExpect CZeta = {"Ze7aWqG0T3y8Ux2Lm6Ko4p",
                            "zeta",
                            1550000100005,
                            107374182400,
                            53687091200,
                            48318382080,
                            1550000100004,
                            0,
                            0,
                            4294967296,
                            1073741824,
                            3221225472,
                            25,
                            75,
                            0,
                            0,
                            0};

// Reading the es5 file as major 1 shows that the version passed in selects the rules, not the
// content: epsilon's 17 percent, 1.5 load and 67345362944 bytes of memory become 0, while free and
// used memory stay as in CEpsilon.
const TStatsCase CStatsCases[] = {
    // Major 1: processor figures and the two totals are not read, whatever the document holds.
    {"es1/nodes-stats.json",
     1,
     "logs-1x",
     {{"Ab1CdE2fGh3IjK4lMn5OpQ", "alpha", 1498820641898, 63375708160, 59667320832, 56424390656, 1498820641896, 0, 0, 0,
       3301767577, 4952651367, 40, 60, 0, 2147479552, 0}}},
    {"es5/nodes-stats.json",
     1,
     "search-5x",
     {{"eP5ilonXRb2n4Hk7Yq1T0g", "epsilon", 1550000100002, 3936818630656, 2843279572992, 2643279572992, 1550000100001,
       0, 0, 0, 1347153920, 65998209024, 2, 98, 0, 0, 0},
      {"Ze7aWqG0T3y8Ux2Lm6Ko4p", "zeta", 1550000100005, 107374182400, 53687091200, 48318382080, 1550000100004, 0, 0, 0,
       1073741824, 3221225472, 25, 75, 0, 0, 0}}},
    // Major 2: "cpu_percent" and "load_average" are single numbers; decimals in the percentages.
    {"es2/nodes-stats.json",
     2,
     "shop-2x",
     {{"Gm7hQ2sLTaeR1pXw0bYc8A", "gamma", 1653930999539, 476630163456, 77533327360, 77533327360, 1653930999538, 12,
       1.25, 33623236608, 4202904576, 29420332032, 12.5, 87.5, 4294967296, 3221225472, 1073741824}}},
    // Majors 5 to 8: "os"."cpu" with percent and the 15-minute load average;
    // without "cpu" (zeta), with "percent" only (6.x) or an empty "cpu" (8.x) the absent ones stay 0.
    {"es5/nodes-stats.json", 5, "search-5x", {CEpsilon, CZeta}},
    {"es6/nodes-stats.json",
     6,
     "metrics-6x",
     {{"tH3taN0dE5xYz6AbCdEfGh", "theta", 1600000500002, 536870912000, 268435456000, 241591910400, 1600000500001, 41, 0,
       17179869184, 2147483648, 15032385536, 13, 87, 2147483648, 2147483648, 0}}},
    {"es7/nodes-stats.json",
     7,
     "prod-eu",
     {{"Io7aNodeRk1Xq0wZ2cVbN3", "rack 1/iota", 1733000500002, 7999999999999, 4000000000000, 3600000000000,
       1733000500001, 23, 2.75, 67108864000, 25165824000, 41943040000, 37.5, 62.5, 0, 0, 0}}},
    {"es8/nodes-stats.json",
     8,
     "es-8",
     {{"La8mBdANoDeQq1Rr2Ss3Tt", "lambda", 1734000500002, 62671097856, 31335548928, 28114321408, 1734000500001, 0, 0,
       8589934592, 429496730, 8160437862, 5, 95, 1073741824, 1073741824, 0}}},
};

class NodeStatsVersions : public testing::TestWithParam<TStatsCase>
{
};

TEST_P(NodeStatsVersions, ReadsTheFiguresOfItsVersion)
{
  const TStatsCase& LCase = GetParam();
  const auto LList = TNodeStatsList::GetAll(ReadFixture(QString::fromUtf8(LCase.Fixture)), LCase.MajorVersion);
  EXPECT_EQ(LList->ClusterName(), QString::fromUtf8(LCase.ClusterName));
  // Fatal on purpose: the loop runs to the list's count and indexes the expected nodes with it, so
  // a surplus node would read past the end of the vector.
  ASSERT_EQ(LList->Count(), static_cast<qsizetype>(LCase.Nodes.size()));
  for (qsizetype I = 0; I < LList->Count(); ++I)
  {
    SCOPED_TRACE(LCase.Nodes[static_cast<std::size_t>(I)].NodeID);
    ExpectStats(*LList->NodeStats(I), LCase.Nodes[static_cast<std::size_t>(I)]);
  }
}

// GoogleTest accepts no duplicate test names, so the generator has to tell the two cases with the
// es5 file apart.
INSTANTIATE_TEST_SUITE_P(Fixtures, NodeStatsVersions, testing::ValuesIn(CStatsCases), TFixtureCaseName());

TEST(NodeStats, UnknownMajorVersionsAreRefusedBeforeTheTextIsRead)
{
  // Both sides of the supported range, a negative number, and 3 and 4, which lie in the gap
  // between majors 2 and 5.
  for (int LVersion : {0, 3, 4, 9, -5})
  {
    try
    {
      // A null QString is no JSON document, so the version message can only appear if the version
      // is checked before any parsing.
      TNodeStatsList::GetAll(QString(), LVersion);
      // Without this line a call that returns normally would pass unnoticed. It does not end the
      // test, so the remaining versions are still tried.
      ADD_FAILURE() << "no exception for " << LVersion;
    }
    catch (const EError& E)
    {
      EXPECT_EQ(E.Message(), QStringLiteral("Invalid version: %1").arg(LVersion));
    }
  }
}

TEST(NodeStats, DecimalsReadWithAPointUnderACommaLocale)
{
  std::unique_ptr<TNodeStatsList> LList;
  std::unique_ptr<TNodeStatsList> LList7;
  {
    // Both documents are read while this object lives; the lists are declared outside the block so
    // that their figures can be compared after it. A conversion that followed a comma locale would
    // stop at the point and give 12 for 12.5.
    const TCommaLocale LLocale;
    LList = TNodeStatsList::GetAll(ReadFixture(QStringLiteral("es2/nodes-stats.json")), 2);
    LList7 = TNodeStatsList::GetAll(ReadFixture(QStringLiteral("es7/nodes-stats.json")), 7);
  }

  EXPECT_DOUBLE_EQ(LList->NodeStats(0)->NodeOSInfo()->MemFreePercent(), 12.5);
  EXPECT_DOUBLE_EQ(LList->NodeStats(0)->NodeOSInfo()->LoadAverage(), 1.25);
  EXPECT_DOUBLE_EQ(LList7->NodeStats(0)->NodeOSInfo()->MemUsedPercent(), 62.5);
  EXPECT_DOUBLE_EQ(LList7->NodeStats(0)->NodeOSInfo()->LoadAverage(), 2.75);
}

TEST(NodeStats, DecimalsInJsonNumberSyntaxOnly)
{
  // Each literal is pasted into the document as it stands, so the inner quotes decide whether the
  // parser meets a number or a string. A string counts only if it is a complete JSON number: a
  // leading blank, ".5", "5.", "nan" and "inf" give 0, although C's strtod would take them all.
  const std::pair<const char*, double> LCases[] = {
      {"12.5", 12.5}, {"\"12.5\"", 12.5}, {"1e2", 100},  {"-0.25", -0.25}, {"\"12,5\"", 0}, {"\" 12.5\"", 0},
      {"\"nan\"", 0}, {"\"inf\"", 0},     {"\".5\"", 0}, {"\"5.\"", 0},    {"true", 0},     {"null", 0},
  };
  for (const auto& [LLiteral, LExpected] : LCases)
  {
    const QString LText =
        QStringLiteral(R"({"nodes":{"n":{"os":{"mem":{"free_percent":%1}}}}})").arg(QString::fromUtf8(LLiteral));
    const auto LList = TNodeStatsList::GetAll(LText, 7);
    EXPECT_DOUBLE_EQ(LList->NodeStats(0)->NodeOSInfo()->MemFreePercent(), LExpected) << LLiteral;
  }
}

TEST(NodeStats, EmptyNodesGiveAnEmptyListWithTheClusterName)
{
  // An empty "nodes" object is a valid answer for each supported version, unlike a missing one,
  // which MalformedDocumentsFail expects to be refused.
  for (int LVersion : {1, 2, 5, 6, 7, 8})
  {
    const auto LList = TNodeStatsList::GetAll(QStringLiteral(R"({"cluster_name":"c1","nodes":{}})"), LVersion);
    EXPECT_EQ(LList->ClusterName(), QStringLiteral("c1"));
    EXPECT_EQ(LList->Count(), 0);
  }
}

TEST(NodeStats, AbsentFiguresKeepTheirDefaults)
{
  const auto LList = TNodeStatsList::GetAll(QStringLiteral(R"({"nodes":{"n":{}}})"), 7);
  const TNodeStats* LStats = LList->NodeStats(0);
  // The id comes from the member's key under "nodes", so it is known even when the node's object
  // is empty.
  EXPECT_EQ(LStats->NodeID(), QStringLiteral("n"));
  EXPECT_TRUE(LStats->NodeName().isEmpty());
  // An absent time must stay invalid; read as 0 it would pass for a real moment in 1970.
  EXPECT_FALSE(LStats->FileStystem()->TimeStamp().isValid());
  EXPECT_EQ(LStats->FileStystem()->TotalInBytes(), 0);
  EXPECT_FALSE(LStats->NodeOSInfo()->TimeStamp().isValid());
  EXPECT_DOUBLE_EQ(LStats->NodeOSInfo()->CPUPercent(), 0);
}

TEST(NodeStats, MalformedDocumentsFail)
{
  struct TCase
  {
    int MajorVersion;
    const char* Text;
  };
  // The first text is broken JSON; the others parse but lack "nodes" or hold the wrong kind of
  // value where an object is needed. A plain 0.5 as load average suits major 2, yet fails under
  // major 7. Compare DecimalsInJsonNumberSyntaxOnly, where an unsuitable scalar for a percentage
  // just gives 0.
  const TCase LCases[] = {
      {7, "{"},
      {7, "[]"},
      {7, R"({"cluster_name":"c"})"},
      {7, R"({"nodes":{"n":[]}})"},
      {7, R"({"nodes":{"n":{"os":{"cpu":17}}}})"},
      {7, R"({"nodes":{"n":{"os":{"cpu":{"load_average":0.5}}}}})"},
      {5, R"({"nodes":{"n":{"fs":{"total":[]}}}})"},
      {2, R"({"nodes":{"n":{"os":"x"}}})"},
      {1, R"({"nodes":{"n":{"fs":"x"}}})"},
  };
  for (const TCase& LCase : LCases)
  {
    EXPECT_THROW(TNodeStatsList::GetAll(QString::fromUtf8(LCase.Text), LCase.MajorVersion), EError) << LCase.Text;
  }

  // Major 1 never descends into "os"."cpu", so its shape does not matter there.
  EXPECT_NO_THROW(TNodeStatsList::GetAll(QStringLiteral(R"({"nodes":{"n":{"os":{"cpu":17}}}})"), 1));
}

// Majors 1 and 2 get "&detail" appended, 5 and 7 do not. The id is percent-encoded as one path
// segment: "*" becomes %2A and "/" becomes %2F, while "-" and "_" stay as they are.
TEST(NodeStats, ResourceAddressesOneNodeByItsId)
{
  EXPECT_EQ(TNodeStatsList::StatsResource(QStringLiteral("Io7aNodeRk1Xq0wZ2cVbN3"), 7),
            QStringLiteral("_nodes/Io7aNodeRk1Xq0wZ2cVbN3/stats?pretty=true"));
  EXPECT_EQ(TNodeStatsList::StatsResource(QStringLiteral("Io7aNodeRk1Xq0wZ2cVbN3"), 5),
            QStringLiteral("_nodes/Io7aNodeRk1Xq0wZ2cVbN3/stats?pretty=true"));
  EXPECT_EQ(TNodeStatsList::StatsResource(QStringLiteral("Gm7hQ2sLTaeR1pXw0bYc8A"), 2),
            QStringLiteral("_nodes/Gm7hQ2sLTaeR1pXw0bYc8A/stats?pretty=true&detail"));
  EXPECT_EQ(TNodeStatsList::StatsResource(QStringLiteral("Ab1-d_E2"), 1),
            QStringLiteral("_nodes/Ab1-d_E2/stats?pretty=true&detail"));
  // Characters the server reads as node filters never pass through unencoded.
  EXPECT_EQ(TNodeStatsList::StatsResource(QStringLiteral("a*b,c:d/e f"), 7),
            QStringLiteral("_nodes/a%2Ab%2Cc%3Ad%2Fe%20f/stats?pretty=true"));

  const auto LList = TNodeStatsList::GetAll(ReadFixture(QStringLiteral("es5/nodes-stats.json")), 5);
  ASSERT_NE(LList->FindNodeID(QStringLiteral("Ze7aWqG0T3y8Ux2Lm6Ko4p")), nullptr);
  EXPECT_EQ(LList->FindNodeID(QStringLiteral("Ze7aWqG0T3y8Ux2Lm6Ko4p"))->NodeName(), QStringLiteral("zeta"));
  // Lookup goes by id alone: the name of a node that is in the list finds nothing.
  EXPECT_EQ(LList->FindNodeID(QStringLiteral("zeta")), nullptr);
}

TEST(NodeStats, CopiesShareNothingWithTheirSource)
{
  auto LList = TNodeStatsList::GetAll(ReadFixture(QStringLiteral("es5/nodes-stats.json")), 5);
  const TNodeStats LCopy(LList->NodeStats(0));
  const TNodeStatsList LListCopy(LList.get());
  // The source is changed in three ways, a figure in each part and then a whole part replaced, and
  // finally destroyed. A copy that still shared an object would show the 1 or the 99, or point to
  // freed memory.
  LList->NodeStats(0)->FileStystem()->SetTotalInBytes(1);
  LList->NodeStats(0)->NodeOSInfo()->SetCPUPercent(99);
  LList->NodeStats(0)->SetFileStystem(std::make_unique<TNodeFSInfo>());
  LList.reset();

  ExpectStats(LCopy, CEpsilon);
  ASSERT_EQ(LListCopy.Count(), 2);
  ExpectStats(*LListCopy.NodeStats(0), CEpsilon);
  ExpectStats(*LListCopy.NodeStats(1), CZeta);
  EXPECT_EQ(LListCopy.ClusterName(), QStringLiteral("search-5x"));

  // Copying from a null pointer gives an empty node that still has both parts, so callers can use
  // them without a check.
  const TNodeStats LEmpty(nullptr);
  ASSERT_NE(LEmpty.FileStystem(), nullptr);
  ASSERT_NE(LEmpty.NodeOSInfo(), nullptr);
  // With two nodes the valid indices are 0 and 1, so 2 is the first one past the end.
  EXPECT_THROW(LListCopy.NodeStats(2), EArgumentOutOfRange);
  EXPECT_THROW(LListCopy.NodeStats(-1), EArgumentOutOfRange);
}

TEST(NodeStats, ListOperations)
{
  TNodeStatsList LList;
  LList.Add(std::make_unique<TNodeStats>());
  auto LOther = std::make_unique<TNodeStats>();
  LOther->SetNodeID(QStringLiteral("x"));
  LList.SetNodeStats(0, std::move(LOther));
  EXPECT_EQ(LList.NodeStats(0)->NodeID(), QStringLiteral("x"));
  // The list holds one node, so index 1 is refused: SetNodeStats replaces an existing entry and
  // never appends.
  EXPECT_THROW(LList.SetNodeStats(1, std::make_unique<TNodeStats>()), EArgumentOutOfRange);
  // Refusing null keeps the rule that a node has an OS part, which ExpectStats relies on when it
  // dereferences the pointer.
  EXPECT_THROW(LList.NodeStats(0)->SetNodeOSInfo(nullptr), EError);
  LList.Clear();
  EXPECT_EQ(LList.Count(), 0);
}
} // namespace
