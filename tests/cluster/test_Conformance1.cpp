// Runs the parsers of the index list, aliases, shards, mappings and search
// results over real server documents of every major version (the recorded
// fixtures beside the repository) and checks figures read off those files by
// hand. The folder is not part of the repository; without it the tests skip.

#include "cluster/Alias.h"
#include "cluster/ElasticIndex.h"
#include "cluster/ElasticMapping.h"
#include "cluster/ElasticSearchResults.h"
#include "cluster/Shard.h"

#include "Common/Exceptions.h"
#include "Common/JsonValue.h"
#include "Common/FileLogger.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

namespace
{
// Shared base of the tests below: it skips them when the recorded documents are absent and offers
// a reader that drops a table's header line.
class Conformance1 : public testing::Test
{
protected:
  // GoogleTest does not run the body of a test whose SetUp was skipped, so the tests can read
  // files without checking for the folder again.
  void SetUp() override { SKIP_WITHOUT_SHARED_FIXTURES(); }

  // A "?v" table without its header line: the program asks for
  // "_cat/indices" without "v", so what it reads has no header.
  static QString ReadWithoutHeader(const QString& ARelativePath)
  {
    const QString LText = ReadSharedFixture(ARelativePath);
    // Keeps what follows the first line feed. Without a line feed indexOf gives -1, the start
    // becomes 0 and the whole text is returned.
    return LText.mid(LText.indexOf(u'\n') + 1);
  }
};

// Comparing the result with a list checks count and order in one step, so the row indexes used
// afterwards are known to exist.
QStringList IndexNames(const TElasticIndices& AList)
{
  QStringList LNames;
  for (int LIndex = 0; LIndex < AList.Count(); ++LIndex)
    LNames << AList.Indices(LIndex)->IndexName();
  return LNames;
}

// Kilobytes of 1000 bytes of a size given in a unit of AUnit bytes.
constexpr double Mb = 1024.0 * 1024.0;
// The server's units are binary but the list holds thousands of bytes, so Kb(32, Mb) is 32 *
// 1048576 / 1000 = 33554.432, and Kb(88.1, 1024) is 90.2144.
double Kb(double AValue, double AUnit)
{
  return AValue * AUnit / 1000.0;
}

// Checks one row in full. The total store size comes before the primary one, and the status is
// fixed to "open" because each expected row has it.
void ExpectIndex(const TElasticIndex* AIndex, const char* AHealth, const char* AName, const char* AUUID, int APRI, int ARep, qint64 ADocs,
                 qint64 ADeleted, double AStoreKb, double APrimaryStoreKb)
{
  SCOPED_TRACE(AName);
  EXPECT_EQ(AIndex->Health(), QString::fromUtf8(AHealth));
  EXPECT_EQ(AIndex->Status(), u"open");
  EXPECT_EQ(AIndex->IndexName(), QString::fromUtf8(AName));
  EXPECT_EQ(AIndex->UUID(), QString::fromUtf8(AUUID));
  EXPECT_EQ(AIndex->PRI(), APRI);
  EXPECT_EQ(AIndex->Rep(), ARep);
  EXPECT_EQ(AIndex->DocCount(), ADocs);
  EXPECT_EQ(AIndex->DeletedDocCount(), ADeleted);
  // Compares with a tolerance of a few units in the last place, since the parser may multiply and
  // divide in another order than Kb does.
  EXPECT_DOUBLE_EQ(AIndex->StoreSize(), AStoreKb);
  EXPECT_DOUBLE_EQ(AIndex->PrimaryStoreSize(), APrimaryStoreKb);
}

// --- _cat/indices ------------------------------------------------------------------

TEST_F(Conformance1, CatIndicesVersions1And2)
{
  // Both versions are expected to give the same rows, so one set of figures serves both; the empty
  // UUID arguments stand for a column these tables lack.
  for (const QString& LFolder : {QStringLiteral("es1"), QStringLiteral("es2")})
  {
    SCOPED_TRACE(LFolder.toStdString());
    // The version number is passed along because the parser cannot be told the table layout by the
    // text alone here: no header line is given to it.
    const int LVersion = LFolder == u"es1" ? 1 : 2;
    const auto LPlain =
        TElasticIndices::GetAll(ReadSharedFixture(LFolder + QStringLiteral("/cat-indices.txt")), LVersion);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro arguments at the comma.
    ASSERT_EQ(IndexNames(*LPlain), (QStringList{u"twitter"_qs, u"wiki"_qs}));
    // Sizes with a unit (binary, as the server means them), held in kilobytes of 1000 bytes.
    ExpectIndex(LPlain->Indices(0), "yellow", "twitter", "", 5, 1, 11434, 0, Kb(32, Mb), Kb(32, Mb));
    // A size with a unit carries one decimal at most: 151.4 MB gives 158754.4064, while the "wiki"
    // row of the byte table below gives 158843.725.
    ExpectIndex(LPlain->Indices(1), "yellow", "wiki", "", 2, 1, 6401, 1115, Kb(151.4, Mb), Kb(151.4, Mb));

    const auto LVerbose = TElasticIndices::GetAll(ReadWithoutHeader(LFolder + QStringLiteral("/cat-indices-v.txt")), LVersion);
    ASSERT_EQ(IndexNames(*LVerbose), (QStringList{u"twitter"_qs, u"twitter2"_qs}));
    // With one replica the total of 64 MB is twice the primary 32 MB, so swapped size columns
    // would be noticed. In "twitter2", without replicas, both are equal.
    ExpectIndex(LVerbose->Indices(0), "green", "twitter", "", 5, 1, 11434, 0, Kb(64, Mb), Kb(32, Mb));
    ExpectIndex(LVerbose->Indices(1), "green", "twitter2", "", 2, 0, 2030, 0, Kb(5.8, Mb), Kb(5.8, Mb));
  }

  // Sizes in exact bytes ("?bytes=b", as the program asks for them): the bytes divided by 1000.
  const auto LBytes = TElasticIndices::GetAll(ReadSharedFixture(QStringLiteral("es1/cat-indices-bytes-b.txt")), 1);
  ASSERT_EQ(IndexNames(*LBytes), (QStringList{u"twitter"_qs, u"twitter2"_qs, u"wiki"_qs}));
  // Here 67155.614 stands for 67155614 bytes. Row 1, "twitter2", is checked by name alone.
  ExpectIndex(LBytes->Indices(0), "green", "twitter", "", 5, 1, 11434, 0, 67155.614, 33577.857);
  ExpectIndex(LBytes->Indices(2), "green", "wiki", "", 2, 0, 6401, 1115, 158843.725, 158843.725);

  // Tables of other columns ("h=i,tm") give no rows rather than wrong ones.
  EXPECT_EQ(TElasticIndices::GetAll(ReadSharedFixture(QStringLiteral("es1/cat-indices-v-h-i-tm.txt")), 1)->Count(), 0);
}

// From version 5 on the rows carry a UUID, and the four tables differ just in index names and in
// one shard count, so the figures are shared.
TEST_F(Conformance1, CatIndicesVersions5To8)
{
  struct TCase
  {
    // Passed to the parser as the server version, and also used below to pick the expected shard
    // count.
    int Version;
    const char* File;
    const char* First;
    const char* Second;
  };
  const TCase LCases[] = {{5, "es5/cat-indices-v.txt", "twitter", "twitter2"},
                          {6, "es6/cat-indices-v.txt", "twitter", "twitter2"},
                          {7, "es7/cat-indices-v.txt", "my-index-000001", "my-index-000002"},
                          {8, "es8/cat-indices-v.txt", "my-index-000001", "my-index-000002"}};
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(LCase.File);
    const auto LList = TElasticIndices::GetAll(ReadWithoutHeader(QString::fromUtf8(LCase.File)), LCase.Version);
    ASSERT_EQ(LList->Count(), 2);
    ExpectIndex(LList->Indices(0), "yellow", LCase.First, "u8FNjxh8Rfy_awN11oDKYQ", 1, 1, 1200, 0, Kb(88.1, 1024),
                Kb(88.1, 1024));
    // The second index has five primary shards in the tables of versions 5 and 6 and one in those
    // of 7 and 8, in line with the server's changed default. Its size of 0.26 stands for 260
    // bytes.
    ExpectIndex(LList->Indices(1), "green", LCase.Second, "nYFWZEO7TUiOjLQXBaYJpA", LCase.Version == 5 || LCase.Version == 6 ? 5 : 1,
                0, 0, 0, 0.26, 0.26);
  }
  // A table filtered by health has the same columns, so it is read like a full one and simply has
  // fewer rows.
  const auto LYellow = TElasticIndices::GetAll(ReadWithoutHeader(QStringLiteral("es6/cat-indices-v-health-yellow.txt")), 6);
  ASSERT_EQ(IndexNames(*LYellow), QStringList{u"twitter"_qs});

  // These texts are passed with whatever first line they have; neither a title line nor rows of
  // foreign columns may turn into an index.
  EXPECT_EQ(TElasticIndices::GetAll(ReadSharedFixture(QStringLiteral("es5/cat-indices-v-h-i-tm.txt")), 5)->Count(), 0);
  EXPECT_EQ(TElasticIndices::GetAll(ReadSharedFixture(QStringLiteral("es5/cat-indices-v-h-mt.txt")), 5)->Count(), 0);
}

// The columns the program asks for by name ("h") are columns of the real
// tables of each version: the titles of their "?v" header lines, the keys
// of their JSON rows.
QStringList RequestedColumns(const QString& AResource)
{
  // Skips the three characters of "?h=" and reads up to the next "&": a resource ending in
  // "?h=a,b&x=1" would give a and b. The column list must therefore come first in the query and be
  // followed by another parameter.
  const qsizetype LFrom = AResource.indexOf(QLatin1String("?h=")) + 3;
  return AResource.mid(LFrom, AResource.indexOf(u'&', LFrom) - LFrom).split(u',');
}

TEST_F(Conformance1, RequestedColumnsAreTheServersOwn)
{
  // Each file is paired with its version because CatResource takes the version and may ask for
  // different columns.
  const std::pair<int, const char*> LIndexTables[] = {{1, "es1/cat-indices-v.txt"}, {2, "es2/cat-indices-v.txt"},
                                                      {5, "es5/cat-indices-v.txt"}, {6, "es6/cat-indices-v.txt"},
                                                      {7, "es7/cat-indices-v.txt"}, {8, "es8/cat-indices-v.txt"}};
  for (const auto& [LVersion, LFile] : LIndexTables)
  {
    SCOPED_TRACE(LFile);
    const QString LText = ReadSharedFixture(QString::fromUtf8(LFile));
    // Titles are padded with runs of blanks to line up the columns, so the empty parts between
    // them have to be dropped.
    const QStringList LTitles = LText.left(LText.indexOf(u'\n')).split(u' ', Qt::SkipEmptyParts);
    // A subset check: the table may have more columns than are requested, and their order is not
    // compared. The shard check below is stricter.
    for (const QString& LColumn : RequestedColumns(TElasticIndices::CatResource(LVersion)))
      EXPECT_TRUE(LTitles.contains(LColumn)) << LColumn.toStdString();
  }
  for (const char* LFile : {"es7/cat-shards-format-json-7.15.0.json", "es8/cat-shards-format-json-dataset-docs.json"})
  {
    SCOPED_TRACE(LFile);
    // The keys of the first row stand for the whole table, so each file needs at least one row.
    const TJsonValue LRow = TJsonValue::Parse(ReadSharedFixture(QString::fromUtf8(LFile))).At(0);
    QStringList LKeys;
    // Members() has to give the keys in document order, because the comparison below depends on
    // the sequence.
    for (const TJsonValue::TMember& LMember : LRow.Members())
      LKeys << LMember.first;
    // The same columns in the same order, less those not asked for (8.11's "dataset").
    QStringList LAsked = LKeys;
    // removeAll leaves a list without this key as it is, so no case distinction between the two
    // files is needed.
    LAsked.removeAll(u"dataset"_qs);
    // Full equality: a column added to, dropped from or moved within the requested list fails here
    // until it matches the server's order again.
    EXPECT_EQ(RequestedColumns(TShardList::CatResource()), LAsked);
  }
}

// --- _cat/aliases?v ------------------------------------------------------------------

TEST_F(Conformance1, CatAliases)
{
  struct TCase
  {
    const char* File;
    bool RoutingTitles;  // the 1.7 documentation's header uses older titles
  };
  // The first row has titles the parser does not take for routing columns, which leads to the
  // other branch below; names and indices must be read from it all the same.
  const TCase LCases[] = {{"es1/cat-aliases-v-legacy-header.txt", false},
                          {"es5/cat-aliases-v.txt", true},
                          {"es6/cat-aliases-v.txt", true},
                          {"es7/cat-aliases-v.txt", true},
                          {"es8/cat-aliases-v.txt", true}};
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(LCase.File);
    // Unlike the index list, the alias list is given the text with its header, since the position
    // of the titles decides where the columns lie.
    const auto LList = TAliasList::GetAll(ReadSharedFixture(QString::fromUtf8(LCase.File)));
    ASSERT_EQ(LList->Count(), 4);
    for (int LIndex = 0; LIndex < 4; ++LIndex)
    {
      // The loop index starts at 0 and the alias names at 1, so row 0 is "alias1".
      EXPECT_EQ(LList->Aliases(LIndex)->AliasName(), QStringLiteral("alias%1").arg(LIndex + 1));
      EXPECT_EQ(LList->Aliases(LIndex)->Indices(), QStringList{u"test1"_qs});
    }
    if (LCase.RoutingTitles)
    {
      EXPECT_TRUE(LList->Aliases(0)->Filter().isEmpty());
      EXPECT_EQ(LList->Aliases(1)->Filter(), u"*");
      // In this row index and search routing are equal. The next row has "2" and "1,2", which
      // tells the two columns apart and shows that a list with a comma stays one text.
      EXPECT_EQ(LList->Aliases(2)->RoutingIndex(), u"1");
      EXPECT_EQ(LList->Aliases(2)->RoutingSearch(), u"1");
      EXPECT_EQ(LList->Aliases(3)->RoutingIndex(), u"2");
      EXPECT_EQ(LList->Aliases(3)->RoutingSearch(), u"1,2");  // "is_write_index" is not part of it
      EXPECT_TRUE(LList->Aliases(0)->RoutingSearch().isEmpty());
    }
    else
    {
      // Without "routing.index" and "routing.search" titles the columns they bound are empty.
      EXPECT_TRUE(LList->Aliases(1)->Filter().isEmpty());
      EXPECT_TRUE(LList->Aliases(3)->RoutingIndex().isEmpty());
      EXPECT_TRUE(LList->Aliases(3)->RoutingSearch().isEmpty());
    }
  }
}

// --- _cat/shards -------------------------------------------------------------------------

void ExpectShard(const TShard* AShard, const char* AIndex, int ANumber, bool APrimary, const char* AState, qint64 ADocs, double AStore,
                 const char* AIP, const char* ANode)
{
  // The state is part of the trace because two rows may share index and shard number and differ in
  // their role. At least one operand must be a std::string, as two C strings cannot be added.
  SCOPED_TRACE(std::string(AIndex) + " " + AState);
  EXPECT_EQ(AShard->IndexName(), QString::fromUtf8(AIndex));
  EXPECT_EQ(AShard->ShardNumber(), ANumber);
  EXPECT_EQ(AShard->Primary(), APrimary);
  EXPECT_EQ(AShard->State(), QString::fromUtf8(AState));
  EXPECT_EQ(AShard->Documents(), ADocs);
  // Shard sizes are held in bytes, not in thousands of bytes as in the index list: 31.1 MB is 31.1
  // * 1048576 = 32610713.6, with the fraction kept.
  EXPECT_DOUBLE_EQ(AShard->Store(), AStore);
  EXPECT_EQ(AShard->IP(), QString::fromUtf8(AIP));
  EXPECT_EQ(AShard->Node(), QString::fromUtf8(ANode));
}

constexpr double CMb = 1024.0 * 1024.0;

TEST_F(Conformance1, CatShards)
{
  // Node names with blanks.
  const auto LEs1 = TShardList::GetAll(ReadSharedFixture(QStringLiteral("es1/cat-shards.txt")));
  ASSERT_EQ(LEs1->Count(), 3);
  ExpectShard(LEs1->Shards(0), "wiki1", 0, true, "STARTED", 3014, 31.1 * CMb, "192.168.56.10", "Stiletto");
  // The node name has two words, so it must be read as the rest of the line after the IP address
  // and not as a single blank-separated column.
  ExpectShard(LEs1->Shards(1), "wiki1", 1, true, "STARTED", 3013, 29.6 * CMb, "192.168.56.30", "Frankie Raye");
  ExpectShard(LEs1->Shards(2), "wiki1", 2, true, "STARTED", 3973, 38.1 * CMb, "192.168.56.20", "Commander Kraken");

  const auto LEs5 = TShardList::GetAll(ReadSharedFixture(QStringLiteral("es5/cat-shards.txt")));
  ASSERT_EQ(LEs5->Count(), 2);
  ExpectShard(LEs5->Shards(0), "twitter", 0, true, "STARTED", 3014, 31.1 * CMb, "192.168.56.10", "H5dfFeA");
  // An unassigned replica has no documents, size, address or node yet, so numbers are expected as
  // 0 and texts as empty. It shares shard number 0 with the primary above.
  ExpectShard(LEs5->Shards(1), "twitter", 0, false, "UNASSIGNED", 0, 0, "", "");

  // The row is the same in all three versions apart from the index name, so the name is the one
  // figure stored per file.
  const std::pair<const char*, const char*> LSingle[] = {
      {"es6/cat-shards.txt", "twitter"}, {"es7/cat-shards.txt", "my-index-000001"}, {"es8/cat-shards.txt", "my-index-000001"}};
  for (const auto& [LFile, LIndex] : LSingle)
  {
    SCOPED_TRACE(LFile);
    const auto LList = TShardList::GetAll(ReadSharedFixture(QString::fromUtf8(LFile)));
    ASSERT_EQ(LList->Count(), 1);
    ExpectShard(LList->Shards(0), LIndex, 0, true, "STARTED", 3014, 31.1 * CMb, "192.168.56.10", "H5dfFeA");
  }

  const std::pair<const char*, const char*> LInitialising[] = {{"es5/cat-shards-initializing.txt", "twitter"},
                                                               {"es6/cat-shards-initializing.txt", "twitter"},
                                                               {"es7/cat-shards-initializing.txt", "my-index-000001"},
                                                               {"es8/cat-shards-initializing.txt", "my-index-000001"}};
  for (const auto& [LFile, LIndex] : LInitialising)
  {
    SCOPED_TRACE(LFile);
    const auto LList = TShardList::GetAll(ReadSharedFixture(QString::fromUtf8(LFile)));
    ASSERT_EQ(LList->Count(), 2);
    ExpectShard(LList->Shards(0), LIndex, 0, true, "STARTED", 3014, 31.1 * CMb, "192.168.56.10", "H5dfFeA");
    // A replica still being set up has a node and a size, 14.3 MB or 14994636.8 bytes, while its
    // document count is 0, so a count of 0 does not mean an unassigned shard.
    ExpectShard(LList->Shards(1), LIndex, 0, false, "INITIALIZING", 0, 14.3 * CMb, "192.168.56.30", "bGG90GE");
  }
}

// --- mappings --------------------------------------------------------------------------------

TEST_F(Conformance1, MappingsTyped)
{
  // The documents of both versions give the same mapping except for the date format, which is
  // compared separately at the end of the loop.
  for (const QString& LFolder : {QStringLiteral("es1"), QStringLiteral("es2")})
  {
    SCOPED_TRACE(LFolder.toStdString());
    const auto LList =
        TElasticMappingList::GetMappings(ReadSharedFixture(LFolder + QStringLiteral("/mapping-typed.json")));
    ASSERT_EQ(LList->Count(), 1);
    // The pointer belongs to the list, so LList has to stay alive while it is used.
    const TElasticMapping* LMapping = LList->Mappings(0);
    EXPECT_EQ(LMapping->IndexName(), u"gb");
    EXPECT_EQ(LMapping->MappingName(), u"tweet");
    // The two flags have opposite expected values, so mixing them up in the parser would be
    // noticed.
    EXPECT_FALSE(LMapping->All());
    EXPECT_TRUE(LMapping->Source());
    // ASSERT guards the indexed access in the loop: with fewer fields the test stops here instead
    // of reading past the end.
    ASSERT_EQ(LMapping->Fields()->Count(), 4);
    const char* const LNames[] = {"date", "name", "tweet", "user_id"};
    // Runs parallel to LNames: entry i gives the type of the field named in entry i, so both
    // arrays must be changed together.
    const char* const LTypes[] = {"date", "string", "string", "long"};
    for (int LIndex = 0; LIndex < 4; ++LIndex)
    {
      EXPECT_EQ(LMapping->Fields()->Fields(LIndex)->FieldName(), QString::fromUtf8(LNames[LIndex]));
      EXPECT_EQ(LMapping->Fields()->Fields(LIndex)->FieldType(), QString::fromUtf8(LTypes[LIndex]));
      EXPECT_FALSE(LMapping->Fields()->Fields(LIndex)->FieldStored());
      EXPECT_TRUE(LMapping->Fields()->Fields(LIndex)->Analyser().isEmpty());
    }
    // Both branches are made QString, because the conditional operator needs a common type and the
    // two literals have arrays of different length.
    EXPECT_EQ(LMapping->Fields()->Fields(0)->Format(),
              LFolder == u"es1" ? u"dateOptionalTime"_qs : u"strict_date_optional_time||epoch_millis"_qs);
  }
}

TEST_F(Conformance1, MappingsTypeless)
{
  const auto LList = TElasticMappingList::GetMappings(ReadSharedFixture(QStringLiteral("es7/mapping-7.8.0.json")));
  ASSERT_EQ(LList->Count(), 1);  // the first index only
  const TElasticMapping* LMapping = LList->Mappings(0);
  EXPECT_EQ(LMapping->IndexName(), u"facebook");
  // A document without type names still yields a mapping with a name, and this placeholder is the
  // one expected.
  EXPECT_EQ(LMapping->MappingName(), u"_default");
  ASSERT_EQ(LMapping->Fields()->Count(), 2);
  EXPECT_EQ(LMapping->Fields()->Fields(0)->FieldName(), u"contact");
  // A field that holds further fields has no type of its own in the document; the empty type marks
  // it, and its inner fields do not appear in the count of 2.
  EXPECT_TRUE(LMapping->Fields()->Fields(0)->FieldType().isEmpty());
  EXPECT_EQ(LMapping->Fields()->Fields(1)->FieldName(), u"name");
  EXPECT_EQ(LMapping->Fields()->Fields(1)->FieldType(), u"text");
  // Sent back to a version 7 server as a typeless body, the object field as an empty object.
  EXPECT_EQ(LMapping->GetPutRequestBody(7),
            uR"({ "_source" : { "enabled" : true } ,  "properties" : {  "contact" : { }, "name" : { "type": "text", "store": false } } })"_qs);
}

// --- search results -------------------------------------------------------------------------

QStringList Properties(const TDocument& ADocument)
{
  // Each property becomes "name=value", so a single list comparison covers count, order, names and
  // values.
  QStringList LPairs;
  for (int LIndex = 0; LIndex < ADocument.Count(); ++LIndex)
    LPairs << ADocument.Properties(LIndex)->PropertyName() + u'=' + ADocument.Properties(LIndex)->PropertyValue();
  return LPairs;
}

TEST_F(Conformance1, SearchResults)
{
  // Both versions give the same hit apart from type name and score, which are checked separately
  // after the loop.
  for (const char* LFile : {"es5/search-percolate-5.6.json", "es6/search-percolate-6.8.json"})
  {
    SCOPED_TRACE(LFile);
    const auto LResults = TElasticSearchResults::GetAll(ReadSharedFixture(QString::fromUtf8(LFile)));
    EXPECT_EQ(LResults->Took(), 13);
    // Hits is the total the server reports, while Count is the number of hits held in the list; a
    // response with one page of many hits would make them differ.
    EXPECT_EQ(LResults->Hits(), 1);
    ASSERT_EQ(LResults->Count(), 1);
    const TElasticSearchResult* LHit = LResults->SearchResults(0);
    EXPECT_EQ(LHit->IndexName(), u"my-index");
    EXPECT_EQ(LHit->ID(), u"1");
    EXPECT_TRUE(LHit->HasSource());  // the 6.8 hit also has "fields"; "_source" wins
    // A property whose value is an object is given as compact JSON text, not broken up into
    // further properties.
    EXPECT_EQ(Properties(*LHit->GetDocument()), QStringList{u"query={\"match\":{\"message\":\"bonsai tree\"}}"_qs});
  }
  const auto LEs5 = TElasticSearchResults::GetAll(ReadSharedFixture(QStringLiteral("es5/search-percolate-5.6.json")));
  EXPECT_EQ(LEs5->SearchResults(0)->TypeName(), u"queries");
  // The score is read as a double and compared with a small tolerance, so the decimal text need
  // not be hit bit for bit.
  EXPECT_DOUBLE_EQ(LEs5->SearchResults(0)->Score(), 0.5716521);
  const auto LEs6 = TElasticSearchResults::GetAll(ReadSharedFixture(QStringLiteral("es6/search-percolate-6.8.json")));
  EXPECT_EQ(LEs6->SearchResults(0)->TypeName(), u"_doc");
  EXPECT_DOUBLE_EQ(LEs6->SearchResults(0)->Score(), 0.5753642);

  // From version 7 on "total" is an object.
  for (const char* LFile : {"es7/search-7.17.json", "es8/search-8.19.json"})
  {
    SCOPED_TRACE(LFile);
    const auto LResults = TElasticSearchResults::GetAll(ReadSharedFixture(QString::fromUtf8(LFile)));
    EXPECT_EQ(LResults->Took(), 5);
    // The same getter serves both shapes of "total", a plain number before version 7 and an object
    // from then on.
    EXPECT_EQ(LResults->Hits(), 1);
    ASSERT_EQ(LResults->Count(), 1);
    const TElasticSearchResult* LHit = LResults->SearchResults(0);
    EXPECT_EQ(LHit->IndexName(), u"my-index-000001");
    // The version 8 response has no type on its hits, so the name must come back empty instead of
    // raising an error or stopping the reading.
    EXPECT_EQ(LHit->TypeName(), QString::fromUtf8(LFile).startsWith(u"es7") ? u"_doc"_qs : QString());
    EXPECT_EQ(LHit->ID(), u"kxWFcnMByiguvud1Z8vC");
    EXPECT_DOUBLE_EQ(LHit->Score(), 1.3862942);
    // Strings appear without quotes and the timestamp keeps its text form, while the objects
    // become compact JSON. Nested members such as the IP address are not listed as properties of
    // their own.
    EXPECT_EQ(Properties(*LHit->GetDocument()),
              (QStringList{u"@timestamp=2099-11-15T14:12:12"_qs,
                           u"http={\"request\":{\"method\":\"get\"},\"response\":{\"bytes\":1070000,\"status_code\":200},\"version\":\"1.1\"}"_qs,
                           u"message=GET /search HTTP/1.1 200 1070000"_qs, u"source={\"ip\":\"127.0.0.1\"}"_qs, u"user={\"id\":\"kimchy\"}"_qs}));
  }
}

// The 1.7 documentation's sample response is hand-written and has no
// "took"; reading stops there, with one error line, as for any response
// that lacks a member the reading needs.
TEST_F(Conformance1, SearchSampleWithoutTook)
{
  // Filled by the logger callback below, which holds LLines and LMutex by reference; both must
  // outlive the logging, so the log is closed again before the test ends.
  QStringList LLines;
  std::mutex LMutex;
  // Closes what an earlier test may have left open, so the lines collected below come from this
  // test's own logging.
  TFileLogger::CloseLog();
  TFileLogger::SetFileLogLevel(2, [&](const QString& ALine) {
    // The callback may run on another thread than the test, so each access to LLines takes the
    // lock.
    std::lock_guard<std::mutex> LGuard(LMutex);
    LLines << ALine;
  });
  const auto LResults = TElasticSearchResults::GetAll(ReadSharedFixture(QStringLiteral("es1/search-docs-sample.json")));
  // Must come before the lines are counted and before the captured locals go out of scope.
  TFileLogger::CloseLog();
  // GetAll does not throw for this text: the failure shows in the log line, and the caller gets a
  // usable list with zeros and no hits.
  EXPECT_EQ(LResults->Took(), 0);
  EXPECT_EQ(LResults->Hits(), 0);
  EXPECT_EQ(LResults->Count(), 0);
  std::lock_guard<std::mutex> LGuard(LMutex);
  // Exactly one line is expected, so a repeated message fails too. ASSERT also keeps the access to
  // LLines[0] from running on an empty list.
  ASSERT_EQ(LLines.size(), 1);
  // Looks for a part of the line, so anything the logger puts before the message or the rest of
  // the JSON after it does not matter.
  EXPECT_TRUE(LLines[0].contains(u"Error getting hits: Member \"took\" not found. JSON: {\"_shards\":"));
}
}  // namespace
