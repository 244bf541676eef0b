// Cluster health: the cluster-level record per major version, the index and
// shard records of "?level=shards", copies, and the figures a document may lack.

#include "cluster/ElasticHealth.h"

#include "Common/Exceptions.h"

#include "../common/TestLocale.h"
#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// The case table fills this struct by position, so member order is part of the data: the first ten
// members, Cluster to UnassignedShards, are read under major 1 too, and the last five then stay at
// 0. Moving or inserting a member shifts the values of the rows, and as neighbouring members are
// ints the compiler may well accept the mistake.
struct THealthFigures
{
  const char* Cluster;
  const char* Status;
  bool TimedOut;
  int TotalNodes, DataNodes, ActiveShards, ActivePrimaryShards, RelocatingShards, InitializingShards, UnassignedShards,
      DelayedUnassignedShards, PendingTasks;
  // Wider than the int counts around it: the 7.x fixture's 3000000000 is past the int limit of
  // 2147483647.
  qint64 MaxTaskWaitTime;
  int InFlightFetch;
  double ActiveShardsPercent;
};

// Compares through the public getters and uses EXPECT rather than ASSERT, so one wrong figure does
// not hide the others. Failures are reported at the lines in here, so the calling test has to make
// clear which record was meant.
void ExpectFigures(const TElasticHealth& AHealth, const THealthFigures& AExpected)
{
  EXPECT_EQ(AHealth.Cluster(), QString::fromUtf8(AExpected.Cluster));
  EXPECT_EQ(AHealth.Status(), QString::fromUtf8(AExpected.Status));
  EXPECT_EQ(AHealth.TimedOut(), AExpected.TimedOut);
  EXPECT_EQ(AHealth.TotalNodes(), AExpected.TotalNodes);
  EXPECT_EQ(AHealth.DataNodes(), AExpected.DataNodes);
  EXPECT_EQ(AHealth.ActiveShards(), AExpected.ActiveShards);
  EXPECT_EQ(AHealth.ActivePrimaryShards(), AExpected.ActivePrimaryShards);
  EXPECT_EQ(AHealth.RelocatingShards(), AExpected.RelocatingShards);
  EXPECT_EQ(AHealth.InitializingShards(), AExpected.InitializingShards);
  EXPECT_EQ(AHealth.UnassignedShards(), AExpected.UnassignedShards);
  EXPECT_EQ(AHealth.DelayedUnassignedShards(), AExpected.DelayedUnassignedShards);
  EXPECT_EQ(AHealth.PendingTasks(), AExpected.PendingTasks);
  EXPECT_EQ(AHealth.MaxTaskWaitTime(), AExpected.MaxTaskWaitTime);
  EXPECT_EQ(AHealth.InFlightFetch(), AExpected.InFlightFetch);
  EXPECT_DOUBLE_EQ(AHealth.ActiveShardsPercent(), AExpected.ActiveShardsPercent);
}

struct THealthCase
{
  const char* Fixture;
  int MajorVersion;
  THealthFigures Expected;
};

// The full 7.x document: major 1 reads only the first ten figures, every other
// value (0 included) all fifteen; the 1.x document lacks two of the later
// figures, which then keep their defaults under any version.
const THealthCase CHealthCases[] = {
    {"es7/cluster-health.json", 1, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 0, 0, 0, 0, 0.0}},
    {"es7/cluster-health.json", 0, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 4, 6, 3000000000LL, 7, 87.5}},
    {"es7/cluster-health.json", 2, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 4, 6, 3000000000LL, 7, 87.5}},
    {"es7/cluster-health.json", 5, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 4, 6, 3000000000LL, 7, 87.5}},
    {"es7/cluster-health.json", 6, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 4, 6, 3000000000LL, 7, 87.5}},
    {"es7/cluster-health.json", 7, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 4, 6, 3000000000LL, 7, 87.5}},
    {"es7/cluster-health.json", 8, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 4, 6, 3000000000LL, 7, 87.5}},
    {"es1/cluster-health.json", 1, {"logs-1x", "yellow", false, 2, 2, 15, 10, 1, 2, 3, 0, 0, 0, 0, 0.0}},
    {"es1/cluster-health.json", 7, {"logs-1x", "yellow", false, 2, 2, 15, 10, 1, 2, 3, 4, 5, 0, 6, 0.0}},
    {"es5/cluster-health-indices.json",
     5,
     {"search-5x", "red", true, 1, 1, 5, 5, 0, 0, 10, 0, 0, 0, 0, 33.33333333333333}},
};

class ElasticHealthVersions : public testing::TestWithParam<THealthCase>
{
};

TEST_P(ElasticHealthVersions, ReadsTheFiguresOfItsVersion)
{
  const THealthCase& LCase = GetParam();
  // LList owns the record that Indices(0) points to and must outlive the comparison. The version
  // goes in beside the text because one document gives different figures: the 87.5 per cent of the
  // 7.x fixture stays 0.0 under major 1 and is read under 7.
  const auto LList = TElasticHealthList::GetAll(ReadFixture(QString::fromUtf8(LCase.Fixture)), LCase.MajorVersion);
  // A cluster-level document gives a list of exactly one record. ASSERT ends the test on another
  // count, before Indices(0) is asked for an item that may not be there.
  ASSERT_EQ(LList->Count(), 1);
  ExpectFigures(*LList->Indices(0), LCase.Expected);
}

// googletest requires unique case names, and the 7.x fixture occurs with seven different versions,
// so the name generator has to use more of the case than its fixture path.
INSTANTIATE_TEST_SUITE_P(Fixtures, ElasticHealthVersions, testing::ValuesIn(CHealthCases), TFixtureCaseName());

TEST(ElasticHealth, AbsentFiguresKeepTheirDefaultsAndTheRestIsRead)
{
  // Each line lacks one figure; the parse must not fail and the rest must be read.
  const auto LHealth = TElasticHealth::GetHealth(
      QStringLiteral(R"({"cluster_name":"c","status":"green","number_of_nodes":3,"active_shards":12,
                       "number_of_pending_tasks":2,"active_shards_percent_as_number":100.0})"),
      7);
  EXPECT_EQ(LHealth->Cluster(), QStringLiteral("c"));
  EXPECT_FALSE(LHealth->TimedOut());
  EXPECT_EQ(LHealth->TotalNodes(), 3);
  // The absent figure lies between two present ones. A reader that gave up at the first gap would
  // leave ActiveShards at 0 instead of 12.
  EXPECT_EQ(LHealth->DataNodes(), 0);
  EXPECT_EQ(LHealth->ActiveShards(), 12);
  EXPECT_EQ(LHealth->PendingTasks(), 2);
  EXPECT_EQ(LHealth->MaxTaskWaitTime(), 0);
  EXPECT_DOUBLE_EQ(LHealth->ActiveShardsPercent(), 100.0);

  // An empty object is still a valid answer and gives a record of defaults, whereas an empty text
  // raises, as TextsThatAreNoJsonObjectFail checks.
  const auto LEmpty = TElasticHealth::GetHealth(QStringLiteral("{}"), 7);
  EXPECT_TRUE(LEmpty->Cluster().isEmpty());
  EXPECT_EQ(LEmpty->UnassignedShards(), 0);
}

TEST(ElasticHealth, ValuesConvertByTheirText)
{
  // Counts read from a number or a string of digits, 0 otherwise; a flag is
  // TRUE in any case; the percentage must be a JSON number.
  const auto LHealth = TElasticHealth::GetHealth(
      QStringLiteral(R"({"timed_out":"True","number_of_nodes":"4","number_of_data_nodes":"four",
                       "active_shards":2.5,"relocating_shards":99999999999,"initializing_shards":-1,
                       "active_shards_percent_as_number":"50.0"})"),
      7);
  EXPECT_TRUE(LHealth->TimedOut());
  EXPECT_EQ(LHealth->TotalNodes(), 4);
  EXPECT_EQ(LHealth->DataNodes(), 0);
  // 2.5 is neither rounded nor cut to 2: a count that is not a whole number reads 0.
  EXPECT_EQ(LHealth->ActiveShards(), 0);
  // 99999999999 does not fit an int. It must read 0 and not the low 32 bits of the value.
  EXPECT_EQ(LHealth->RelocatingShards(), 0);
  // Negative whole numbers pass through unchanged, so a caller cannot rely on counts being 0 or
  // more.
  EXPECT_EQ(LHealth->InitializingShards(), -1);
  // Stricter than the counts: the string "4" is accepted for TotalNodes, but the string "50.0"
  // leaves the percentage at its default.
  EXPECT_DOUBLE_EQ(LHealth->ActiveShardsPercent(), 0.0);
}

TEST(ElasticHealth, PercentReadsWithAPointUnderACommaLocale)
{
  // Has to stay in scope for both parses below, as they are what must run under the comma locale.
  const TCommaLocale LLocale;
  const auto LHealth = TElasticHealth::GetHealth(QStringLiteral(R"({"active_shards_percent_as_number":100.0})"), 7);
  EXPECT_DOUBLE_EQ(LHealth->ActiveShardsPercent(), 100.0);
  const auto LFraction = TElasticHealth::GetHealth(ReadFixture(QStringLiteral("es7/cluster-health.json")), 7);
  // This is the value that shows a locale-dependent conversion: where the decimal sign is a comma,
  // reading "87.5" may stop at the point and give 87. The 100.0 above would survive such a cut.
  EXPECT_DOUBLE_EQ(LFraction->ActiveShardsPercent(), 87.5);
  // The checks above have run either way. Without an installed comma locale they did not cover
  // functions that follow the C locale, so the run prints a note instead of failing.
  if (!LLocale.CLocaleSwitched())
    std::puts("note: no comma-decimal C locale installed; only Qt's default locale was switched");
}

TEST(ElasticHealth, TextsThatAreNoJsonObjectFail)
{
  // Covers a null text, plain text, two valid JSON values that are not objects, and an object
  // without its closing brace. The array and the string show that well-formed JSON is not enough.
  for (const QString& LText : {QString(), QStringLiteral("not json"), QStringLiteral("[1,2]"), QStringLiteral("\"x\""),
                               QStringLiteral(R"({"status":"green")")})
  {
    EXPECT_THROW(TElasticHealthList::GetAll(LText, 7), EError) << LText.toStdString();
  }
}

TEST(ElasticHealth, CopiesEqualTheirSourceAndListsAreIndependent)
{
  const auto LSource = TElasticHealth::GetHealth(ReadFixture(QStringLiteral("es7/cluster-health.json")), 7);
  // Copies are made from a pointer, which is why a null source is possible and is checked below.
  const TElasticHealth LCopy(LSource.get());
  ExpectFigures(LCopy, {"prod-eu", "yellow", false, 5, 3, 230, 120, 2, 1, 9, 4, 6, 3000000000LL, 7, 87.5});
  // A null source gives the defaults: empty texts, false and zeros.
  ExpectFigures(TElasticHealth(nullptr), {"", "", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0});

  auto LList = TElasticHealthList::GetAll(ReadFixture(QStringLiteral("es7/cluster-health.json")), 7);
  const TElasticHealthList LListCopy(LList.get());
  // The source is first changed and then destroyed. A copy that shared its records would now read
  // "red" or point to freed memory; an independent one still reads "yellow".
  LList->Indices(0)->SetStatus(QStringLiteral("red"));
  LList.reset();
  ASSERT_EQ(LListCopy.Count(), 1);
  EXPECT_EQ(LListCopy.Indices(0)->Status(), QStringLiteral("yellow"));
}

TEST(ElasticHealth, ListIndexOutsideTheItemsRaises)
{
  TElasticHealthList LList;
  LList.Add(std::make_unique<TElasticHealth>());
  // With one item, 0 is the sole valid index: both the count itself and -1 must raise.
  EXPECT_THROW(LList.Indices(1), EArgumentOutOfRange);
  EXPECT_THROW(LList.Indices(-1), EArgumentOutOfRange);
  auto LReplacement = std::make_unique<TElasticHealth>();
  LReplacement->SetCluster(QStringLiteral("other"));
  // SetIndex takes ownership of the new record and puts it in place of the old one, so the count
  // stays 1.
  LList.SetIndex(0, std::move(LReplacement));
  EXPECT_EQ(LList.GetIndex(0)->Cluster(), QStringLiteral("other"));
  // SetIndex does not append: the index just past the end raises here too, and new items have to
  // go through Add.
  EXPECT_THROW(LList.SetIndex(1, std::make_unique<TElasticHealth>()), EArgumentOutOfRange);
  LList.Clear();
  EXPECT_EQ(LList.Count(), 0);
}

// ---------------------------------------------------------------------------
// Index and shard level

TEST(ElasticIndexHealth, ReadsIndicesAndShardsInDocumentOrder)
{
  const auto LList = TElasticIndexHealthList::GetAll(ReadFixture(QStringLiteral("es7/cluster-health-shards.json")));
  ASSERT_EQ(LList->Count(), 2);

  // The pointers taken here belong to LList, so they are valid only as long as it is neither
  // cleared nor destroyed.
  const TElasticIndexHealth* LOrders = LList->Indices(0);
  EXPECT_EQ(LOrders->IndexName(), QStringLiteral("orders-2024"));
  EXPECT_EQ(LOrders->Status(), QStringLiteral("green"));
  EXPECT_EQ(LOrders->NumberOfShards(), 3);
  EXPECT_EQ(LOrders->NumberOfReplicas(), 1);
  // Consistent with the two lines above: 3 primaries with 1 replica each make 3 * (1 + 1) = 6
  // copies, all active in a green index.
  EXPECT_EQ(LOrders->ActiveShards(), 6);

  const TElasticIndexHealth* LClicks = LList->Indices(1);
  EXPECT_EQ(LClicks->IndexName(), QStringLiteral("clicks"));
  EXPECT_EQ(LClicks->Status(), QStringLiteral("yellow"));
  EXPECT_EQ(LClicks->ActivePrimaryShards(), 3);
  // The 5 active copies and the 1 unassigned copy checked below make 6. The active copies include
  // the 3 primaries, so the missing one is a replica and the status is yellow, not red.
  EXPECT_EQ(LClicks->ActiveShards(), 5);
  EXPECT_EQ(LClicks->RelocatingShards(), 1);
  EXPECT_EQ(LClicks->InitializingShards(), 0);
  EXPECT_EQ(LClicks->UnassignedShards(), 1);

  for (const TElasticIndexHealth* LIndex : {LOrders, LClicks})
  {
    ASSERT_EQ(LIndex->Shards()->Count(), 3);
    for (int I = 0; I < 3; ++I)
    {
      const TElasticShardHealth* LShard = LIndex->Shards()->Indices(I);
      // A shard carries the name of its index itself, so code that holds just the shard record can
      // still tell where it belongs.
      EXPECT_EQ(LShard->IndexName(), LIndex->IndexName());
      // Holds because the fixture lists its shards as 0, 1, 2. In general the number comes from
      // the member name and may differ from the position, as the shard "7" in the next test shows.
      EXPECT_EQ(LShard->ShardNumber(), I);
      EXPECT_TRUE(LShard->PrimaryActive());
    }
  }
  // The index totals can be traced to single shards: the unassigned copy is one of shard 1, the
  // relocating one belongs to shard 0.
  const TElasticShardHealth* LShard = LClicks->Shards()->Indices(1);
  EXPECT_EQ(LShard->Status(), QStringLiteral("yellow"));
  EXPECT_EQ(LShard->ActiveShards(), 1);
  EXPECT_EQ(LShard->UnassignedShards(), 1);
  EXPECT_EQ(LClicks->Shards()->Indices(0)->RelocatingShards(), 1);
}

TEST(ElasticIndexHealth, ShapesAndOddValues)
{
  struct TCase
  {
    const char* Name;
    QString Text;
    int Indices;
    int ShardsOfFirst;
  };
  const TCase LCases[] = {
      {"no indices", QStringLiteral(R"({"indices":{}})"), 0, 0},
      {"level=indices has no shards", ReadFixture(QStringLiteral("es5/cluster-health-indices.json")), 2, 0},
      {"index without figures", QStringLiteral(R"({"indices":{"a":{}}})"), 1, 0},
      {"empty shards", QStringLiteral(R"({"indices":{"a":{"shards":{}}}})"), 1, 0},
  };
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(LCase.Name);
    const auto LList = TElasticIndexHealthList::GetAll(LCase.Text);
    ASSERT_EQ(LList->Count(), LCase.Indices);
    // A document without indices has no first item, and Indices(0) would raise.
    if (LCase.Indices > 0)
    {
      EXPECT_EQ(LList->Indices(0)->Shards()->Count(), LCase.ShardsOfFirst);
    }
  }

  // Counts here must be integer numbers; shard numbers come from member
  // names; flags are TRUE in any case.
  const auto LOdd = TElasticIndexHealthList::GetAll(QStringLiteral(
      R"({"indices":{"i\u00e9":{"status":"green","number_of_shards":"3","number_of_replicas":1.0,
        "active_shards":4294967296,"shards":{"7":{"primary_active":"TRUE","active_shards":1},
        "x":{"primary_active":false,"status":"weird"}}}}})"));
  const TElasticIndexHealth* LIndex = LOdd->Indices(0);
  EXPECT_EQ(LIndex->IndexName(), QString::fromUtf8("i\xc3\xa9"));
  // The string "3" gives 0 here, unlike the cluster-level record, where the string "4" reads as 4.
  EXPECT_EQ(LIndex->NumberOfShards(), 0);
  // 1.0 is a floating-point number in JSON, so it does not count as an integer even though its
  // value is whole.
  EXPECT_EQ(LIndex->NumberOfReplicas(), 0);
  // 4294967296 is 2 to the power of 32 and does not fit a 32-bit int.
  EXPECT_EQ(LIndex->ActiveShards(), 0);
  ASSERT_EQ(LIndex->Shards()->Count(), 2);
  EXPECT_EQ(LIndex->Shards()->Indices(0)->ShardNumber(), 7);
  EXPECT_TRUE(LIndex->Shards()->Indices(0)->PrimaryActive());
  // The member name "x" is not a number. The shard stays in the list with number 0 instead of
  // failing the document.
  EXPECT_EQ(LIndex->Shards()->Indices(1)->ShardNumber(), 0);
  EXPECT_FALSE(LIndex->Shards()->Indices(1)->PrimaryActive());
  EXPECT_EQ(LIndex->Shards()->Indices(1)->Status(), QStringLiteral("weird"));
}

TEST(ElasticIndexHealth, MalformedDocumentsFail)
{
  // Odd figures are tolerated, a wrong structure is not: "indices" must be there and be an object,
  // and so must each index, its "shards" if present, and each shard. The last text lacks a closing
  // brace.
  const QString LCases[] = {
      QStringLiteral("not json"),
      QStringLiteral("[]"),
      QStringLiteral(R"({"cluster_name":"no indices member"})"),
      QStringLiteral(R"({"indices":[]})"),
      QStringLiteral(R"({"indices":{"a":1}})"),
      QStringLiteral(R"({"indices":{"a":{"shards":[]}}})"),
      QStringLiteral(R"({"indices":{"a":{"shards":{"0":"green"}}}})"),
      QStringLiteral(R"({"indices":{"a":{}})"),
  };
  for (const QString& LText : LCases)
  {
    EXPECT_THROW(TElasticIndexHealthList::GetAll(LText), EError) << LText.toStdString();
  }
}

TEST(ElasticIndexHealth, CopyIsDeepAndSurvivesItsSource)
{
  auto LSource = TElasticIndexHealthList::GetAll(ReadFixture(QStringLiteral("es7/cluster-health-shards.json")));
  const TElasticIndexHealthList LCopy(LSource.get());
  // Changes the deepest of the three levels, so a copy that duplicated the indices but shared
  // their shard lists would be caught.
  LSource->Indices(1)->Shards()->Indices(2)->SetStatus(QStringLiteral("red"));
  LSource.reset();
  ASSERT_EQ(LCopy.Count(), 2);
  ASSERT_EQ(LCopy.Indices(1)->Shards()->Count(), 3);
  EXPECT_EQ(LCopy.Indices(1)->Shards()->Indices(2)->Status(), QStringLiteral("green"));
  EXPECT_EQ(LCopy.Indices(1)->Shards()->Indices(2)->IndexName(), QStringLiteral("clicks"));
  // Even without a source, Shards() gives an empty list and not null, so callers can ask for its
  // count directly.
  EXPECT_EQ(TElasticIndexHealth(nullptr).Shards()->Count(), 0);
  EXPECT_THROW(LCopy.Indices(2), EArgumentOutOfRange);
  EXPECT_THROW(LCopy.Indices(0)->Shards()->Indices(3), EArgumentOutOfRange);
}

TEST(ElasticIndexHealth, Utf8AndTextOverloadsAgree)
{
  const QString LText = ReadFixture(QStringLiteral("es7/cluster-health-shards.json"));
  const auto LFromText = TElasticIndexHealthList::GetAll(LText);
  // Bytes with free room before them in their allocation and none after
  // them (what removing a response's head leaves): the parser's padding may
  // only come from room after the bytes.
  const QByteArray LBytes = LText.toUtf8();
  QByteArray LShifted;
  // Reserving the full size first lets both appends work in a single allocation. The 256 bytes
  // removed from the front afterwards then remain as free room before the data.
  LShifted.reserve(256 + LBytes.size());
  LShifted.append(QByteArray(256, 'x')).append(LBytes);
  LShifted.remove(0, 256);
  ASSERT_EQ(LShifted, LBytes);
  // capacity() minus size() also counts the room in front of the data. This difference therefore
  // looks large enough, while the next check shows that fewer than 64 bytes are free after the
  // end.
  EXPECT_GE(LShifted.capacity() - LShifted.size(), 64);
  EXPECT_LT(LShifted.data_ptr().freeSpaceAtEnd(), 64);
  // The initializer list copies both arrays, but QByteArray shares its data on copy, so the
  // special layout of LShifted still reaches the parser.
  for (const QByteArray& LUtf8 : {LBytes, LShifted})
  {
    const auto LFromBytes = TElasticIndexHealthList::GetAll(LUtf8);
    ASSERT_EQ(LFromText->Count(), LFromBytes->Count());
    for (qsizetype I = 0; I < LFromText->Count(); ++I)
    {
      EXPECT_EQ(LFromText->Indices(I)->IndexName(), LFromBytes->Indices(I)->IndexName());
      EXPECT_EQ(LFromText->Indices(I)->Shards()->Count(), LFromBytes->Indices(I)->Shards()->Count());
    }
  }
}
} // namespace
