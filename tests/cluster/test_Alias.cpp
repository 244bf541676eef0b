/*
 * Checks both directions of alias handling: the text of an alias table parsed into a TAliasList,
 * and a TAliasActionList written out as the JSON body of an alias change. The parsing tests feed
 * GetAll a fixture or an inline table, whose padding matters because cells are cut by the
 * positions of the header's titles. The action tests fill the remove and add halves and compare
 * the resulting text character for character, or expect an exception for a bad filter. Each test
 * builds its own objects, so none depends on another having run.
 */
#include "cluster/Alias.h"

#include "Common/Exceptions.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// Collects the names in list order, so that one comparison covers the number of aliases, their
// grouping and their sorting. Callers use it with ASSERT_EQ before they fetch aliases by position.
QStringList Names(const TAliasList& AList)
{
  QStringList LNames;
  for (int LIndex = 0; LIndex < AList.Count(); ++LIndex)
    LNames << AList.Aliases(LIndex)->AliasName();
  return LNames;
}

// --- reading "_cat/aliases?v" ------------------------------------------------

TEST(AliasList, GroupsTheLinesOfAnAliasAndSortsByOrdinalName)
{
  const auto LList = TAliasList::GetAll(ReadFixture(QStringLiteral("es5/cat-aliases-v-multi.txt")));
  // Ordinal order compares code units: "B" (0x42) comes before "a" (0x61), so the upper-case name
  // leads. An order that ignored case would put a-alias first.
  ASSERT_EQ(Names(*LList), (QStringList{u"B-alias"_qs, u"a-alias"_qs, u"b-alias"_qs}));
  const TAlias* LA = LList->Aliases(1);
  EXPECT_EQ(LA->Indices(), (QStringList{u"x"_qs, u"y"_qs}));
  // Filter and routings come from the alias's first line.
  EXPECT_EQ(LA->Filter(), u"*");
  EXPECT_EQ(LA->RoutingIndex(), u"7");
  EXPECT_EQ(LA->RoutingSearch(), u"7,8");
  const TAlias* LB = LList->Aliases(2);
  EXPECT_EQ(LB->Indices(), QStringList{u"x"_qs});
  EXPECT_TRUE(LB->Filter().isEmpty());
  EXPECT_TRUE(LB->RoutingIndex().isEmpty());
  EXPECT_TRUE(LB->RoutingSearch().isEmpty());
}

// An alias's later lines add their index only: whatever filter and routings
// they show, the first line's values stay, "-" (none) included.
TEST(AliasList, LaterLinesKeepTheFirstLinesFilterAndRoutings)
{
  // The rows are padded for the header added in the loop, whose titles start at 0, 6, 12, 19 and
  // 33. A changed width there would shift values into a neighbouring cell.
  const struct
  {
    const char* Lines;  // the lines of alias "a" after the header
    const char* Filter;
    const char* RoutingIndex;
    const char* RoutingSearch;
  } Cases[] = {
    {"a     x     *      1             1,2\n"
     "a     y     {}     2             3\n",
     "*", "1", "1,2"},
    {"a     x     -      -             -\n"
     "a     y     *      2             3\n",
     "", "", ""},
  };
  for (const auto& Case : Cases)
  {
    const auto LList = TAliasList::GetAll(QStringLiteral("alias index filter routing.index routing.search\n") +
                                          QString::fromUtf8(Case.Lines));
    ASSERT_EQ(LList->Count(), 1);
    const TAlias* LAlias = LList->Aliases(0);
    EXPECT_EQ(LAlias->Indices(), (QStringList{u"x"_qs, u"y"_qs}));
    // The streamed text names the failing case by its rows, since both cases run through the same
    // lines.
    EXPECT_EQ(LAlias->Filter(), QString::fromUtf8(Case.Filter)) << Case.Lines;
    EXPECT_EQ(LAlias->RoutingIndex(), QString::fromUtf8(Case.RoutingIndex)) << Case.Lines;
    EXPECT_EQ(LAlias->RoutingSearch(), QString::fromUtf8(Case.RoutingSearch)) << Case.Lines;
  }
}

// The server pads cells to widths counted in UTF-16 code units; names
// outside ASCII (and outside the basic plane) must not shift the cuts.
TEST(AliasList, CutsColumnsByCharactersNotBytes)
{
  const auto LList = TAliasList::GetAll(ReadFixture(QStringLiteral("es7/cat-aliases-v-unicode.txt")));
  // The order follows the first UTF-16 unit of each name: 0x67, 0x65E5, then the surrogate 0xD83D.
  // The last literal is written in two pieces because "b" is a hex digit and would otherwise be
  // read as part of the escape \xA6.
  ASSERT_EQ(Names(*LList), (QStringList{u"gr\u00f6\u00dfe"_qs, u"\u65e5\u672c\u8a9e"_qs, QString::fromUtf8("\xF0\x9F\x93\xA6" "box")}));
  const TAlias* LGroesse = LList->Aliases(0);
  EXPECT_EQ(LGroesse->Indices(), (QStringList{u"produkte"_qs, u"produkte-2"_qs}));
  EXPECT_EQ(LGroesse->Filter(), u"*");
  // This name takes three UTF-16 units but nine UTF-8 bytes, so cutting by bytes would land six
  // places off in every later column of the row.
  const TAlias* LJapanese = LList->Aliases(1);
  EXPECT_EQ(LJapanese->Indices(), QStringList{u"tokyo"_qs});
  EXPECT_EQ(LJapanese->RoutingIndex(), u"1");
  EXPECT_EQ(LJapanese->RoutingSearch(), u"1,2");
  EXPECT_EQ(LList->Aliases(2)->Indices(), QStringList{u"parcels"_qs});
}

// Servers from 7 on print "is_write_index" after "routing.search"; the
// search routing ends where that column starts.
TEST(AliasList, SearchRoutingStopsAtAFurtherColumn)
{
  // The title routing.search starts at 34 and is_write_index at 49. In the second row "1,2" stands
  // at 34 and "true" at 49, so a cell running to the end of the line would take in "true" as well.
  const QString LText = QStringLiteral("alias  index filter routing.index routing.search is_write_index\n"
                                       "alias1 test1 -      -             -              -\n"
                                       "alias4 test1 -      2             1,2            true\n");
  const auto LList = TAliasList::GetAll(LText);
  ASSERT_EQ(LList->Count(), 2);
  EXPECT_TRUE(LList->Aliases(0)->RoutingSearch().isEmpty());
  EXPECT_EQ(LList->Aliases(1)->RoutingSearch(), u"1,2");
  EXPECT_EQ(LList->Aliases(1)->RoutingIndex(), u"2");
}

// Hand-aligned tables (the server's documentation has them) may start a
// value one character left of its title; the value is not cut in two.
TEST(AliasList, ValueStartingLeftOfItsTitleStaysWhole)
{
  // The titles routing.index and routing.search start at 20 and 34, but "1,2" starts at 33. A
  // plain cut at 34 would leave its "1" in the index routing and only ",2" in the search routing.
  const QString LText = QStringLiteral("alias  index filter routing.index routing.search is_write_index\n"
                                       "alias4 test1 -      2            1,2            -\n");
  const auto LList = TAliasList::GetAll(LText);
  ASSERT_EQ(LList->Count(), 1);
  EXPECT_EQ(LList->Aliases(0)->RoutingIndex(), u"2");
  EXPECT_EQ(LList->Aliases(0)->RoutingSearch(), u"1,2");
}

// The filter cell reaches from its title at 12 up to routing.index at 33. The blank inside the
// JSON stands at 25, within the cell, and must not end the value.
TEST(AliasList, ValuesAreNotSplitAtBlanks)
{
  const QString LText = QStringLiteral("alias index filter               routing.index routing.search\n"
                                       "a     x     {\"term\":{\"k\": \"v\"}}  -             -\n");
  const auto LList = TAliasList::GetAll(LText);
  ASSERT_EQ(LList->Count(), 1);
  EXPECT_EQ(LList->Aliases(0)->Filter(), u"{\"term\":{\"k\": \"v\"}}");
}

TEST(AliasList, EdgeCasesOfTheTable)
{
  // An index cell of "-" adds no index; an empty index cell is added as an empty name.
  const QString LText = QStringLiteral("alias index filter routing.index routing.search\r\n"
                                       "a     -     -      -             -\r\n"
                                       "b           -      -             -\r\n"
                                       "\r\n");
  const auto LList = TAliasList::GetAll(LText);
  // Only two names are expected: the line holding nothing but CR LF must not add an alias with an
  // empty name.
  ASSERT_EQ(Names(*LList), (QStringList{u"a"_qs, u"b"_qs}));
  EXPECT_TRUE(LList->Aliases(0)->Indices().isEmpty());
  // One entry of no length is expected here, unlike the empty list of "a" above. QString compares
  // null and empty as equal, so the entry may be either.
  EXPECT_EQ(LList->Aliases(1)->Indices(), QStringList{QString()});

  // A header alone gives an empty list; no text at all is an error.
  EXPECT_EQ(TAliasList::GetAll(QStringLiteral("alias index filter routing.index routing.search\n"))->Count(), 0);
  EXPECT_THROW(TAliasList::GetAll(QString()), EError);

  // A header that lacks "routing.index" (old documentation wording) leaves
  // empty the columns that title bounds.
  const auto LLegacy = TAliasList::GetAll(QStringLiteral("alias  index filter indexRouting searchRouting\n"
                                                         "alias2 test1 *      -            -\n"));
  ASSERT_EQ(LLegacy->Count(), 1);
  EXPECT_EQ(LLegacy->Aliases(0)->Indices(), QStringList{u"test1"_qs});
  // The row does show "*", but the filter cell ends where routing.index starts; without that title
  // it has no end and stays empty. The index cell lies between two titles that are present and is
  // still read.
  EXPECT_TRUE(LLegacy->Aliases(0)->Filter().isEmpty());
  EXPECT_TRUE(LLegacy->Aliases(0)->RoutingIndex().isEmpty());
  EXPECT_TRUE(LLegacy->Aliases(0)->RoutingSearch().isEmpty());
}

TEST(AliasList, ListOperationsAndDeepCopy)
{
  auto LList = TAliasList::GetAll(ReadFixture(QStringLiteral("es5/cat-aliases-v-multi.txt")));
  EXPECT_EQ(LList->IndexOf(QStringLiteral("a-alias")), 1);
  // Alias names are matched with regard to case, unlike the index names of a TAction below.
  EXPECT_EQ(LList->IndexOf(QStringLiteral("A-ALIAS")), -1);
  EXPECT_THROW(LList->Aliases(3), EArgumentOutOfRange);
  EXPECT_THROW(LList->Delete(-1), EArgumentOutOfRange);

  // The copy is taken before the source is changed, so every later step on the source would show
  // up in it if the two shared alias objects.
  TAliasList LCopy(*LList);
  // Indices() gives access to the alias's own list, so this changes the source in place. The copy
  // must still show only x and y.
  LList->Aliases(1)->Indices().append(QStringLiteral("z"));
  // Removes B-alias and moves a-alias to position 0, where the next call replaces it; b-alias is
  // the only original left.
  LList->Delete(0);
  LList->SetAliases(0, std::make_unique<TAlias>(QStringLiteral("new")));
  EXPECT_EQ(Names(*LList), (QStringList{u"new"_qs, u"b-alias"_qs}));
  // Destroys the source, so that the checks below also show the copy owns its aliases.
  LList.reset();

  ASSERT_EQ(Names(LCopy), (QStringList{u"B-alias"_qs, u"a-alias"_qs, u"b-alias"_qs}));
  EXPECT_EQ(LCopy.Aliases(1)->Indices(), (QStringList{u"x"_qs, u"y"_qs}));
  // The same check one level down: the single alias is copied, then the list holding its original
  // is emptied before the copy is read.
  const TAlias LAliasCopy(*LCopy.Aliases(1));
  LCopy.Clear();
  EXPECT_EQ(LAliasCopy.RoutingSearch(), u"7,8");
  EXPECT_EQ(TAliasList(nullptr).Count(), 0);
}

// --- alias actions -------------------------------------------------------------

struct TBodyCase
{
  // Becomes part of the test's name, so it may hold only letters and digits and must be unique
  // within the suite.
  const char* Name;
  // Left empty, the remove action is dropped from the body, even when RemoveAlias is set.
  QStringList RemoveIndices;
  QString RemoveAlias;
  QStringList AddIndices;
  QString AddAlias;
  // Filter as JSON text. Blank text counts as no filter; otherwise it is parsed and written again,
  // which drops the spaces between its tokens.
  QString AddFilter;
  bool AddWriteIndex;
  QString Body;
  int Major = 0; // the server's major version; 0 when not known
};

// GoogleTest finds this overload through the namespace of TBodyCase, so it has to stay beside the
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TBodyCase& ACase, std::ostream* AStream)
{
  *AStream << ACase.Name;
}

class AliasActionBody : public testing::TestWithParam<TBodyCase>
{
};

// Fills both halves in each case, including those a case leaves empty, so the dropping of empty
// actions is left to ToJsonString.
TEST_P(AliasActionBody, IsTheExactCompactText)
{
  const TBodyCase& LCase = GetParam();
  TAliasActionList LActions;
  for (const QString& LIndex : LCase.RemoveIndices)
    LActions.RemoveList()->Add(LIndex);
  LActions.RemoveList()->SetAliasName(LCase.RemoveAlias);
  for (const QString& LIndex : LCase.AddIndices)
    LActions.AddList()->Add(LIndex);
  LActions.AddList()->SetAliasName(LCase.AddAlias);
  LActions.AddList()->SetFilter(LCase.AddFilter);
  LActions.AddList()->SetWriteIndex(LCase.AddWriteIndex);
  EXPECT_EQ(LActions.ToJsonString(LCase.Major), LCase.Body);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, AliasActionBody,
    testing::Values(
        TBodyCase{"AddOnly", {}, {}, {u"x"_qs, u"y"_qs}, u"a"_qs, {}, false,
                  uR"({"actions":[{"add":{"indices":["x","y"],"alias":"a"}}]})"_qs},
        TBodyCase{"FilterAndWriteIndex", {}, {}, {u"x"_qs}, u"a"_qs, u"  { \"term\" : { \"user\" : \"kimchy\" } } "_qs, true,
                  uR"({"actions":[{"add":{"indices":["x"],"alias":"a","filter":{"term":{"user":"kimchy"}},"is_write_index":true}}]})"_qs},
        TBodyCase{"BlankFilterIsNone", {}, {}, {u"x"_qs}, u"a"_qs, u" \t "_qs, false,
                  uR"({"actions":[{"add":{"indices":["x"],"alias":"a"}}]})"_qs},
        TBodyCase{"RemoveBeforeAdd", {u"old"_qs}, u"a"_qs, {u"new"_qs}, u"a"_qs, {}, false,
                  uR"({"actions":[{"remove":{"indices":["old"],"alias":"a"}},{"add":{"indices":["new"],"alias":"a"}}]})"_qs},
        TBodyCase{"LaterVersionsReadIndices", {u"old"_qs}, u"a"_qs, {u"x"_qs, u"y"_qs}, u"a"_qs, {}, false,
                  uR"({"actions":[{"remove":{"indices":["old"],"alias":"a"}},{"add":{"indices":["x","y"],"alias":"a"}}]})"_qs, 2},
        // 1.x reads one name from "index" only: one action for each index.
        TBodyCase{"Version1ReadsOneIndex", {u"old"_qs}, u"a"_qs, {u"x"_qs, u"y"_qs}, u"a"_qs, u"{\"term\":{\"f\":1}}"_qs, false,
                  uR"({"actions":[{"remove":{"index":"old","alias":"a"}},{"add":{"index":"x","alias":"a","filter":{"term":{"f":1}}}},{"add":{"index":"y","alias":"a","filter":{"term":{"f":1}}}}]})"_qs, 1},
        TBodyCase{"ActionWithoutIndicesContributesNothing", {}, u"gone"_qs, {}, u"a"_qs, {}, true, uR"({"actions":[]})"_qs},
        TBodyCase{"Escapes", {}, {}, {u"q\"uote"_qs, u"back\\slash"_qs}, u"tab\there\u00e9"_qs, {}, false,
                  uR"({"actions":[{"add":{"indices":["q\"uote","back\\slash"],"alias":"tab\there)"_qs + QChar(0xe9) + uR"("}}]})"_qs}),
    [](const testing::TestParamInfo<TBodyCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(AliasAction, FilterThatIsNotAnObjectIsRefused)
{
  TAliasActionList LActions;
  LActions.AddList()->Add(QStringLiteral("x"));
  LActions.AddList()->SetAliasName(QStringLiteral("a"));
  LActions.AddList()->SetFilter(QStringLiteral("{\"term\": "));
  // Written out rather than with EXPECT_THROW because the message is checked as well as the type.
  // The EInvalidCast handler stands first, since handlers are tried in order and the EError one
  // could otherwise take that exception too.
  try
  {
    (void)LActions.ToJsonString();
    FAIL() << "no exception";
  }
  catch (const EInvalidCast&)
  {
    FAIL() << "a text that is not JSON is not a typecast error";
  }
  catch (const EError& AError)
  {
    EXPECT_EQ(AError.Message(), u"Invalid Filter");
  }
  // Well-formed JSON this time, but an array: it gets past parsing and fails on the conversion to
  // an object, hence the other exception.
  LActions.AddList()->SetFilter(QStringLiteral("[1, 2]"));
  EXPECT_THROW((void)LActions.ToJsonString(), EInvalidCast);
  LActions.AddList()->SetFilter(QStringLiteral("\"text\""));
  // Asks the add action directly, showing that the refusal comes from the action itself and not
  // only from the list around it.
  EXPECT_THROW((void)LActions.AddList()->ToJsonObject(), EInvalidCast);
}

TEST(AliasAction, IndexListOperations)
{
  TAction LAction;
  EXPECT_FALSE(LAction.WriteIndex());
  LAction.Add(QStringLiteral("Logs"));
  LAction.Add(QStringLiteral("metrics"));
  // Differs from the first entry only in case and is still kept: Add does not look for duplicates,
  // so the count is 3 and IndexOf reports the first match.
  LAction.Add(QStringLiteral("logs"));
  EXPECT_EQ(LAction.Count(), 3);
  EXPECT_EQ(LAction.IndexOf(QStringLiteral("LOGS")), 0);  // without regard to case
  EXPECT_EQ(LAction.IndexOf(QStringLiteral("none")), -1);
  LAction.Delete(0);
  EXPECT_EQ(LAction.Items(0), u"metrics");
  // After the deletion "metrics" is at 0 and "logs" at 1, so this replaces "logs". Two entries
  // remain, which makes 2 the first position out of range.
  LAction.SetItems(1, QStringLiteral("other"));
  EXPECT_EQ(LAction.Items(1), u"other");
  EXPECT_THROW(LAction.Items(2), EArgumentOutOfRange);
  EXPECT_THROW(LAction.Delete(2), EArgumentOutOfRange);
}
}  // namespace
