#include "cluster/Shard.h"

#include "Common/Exceptions.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QLocale>

namespace
{
struct TSizeCase
{
  const char* Text;
  double Bytes;
};

void PrintTo(const TSizeCase& ACase, std::ostream* AStream)
{
  *AStream << '"' << ACase.Text << '"';
}

class ShardSizeToBytes : public testing::TestWithParam<TSizeCase>
{
};

TEST_P(ShardSizeToBytes, ConvertsWithBinaryUnits)
{
  EXPECT_DOUBLE_EQ(TShardList::SizeToBytes(QString::fromUtf8(GetParam().Text)), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShardSizeToBytes,
    testing::Values(TSizeCase{"230b", 230}, TSizeCase{"230", 230}, TSizeCase{"12.5kb", 12.5 * 1024},
                    TSizeCase{"12.5KB", 12.5 * 1024}, TSizeCase{"1.2mb", 1.2 * 1024 * 1024},
                    TSizeCase{"3gb", 3.0 * 1024 * 1024 * 1024}, TSizeCase{"1tb", 1024.0 * 1024 * 1024 * 1024},
                    TSizeCase{"4.5pb", 4.5 * 1024 * 1024 * 1024 * 1024 * 1024}, TSizeCase{"", 0}, TSizeCase{"kb", 0},
                    TSizeCase{"-", 0}, TSizeCase{"1.2.3mb", 0}, TSizeCase{"7eb", 7}));

TEST(ShardSizeToBytesLocale, PointIsTheSeparatorWhateverTheLocale)
{
  const QLocale LSaved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const double LBytes = TShardList::SizeToBytes(u"12.5kb");
  QLocale::setDefault(LSaved);
  EXPECT_DOUBLE_EQ(LBytes, 12800);
}

TEST(ShardList, ReadsPlacedAndUnassignedRowsInLineOrder)
{
  const auto LList = TShardList::GetAll(QStringLiteral("wiki1 0 p STARTED 3014 31.1mb 192.168.56.10 Stiletto\n"
                                                       "wiki1 0 r UNASSIGNED\r\n"
                                                       "wiki1 1 P STARTED 3013 230b 192.168.56.30 Frankie Raye\n"
                                                       "abc\n"
                                                       "\n"));
  ASSERT_EQ(LList->Count(), 3);
  const TShard* LFirst = LList->Shards(0);
  EXPECT_EQ(LFirst->IndexName(), u"wiki1");
  EXPECT_EQ(LFirst->ShardNumber(), 0);
  EXPECT_TRUE(LFirst->Primary());
  EXPECT_EQ(LFirst->State(), u"STARTED");
  EXPECT_EQ(LFirst->Documents(), 3014);
  EXPECT_DOUBLE_EQ(LFirst->Store(), 31.1 * 1024 * 1024);
  EXPECT_EQ(LFirst->IP(), u"192.168.56.10");
  EXPECT_EQ(LFirst->Node(), u"Stiletto");

  const TShard* LUnassigned = LList->Shards(1);
  EXPECT_FALSE(LUnassigned->Primary());
  EXPECT_EQ(LUnassigned->State(), u"UNASSIGNED");
  EXPECT_EQ(LUnassigned->Documents(), 0);
  EXPECT_EQ(LUnassigned->Store(), 0);
  EXPECT_TRUE(LUnassigned->IP().isEmpty());
  EXPECT_TRUE(LUnassigned->Node().isEmpty());

  EXPECT_TRUE(LList->Shards(2)->Primary());  // "P" counts as primary too
  EXPECT_EQ(LList->Shards(2)->Node(), u"Frankie Raye");
}

// Shards that move or start have more or fewer cells than a settled one;
// none of them may vanish from the table.
TEST(ShardList, KeepsRelocatingAndInitialisingShards)
{
  const auto LList = TShardList::GetAll(ReadFixture(QStringLiteral("es5/cat-shards-relocating.txt")));
  ASSERT_EQ(LList->Count(), 4);
  const TShard* LRelocating = LList->Shards(0);
  EXPECT_EQ(LRelocating->State(), u"RELOCATING");
  EXPECT_EQ(LRelocating->Documents(), 3014);
  EXPECT_DOUBLE_EQ(LRelocating->Store(), 31.1 * 1024 * 1024);
  EXPECT_EQ(LRelocating->IP(), u"192.168.56.10");
  EXPECT_EQ(LRelocating->Node(), u"H5dfFeA -> 192.168.56.30 bGG90GE_Qy2l2Ptc5MC1xg bGG90GE");

  const TShard* LInitialising = LList->Shards(1);
  EXPECT_EQ(LInitialising->State(), u"INITIALIZING");
  EXPECT_EQ(LInitialising->Documents(), 0);
  EXPECT_EQ(LInitialising->Store(), 0);
  EXPECT_EQ(LInitialising->IP(), u"192.168.56.30");
  EXPECT_EQ(LInitialising->Node(), u"bGG90GE");

  EXPECT_EQ(LList->Shards(2)->Node(), u"Frankie Raye");
  EXPECT_DOUBLE_EQ(LList->Shards(2)->Store(), 29.6 * 1024);
  EXPECT_EQ(LList->Shards(3)->State(), u"UNASSIGNED");
}

// The tables servers answer for CatResource: the named columns in that
// order whatever further default columns the version prints, text cells
// left-aligned and figures right-aligned, empty cells padded to their
// column's width; 1.x and 2.x pad every cell and end each line with a blank.
struct TShardRow
{
  const char* Index;
  int Number;
  bool Primary;
  const char* State;
  qint64 Documents;
  double Store;
  const char* IP;
  const char* Node;
};

void ExpectRows(const TShardList& AList, std::initializer_list<TShardRow> ARows)
{
  ASSERT_EQ(AList.Count(), int(ARows.size()));
  int LRow = 0;
  for (const TShardRow& LWant : ARows)
  {
    const TShard* LShard = AList.Shards(LRow++);
    SCOPED_TRACE(testing::Message() << "row " << LRow - 1);
    EXPECT_EQ(LShard->IndexName(), QString::fromUtf8(LWant.Index));
    EXPECT_EQ(LShard->ShardNumber(), LWant.Number);
    EXPECT_EQ(LShard->Primary(), LWant.Primary);
    EXPECT_EQ(LShard->State(), QString::fromUtf8(LWant.State));
    EXPECT_EQ(LShard->Documents(), LWant.Documents);
    EXPECT_DOUBLE_EQ(LShard->Store(), LWant.Store);
    EXPECT_EQ(LShard->IP(), QString::fromUtf8(LWant.IP));
    EXPECT_EQ(LShard->Node(), QString::fromUtf8(LWant.Node));
  }
}

constexpr double CKb = 1024.0;
constexpr double CMb = 1024.0 * 1024.0;
constexpr double CGb = 1024.0 * 1024.0 * 1024.0;

TEST(ShardList, ReadsTheColumnsItAsksForFromCurrentServers)
{
  // As 8.11 and later answer CatResource: no "dataset" column, since it is not named.
  const auto LList = TShardList::GetAll(ReadFixture("es8/cat-shards-h-8.17.txt"));
  ExpectRows(*LList,
             {{"logs-2024.06.01", 0, true, "STARTED", 1250000, 1.1 * CGb, "10.0.0.11", "es-data-1"},
              {"logs-2024.06.01", 0, false, "RELOCATING", 1250000, 1.1 * CGb, "10.0.0.12",
               "es data 2 -> 10.0.0.13 Xq3aD0JwQ8y0Zr3pBq1a6A es data 3"},
              {"logs-2024.06.01", 1, true, "STARTED", 1249873, 1.1 * CGb, "10.0.0.13", "es data 3"},
              {"logs-2024.06.01", 1, false, "INITIALIZING", 0, 0, "10.0.0.11", "es-data-1"},
              {"logs-2024.06.01", 10, false, "UNASSIGNED", 0, 0, "", ""},
              {".ds-metrics-2024.06.01-000001", 0, true, "STARTED", 12, 9.8 * CKb, "10.0.0.12", "es data 2"}});
}

TEST(ShardList, ReadsTheColumnsItAsksForFromPaddedTables)
{
  const auto LList = TShardList::GetAll(ReadFixture("es2/cat-shards-h-2.4.txt"));
  ExpectRows(*LList, {{"wiki1", 0, true, "STARTED", 3014, 31.1 * CMb, "192.168.56.10", "Stiletto"},
                      {"wiki1", 1, true, "RELOCATING", 3013, 29.6 * CMb, "192.168.56.30",
                       "Frankie Raye -> 192.168.56.20 r8ZQuO2NSGmNWbAkFnd6KQ Commander Kraken"},
                      {"wiki1", 1, false, "INITIALIZING", 0, 0, "192.168.56.20", "Commander Kraken"},
                      {"wiki1", 12, false, "UNASSIGNED", 0, 0, "", ""}});
}

TEST(ShardList, CountsPastTwoBillion)
{
  const auto LList = TShardList::GetAll(ReadFixture(QStringLiteral("es7/cat-shards-large.txt")));
  ASSERT_EQ(LList->Count(), 3);
  EXPECT_EQ(LList->Shards(0)->Documents(), 3000000000LL);
  EXPECT_DOUBLE_EQ(LList->Shards(0)->Store(), 1.1 * 1024 * 1024 * 1024 * 1024);
  EXPECT_EQ(LList->Shards(1)->Documents(), 3000000000LL);
  EXPECT_EQ(LList->Shards(1)->Node(), u"node 2 -> 10.0.0.3 Vv8BaBn4TDKPEDFMrz9yWg node 3");
  EXPECT_EQ(LList->Shards(2)->Store(), 999);
}

TEST(ShardList, SkipsLinesTooShortForAShard)
{
  EXPECT_EQ(TShardList::GetAll(QString())->Count(), 0);
  EXPECT_EQ(TShardList::GetAll(QStringLiteral("wiki1 0 p\n  \nx\n"))->Count(), 0);
  // A shard number that is not a number reads 0 but keeps the row.
  const auto LList = TShardList::GetAll(QStringLiteral("wiki1 x r UNASSIGNED\n"));
  ASSERT_EQ(LList->Count(), 1);
  EXPECT_EQ(LList->Shards(0)->ShardNumber(), 0);
}

TEST(ShardList, ListOperationsAndDeepCopy)
{
  auto LList = TShardList::GetAll(QStringLiteral("a 0 p UNASSIGNED\nb 1 r UNASSIGNED\nc 2 r UNASSIGNED\n"));
  EXPECT_THROW(LList->Shards(-1), EArgumentOutOfRange);
  EXPECT_THROW(LList->Shards(3), EArgumentOutOfRange);
  EXPECT_THROW(LList->Delete(3), EArgumentOutOfRange);
  EXPECT_THROW(LList->SetShards(3, std::make_unique<TShard>()), EArgumentOutOfRange);

  auto LCopy = std::make_unique<TShardList>(LList.get());
  LList->Delete(1);
  ASSERT_EQ(LList->Count(), 2);
  EXPECT_EQ(LList->Shards(1)->IndexName(), u"c");
  auto LReplacement = std::make_unique<TShard>();
  LReplacement->SetIndexName(QStringLiteral("z"));
  LList->SetShards(0, std::move(LReplacement));
  EXPECT_EQ(LList->Shards(0)->IndexName(), u"z");
  LList.reset();

  ASSERT_EQ(LCopy->Count(), 3);
  EXPECT_EQ(LCopy->Shards(0)->IndexName(), u"a");
  EXPECT_EQ(LCopy->Shards(1)->IndexName(), u"b");
  EXPECT_EQ(LCopy->Shards(2)->ShardNumber(), 2);
  LCopy->Clear();
  EXPECT_EQ(LCopy->Count(), 0);

  const TShard LDefault(nullptr);
  EXPECT_FALSE(LDefault.Primary());
  EXPECT_EQ(LDefault.Documents(), 0);
  EXPECT_TRUE(LDefault.IndexName().isEmpty());
}
}  // namespace
