/*
 * Checks how the plain-text index table of the server, one line per index with cells separated by
 * blanks, becomes a TElasticIndices list. GetAll takes the text and the major version, which
 * decides how many cells a line must have and whether it holds a UUID; lines that do not fit are
 * dropped without an error, and the rows come back sorted by name. The tests cover the layouts,
 * the conversion of sizes and counts, closed and red indices whose cells are empty, and finally
 * the list's own operations and copies. Parameterised tests use one-line texts or fixtures, and
 * the PrintTo overloads give their cases readable descriptions.
 */
#include "cluster/ElasticIndex.h"

#include "Common/Exceptions.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// Keeps the order of the list, so comparing the result checks the count, the names and the sorting
// in one go.
QStringList Names(const TElasticIndices& AList)
{
  QStringList LNames;
  for (int LIndex = 0; LIndex < AList.Count(); ++LIndex)
    LNames << AList.Indices(LIndex)->IndexName();
  return LNames;
}

// One line of each major version's layout, and what GetAll makes of it.
struct TLayoutCase
{
  int MajorVersion;
  const char* Line;
  int Rows;          // rows expected
  const char* UUID;  // of the row, when there is one
};

// googletest finds this overload by argument-dependent lookup, so it has to be in the namespace of
// the case type. Without it a case would be printed as raw bytes, including pointer values that
// change between runs.
void PrintTo(const TLayoutCase& ACase, std::ostream* AStream)
{
  const QString LLine = QString::fromUtf8(ACase.Line);
  int LCells = 0;
  // The split is at blanks only, so a line ending in " \n" leaves a token that holds just the line
  // break. Trimming keeps it out of the count: CLine9 has nine cells, not ten.
  for (const QString& LToken : LLine.split(u' ', Qt::SkipEmptyParts))
    LCells += LToken.trimmed().isEmpty() ? 0 : 1;
  *AStream << "version " << ACase.MajorVersion << ", " << LCells << " cells";
}

class ElasticIndexLayout : public testing::TestWithParam<TLayoutCase>
{
};

TEST_P(ElasticIndexLayout, TakesTheLinesOfItsVersion)
{
  const auto LList = TElasticIndices::GetAll(QString::fromUtf8(GetParam().Line), GetParam().MajorVersion);
  ASSERT_EQ(LList->Count(), GetParam().Rows);
  // A rejected line leaves no row to look at; for those cases the count above is the whole check.
  if (GetParam().Rows == 1)
  {
    EXPECT_EQ(LList->Indices(0)->IndexName(), u"twitter");
    EXPECT_EQ(LList->Indices(0)->UUID(), QString::fromUtf8(GetParam().UUID));
  }
}

// Nine cells, without a UUID: the layout of versions 1 and 2.
const char* const CLine9 = "yellow open  twitter  5 1 11434    0    32mb    32mb \n";
// Ten cells, with the UUID after the name. The uneven runs of blanks are deliberate input: columns
// are padded, so cells cannot be found by position.
const char* const CLine10 = "yellow open   twitter  u8FNjxh8Rfy_awN11oDKYQ   1   1       1200            0     88.1kb         88.1kb\n";
// Eleven cells: the ten of the previous line and one more size at the end.
const char* const CLine11 = "yellow open twitter u8FNjxh8Rfy_awN11oDKYQ 1 1 1200 0 88.1kb 88.1kb 88.1kb\n";

// Versions 1 and 2 want nine cells, 5 to 7 exactly ten, and 8 also takes a longer line, as does 9.
// Versions 0, 3 and 4 give no rows even for a line that another version accepts. The last case has
// nine cells including a UUID, so one size is missing and version 7 drops it.
INSTANTIATE_TEST_SUITE_P(
    Versions, ElasticIndexLayout,
    testing::Values(TLayoutCase{1, CLine9, 1, ""}, TLayoutCase{2, CLine9, 1, ""}, TLayoutCase{2, CLine10, 0, ""},
                    TLayoutCase{5, CLine10, 1, "u8FNjxh8Rfy_awN11oDKYQ"}, TLayoutCase{6, CLine10, 1, "u8FNjxh8Rfy_awN11oDKYQ"},
                    TLayoutCase{7, CLine10, 1, "u8FNjxh8Rfy_awN11oDKYQ"}, TLayoutCase{7, CLine9, 0, ""},
                    TLayoutCase{7, CLine11, 0, ""}, TLayoutCase{8, CLine10, 1, "u8FNjxh8Rfy_awN11oDKYQ"},
                    TLayoutCase{8, CLine11, 1, "u8FNjxh8Rfy_awN11oDKYQ"}, TLayoutCase{9, CLine11, 1, "u8FNjxh8Rfy_awN11oDKYQ"},
                    TLayoutCase{0, CLine10, 0, ""}, TLayoutCase{3, CLine9, 0, ""}, TLayoutCase{4, CLine10, 0, ""},
                    TLayoutCase{7, "yellow open twitter u8FNjxh8Rfy_awN11oDKYQ 1 1 1200 0 88.1kb\n", 0, ""}));

TEST(ElasticIndices, ReadsEveryFigureOfARow)
{
  const auto LList = TElasticIndices::GetAll(QString::fromUtf8(CLine10), 7);
  ASSERT_EQ(LList->Count(), 1);
  const TElasticIndex* LIndex = LList->Indices(0);
  EXPECT_EQ(LIndex->Health(), u"yellow");
  EXPECT_EQ(LIndex->Status(), u"open");
  EXPECT_EQ(LIndex->PRI(), 1);
  EXPECT_EQ(LIndex->Rep(), 1);
  EXPECT_EQ(LIndex->DocCount(), 1200);
  EXPECT_EQ(LIndex->DeletedDocCount(), 0);
  // Kilobytes of 1000 bytes: what the server shows as 88.1kb (of 1024 bytes) is 90.2144.
  EXPECT_DOUBLE_EQ(LIndex->StoreSize(), 90.2144);
  EXPECT_DOUBLE_EQ(LIndex->PrimaryStoreSize(), 90.2144);
}

struct TSizeCase
{
  const char* Size;
  double Kilobytes;
};

void PrintTo(const TSizeCase& ACase, std::ostream* AStream)
{
  *AStream << '"' << ACase.Size << '"';
}

class ElasticIndexSize : public testing::TestWithParam<TSizeCase>
{
};

TEST_P(ElasticIndexSize, HoldsKilobytesOf1000Bytes)
{
  // arg() replaces both occurrences of %1, so the two size cells are equal. The line has nine
  // cells, which is why it is read as version 2 below.
  const QString LLine = QStringLiteral("green open i 1 0 1 0 %1 %1\n").arg(QString::fromUtf8(GetParam().Size));
  const auto LList = TElasticIndices::GetAll(LLine, 2);
  ASSERT_EQ(LList->Count(), 1);
  EXPECT_DOUBLE_EQ(LList->Indices(0)->StoreSize(), GetParam().Kilobytes);
  EXPECT_DOUBLE_EQ(LList->Indices(0)->PrimaryStoreSize(), GetParam().Kilobytes);
}

// A size without a unit is in bytes: 12015 gives 12.015. Units are steps of 1024 bytes, the result
// is in steps of 1000: 12.5kb is 12.5 * 1.024 = 12.8, and 1.2mb is 1.2 * 1048.576 = 1258.2912. The
// products start with 2.0 so that they are computed as doubles; four int factors of 1024 would
// overflow.
INSTANTIATE_TEST_SUITE_P(Sizes, ElasticIndexSize,
                         testing::Values(TSizeCase{"12015", 12.015}, TSizeCase{"158843725", 158843.725},
                                         TSizeCase{"5629499534213120", 5629499534213.12}, TSizeCase{"0", 0},
                                         TSizeCase{"230b", 0.23}, TSizeCase{"12.5kb", 12.8}, TSizeCase{"1.2mb", 1.2 * 1048.576},
                                         TSizeCase{"2pb", 2.0 * 1024 * 1024 * 1024 * 1024 * 1.024}, TSizeCase{"-", 0}));

TEST(ElasticIndices, CountsPastTwoBillion)
{
  const auto LList = TElasticIndices::GetAll(ReadFixture(QStringLiteral("es5/cat-indices-closed.txt")), 5);
  ASSERT_EQ(LList->Count(), 3);
  EXPECT_EQ(LList->Indices(1)->IndexName(), u"big");
  // Past the int limit of 2147483647, so both the parsing and the getter have to use 64 bits.
  EXPECT_EQ(LList->Indices(1)->DocCount(), 3000000000LL);
  // 1.5 terabytes of 1024-steps: three factors of 1024 lead down to kilobytes, and 1.024 turns
  // those into kilobytes of 1000 bytes.
  EXPECT_DOUBLE_EQ(LList->Indices(1)->StoreSize(), 1.5 * 1024 * 1024 * 1024 * 1.024);
  // A count that is not a number at all still reads 0.
  const auto LOdd = TElasticIndices::GetAll(QStringLiteral("green open i 1 0 lots 99999999999999999999 1kb 1kb\n"), 2);
  // Unreadable counts do not cost the row: the line has its nine cells and stays in the list.
  ASSERT_EQ(LOdd->Count(), 1);
  EXPECT_EQ(LOdd->Indices(0)->DocCount(), 0);
  // Twenty nines exceed even 64 bits. The result is 0, neither a wrapped value nor the largest
  // possible one.
  EXPECT_EQ(LOdd->Indices(0)->DeletedDocCount(), 0);
}

// A closed index (and an open one whose primaries are all unassigned) has
// empty figure cells; its row stays in the list with the figures it has.
struct TClosedCase
{
  int MajorVersion;
  const char* Fixture;
  const char* ClosedName;
  const char* ClosedHealth;
  // 0 where the server leaves the cell empty, as in the cases for versions 1 to 6; in those for 7
  // and 8 the closed index still shows its shard and replica numbers.
  int ClosedPRI;
  int ClosedRep;
  int Rows;
};

void PrintTo(const TClosedCase& ACase, std::ostream* AStream)
{
  *AStream << ACase.Fixture;
}

class ElasticIndexClosed : public testing::TestWithParam<TClosedCase>
{
};

TEST_P(ElasticIndexClosed, KeepsClosedIndicesAsRowsWithEmptyFigures)
{
  const TClosedCase& LCase = GetParam();
  const auto LList = TElasticIndices::GetAll(ReadFixture(QString::fromUtf8(LCase.Fixture)), LCase.MajorVersion);
  ASSERT_EQ(LList->Count(), LCase.Rows);
  // The closed index is looked up by name because its position depends on how the names of the
  // fixture sort. The pointer stays null if the row was dropped, and the ASSERT below catches that
  // before it is used.
  const TElasticIndex* LClosed = nullptr;
  for (int LIndex = 0; LIndex < LList->Count(); ++LIndex)
  {
    if (LList->Indices(LIndex)->IndexName() == QString::fromUtf8(LCase.ClosedName))
      LClosed = LList->Indices(LIndex);
  }
  ASSERT_NE(LClosed, nullptr);
  EXPECT_EQ(LClosed->Status(), u"close");
  EXPECT_EQ(LClosed->Health(), QString::fromUtf8(LCase.ClosedHealth));
  EXPECT_EQ(LClosed->PRI(), LCase.ClosedPRI);
  EXPECT_EQ(LClosed->Rep(), LCase.ClosedRep);
  EXPECT_EQ(LClosed->DocCount(), 0);
  EXPECT_EQ(LClosed->StoreSize(), 0);
  // The UUID cell exists from version 5 on, so an empty UUID is right for versions 1 and 2 and
  // wrong for the later ones.
  EXPECT_EQ(LClosed->UUID().isEmpty(), LCase.MajorVersion < 5);
}

INSTANTIATE_TEST_SUITE_P(Versions, ElasticIndexClosed,
                         testing::Values(TClosedCase{1, "es1/cat-indices-closed.txt", "logs-2014.12.31", "", 0, 0, 3},
                                         TClosedCase{2, "es2/cat-indices-closed.txt", "archive", "", 0, 0, 3},
                                         TClosedCase{5, "es5/cat-indices-closed.txt", "archive", "", 0, 0, 3},
                                         TClosedCase{6, "es6/cat-indices-closed-red.txt", "archive", "", 0, 0, 3},
                                         TClosedCase{7, "es7/cat-indices-closed.txt", "my-index-000003", "green", 1, 1, 3},
                                         TClosedCase{8, "es8/cat-indices-extra-columns.txt", "my-index-000003", "green", 1, 1, 3}));

TEST(ElasticIndices, KeepsARedIndexWithoutStatistics)
{
  const auto LList = TElasticIndices::GetAll(ReadFixture(QStringLiteral("es6/cat-indices-closed-red.txt")), 6);
  ASSERT_EQ(Names(*LList), (QStringList{u"archive"_qs, u"broken"_qs, u"orders"_qs}));
  // An open index without statistics: the document and size cells are empty, yet health, status,
  // UUID, primaries and replicas must still land in their own members and not slide into
  // neighbouring ones.
  const TElasticIndex* LBroken = LList->Indices(1);
  EXPECT_EQ(LBroken->Health(), u"red");
  EXPECT_EQ(LBroken->Status(), u"open");
  EXPECT_EQ(LBroken->UUID(), u"Kd82hfQ0Rz2x9cVbN1mPqw");
  EXPECT_EQ(LBroken->PRI(), 2);
  EXPECT_EQ(LBroken->Rep(), 1);
  EXPECT_EQ(LList->Indices(2)->DeletedDocCount(), 17);
  // 620.5 megabytes give 620.5 * 1048.576 = 650641.408 kilobytes of 1000 bytes.
  EXPECT_DOUBLE_EQ(LList->Indices(2)->PrimaryStoreSize(), 620.5 * 1048.576);
}

TEST(ElasticIndices, Version8IgnoresColumnsAfterThePrimaryStoreSize)
{
  const auto LList = TElasticIndices::GetAll(ReadFixture(QStringLiteral("es8/cat-indices-extra-columns.txt")), 8);
  ASSERT_EQ(Names(*LList), (QStringList{u"logs-2099"_qs, u"my-index-000001"_qs, u"my-index-000003"_qs}));
  EXPECT_EQ(LList->Indices(0)->DocCount(), 2500000000LL);
  EXPECT_EQ(LList->Indices(0)->DeletedDocCount(), 7);
  EXPECT_DOUBLE_EQ(LList->Indices(0)->StoreSize(), 2.0 * 1024 * 1024 * 1024 * 1024 * 1.024);
  EXPECT_DOUBLE_EQ(LList->Indices(1)->PrimaryStoreSize(), 90.2144);
}

TEST(ElasticIndices, ShortLinesThatAreNotIndicesAreSkipped)
{
  // Too few cells without a status word, or figures but not all of them.
  const QString LText = QStringLiteral("green twitter\n"
                                       "green open twitter 1 1 1200\n"
                                       "\n"
                                       "   \n");
  // The first line has two cells, the second six, and the others are blank. None of them raises;
  // they just add no row.
  EXPECT_EQ(TElasticIndices::GetAll(LText, 2)->Count(), 0);
  // Unlike the JSON readers, an empty text is a valid answer here and means that there are no
  // indices.
  EXPECT_EQ(TElasticIndices::GetAll(QString(), 7)->Count(), 0);
}

TEST(ElasticIndices, SortsByOrdinalName)
{
  const QString LText = QStringLiteral("green open beta 1 0 0 0 0b 0b\n"
                                       "green open Alpha 1 0 0 0 0b 0b\n"
                                       "green open alpha 1 0 0 0 0b 0b\n"
                                       "green open 10 1 0 0 0 0b 0b\n"
                                       "green open \u00e9t\u00e9 1 0 0 0 0b 0b\n");
  const auto LList = TElasticIndices::GetAll(LText, 1);
  // Sorted by character code, independent of the locale: "1" is 0x31, "A" 0x41, "a" 0x61, "b" 0x62
  // and the accented e 0xE9. A language-aware sort would put the last name between "beta" and the
  // other names or elsewhere, depending on the system.
  EXPECT_EQ(Names(*LList), (QStringList{u"10"_qs, u"Alpha"_qs, u"alpha"_qs, u"beta"_qs, u"\u00e9t\u00e9"_qs}));
}

TEST(ElasticIndices, ListOperationsAndDeepCopy)
{
  auto LList = TElasticIndices::GetAll(ReadFixture(QStringLiteral("es7/cat-indices-closed.txt")), 7);
  ASSERT_EQ(LList->Count(), 3);
  EXPECT_THROW(LList->Indices(3), EArgumentOutOfRange);
  EXPECT_THROW(LList->Indices(-1), EArgumentOutOfRange);
  EXPECT_THROW(LList->SetIndices(3, std::make_unique<TElasticIndex>()), EArgumentOutOfRange);

  // Taken before the source is changed, so the names checked after the reset must be those first
  // read.
  auto LCopy = std::make_unique<TElasticIndices>(LList.get());
  auto LReplacement = std::make_unique<TElasticIndex>();
  LReplacement->SetIndexName(QStringLiteral("zz"));
  // Replacing a row does not sort again: "zz" stays at position 0. Sorting belongs to GetAll.
  LList->SetIndices(0, std::move(LReplacement));
  EXPECT_EQ(LList->Indices(0)->IndexName(), u"zz");
  LList->Add(std::make_unique<TElasticIndex>());
  LList.reset();

  // "My-Index-000002" comes first although its number is higher, because capital letters precede
  // small ones by character code.
  EXPECT_EQ(Names(*LCopy), (QStringList{u"My-Index-000002"_qs, u"my-index-000001"_qs, u"my-index-000003"_qs}));
  EXPECT_EQ(LCopy->Indices(1)->UUID(), u"u8FNjxh8Rfy_awN11oDKYQ");
  LCopy->Clear();
  EXPECT_EQ(LCopy->Count(), 0);

  const TElasticIndex LDefault(nullptr);
  EXPECT_TRUE(LDefault.IndexName().isEmpty());
  EXPECT_EQ(LDefault.DocCount(), 0);
  EXPECT_EQ(LDefault.StoreSize(), 0);
}
}  // namespace
