// Round trips against the test cluster, once per major version: arrange the
// cluster's state, fetch the table or document through TEndpointClient as
// the program does (with the program's own resources), parse it, and
// compare with the state. The cluster answers as a late release of each
// major version does (as 8.17 for 8, with the default columns of 8.11 and
// later). Bodies the program builds (mappings, alias actions) go the other
// way and are checked by what the cluster then reports.

#include "cluster/Alias.h"
#include "cluster/ElasticIndex.h"
#include "cluster/ElasticMapping.h"
#include "cluster/ElasticSearchResults.h"
#include "cluster/EndPointClient.h"
#include "cluster/Shard.h"

#include "TestCluster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// Checks the program's parsers and request builders against a simulated cluster, with a new
// cluster for each test and major version. Tests that arrange state do it in a block of their own,
// so the guard from Lock() is released before the first request goes out. Get() and Send() then
// carry the traffic, and the results are compared with the state or with literal values.
class RoundTrip1 : public testing::TestWithParam<int>
{
protected:
  // googletest builds a new fixture object for each test, so indices, aliases and documents from
  // one test cannot reach another.
  void SetUp() override
  {
    FCluster = std::make_unique<TTestCluster>(GetParam());
    FCluster->Start();
  }
  void TearDown() override { FCluster->Stop(); }

  int Major() const { return GetParam(); }
  TTestClusterState& State() { return FCluster->State(); }

  // Builds a new client for the one request. Nothing is caught here, so an exception from the
  // client ends the test as a failure, whereas Send() turns an endpoint error into a status.
  QString Get(const QString& AResource)
  {
    TEndpointClient LClient(FCluster->BaseURL(), 0, QString(), QString(), AResource);
    return LClient.Get();
  }
  // The status of a PUT or POST; the response body in AResponse.
  int Send(const QString& AMethod, const QString& AResource, const QString& ABody, QString* AResponse = nullptr)
  {
    // Declared outside the try block because the status is still read from it after an exception.
    TEndpointClient LClient(FCluster->BaseURL(), 0, QString(), QString(), AResource);
    // Only EEndpointError is handled, so that tests can expect a refusal such as 400; other
    // exceptions pass through to the test.
    try
    {
      // Any method other than "PUT" is sent as a POST.
      const QString LResponse = AMethod == u"PUT" ? LClient.Put(ABody) : LClient.Post(ABody);
      if (AResponse)
        *AResponse = LResponse;
    }
    catch (const EEndpointError& AError)
    {
      // Keeps the server's error text, which callers print when the status is not the one they
      // wanted.
      if (AResponse)
        *AResponse = AError.Body();
    }
    return LClient.StatusCode();
  }

  // The type part of a document resource: the mapping type before 7, nothing from 7 on.
  QString Typed(const QString& AIndex, const QString& AType) const
  {
    // For "orders" and "doc" this gives "orders/doc" on 6 and "orders" on 7.
    return Major() < 7 ? AIndex + u'/' + AType : AIndex;
  }

  // Builds a mapping body from name and type pairs: {"sku", "keyword"} becomes
  // {"properties":{"sku":{"type":"keyword"}}}. Names and types are read as Latin-1. Callers reach
  // into the result with Find() to add further settings to a field.
  TJsonValue Props(std::initializer_list<std::pair<const char*, const char*>> AFields) const
  {
    TJsonValue LProperties = TJsonValue::MakeObject();
    for (const auto& [LName, LType] : AFields)
    {
      TJsonValue LField = TJsonValue::MakeObject();
      LField.Add(QStringLiteral("type"), TJsonValue::MakeString(QString::fromLatin1(LType)));
      LProperties.Add(QString::fromLatin1(LName), std::move(LField));
    }
    TJsonValue LBody = TJsonValue::MakeObject();
    LBody.Add(QStringLiteral("properties"), std::move(LProperties));
    return LBody;
  }
  QString TextType() const { return Major() <= 2 ? QStringLiteral("string") : QStringLiteral("text"); }
  // Empty from 7 on, where a mapping has no type name. The search and deletion tests need "_doc"
  // there instead and choose their own value.
  QString MappingType() const { return Major() >= 7 ? QString() : QStringLiteral("doc"); }

  // Set in SetUp(); the helpers dereference it without a check, so they can be used only after
  // that.
  std::unique_ptr<TTestCluster> FCluster;
};

TEST_P(RoundTrip1, IndexList)
{
  // One expected row of the index table. The rows below are filled by position, so a change in the
  // order of these fields must be made there too.
  struct TExpected
  {
    QString Status;
    QString Health;
    int PRI;
    int Rep;
    qint64 Docs;
    qint64 Deleted;
    qint64 Bytes;  // -1: no figures
  };
  // Keyed by index name, so that rows are matched whatever order the table lists them in; the
  // order has its own check at the end.
  std::map<QString, TExpected> LExpected;
  {
    auto LGuard = State().Lock();
    TTestIndex& LLogs = State().AddIndex(QStringLiteral("logs-2099"), 3, 1);
    LLogs.Health = QStringLiteral("yellow");
    LLogs.DeletedDocuments = 17;
    // The LL suffix on the first factor makes the whole product 64 bits wide. The sum is
    // 5629499657669909, still below 2^53, so it converts to double without loss.
    LLogs.StoreSizeBytes = 5LL * 1024 * 1024 * 1024 * 1024 * 1024 + 123456789;  // past a petabyte
    for (int LDoc = 0; LDoc < 25; ++LDoc)
      State().AddDocument(u"logs-2099", TTestDocument{QString::number(LDoc), QString(), TJsonValue::MakeObject()});
    // Read back after the 25 documents are in, so that the expectation is the size the state
    // reports at that point.
    const qint64 LLogsBytes = LLogs.StoreBytes();
    TTestIndex& LSmall = State().AddIndex(QStringLiteral("small"), 1, 0);
    LSmall.StoreSizeBytes = 90214;  // shown as 88kb without "bytes=b"
    TTestIndex& LClosed = State().AddIndex(QStringLiteral("archive-2019"), 2, 1);
    LClosed.Open = false;
    TTestIndex& LRed = State().AddIndex(QStringLiteral("broken"), 2, 1);
    LRed.Health = QStringLiteral("red");
    LExpected[QStringLiteral("logs-2099")] = {QStringLiteral("open"), QStringLiteral("yellow"), 3, 1, 25, 17, LLogsBytes};
    LExpected[QStringLiteral("small")] = {QStringLiteral("open"), QStringLiteral("green"), 1, 0, 0, 0, 90214};
    // A closed index is listed with health and shard counts from 7 on; before that the health is
    // empty and both counts are 0. It has no size figures in either case.
    LExpected[QStringLiteral("archive-2019")] = {QStringLiteral("close"), Major() >= 7 ? QStringLiteral("green") : QString(),
                                                 Major() >= 7 ? 2 : 0, Major() >= 7 ? 1 : 0, 0, 0, -1};
    LExpected[QStringLiteral("broken")] = {QStringLiteral("open"), QStringLiteral("red"), 2, 1, 0, 0, -1};
  }

  const auto LList = TElasticIndices::GetAll(Get(TElasticIndices::CatResource(Major())), Major());
  // The assertion ends the test on a wrong count, before rows are read by index.
  ASSERT_EQ(LList->Count(), 4);
  QStringList LNames;
  for (int LIndex = 0; LIndex < LList->Count(); ++LIndex)
  {
    const TElasticIndex* LRow = LList->Indices(LIndex);
    LNames << LRow->IndexName();
    SCOPED_TRACE(LRow->IndexName().toStdString());
    // Must come before the lookup: operator[] would insert an empty row for an unknown name and
    // compare against that.
    ASSERT_TRUE(LExpected.count(LRow->IndexName()));
    const TExpected& LWant = LExpected[LRow->IndexName()];
    EXPECT_EQ(LRow->Status(), LWant.Status);
    EXPECT_EQ(LRow->Health(), LWant.Health);
    // Versions 1 and 2 give no UUID, so the field must stay empty there and be filled from 5 on.
    EXPECT_EQ(LRow->UUID().isEmpty(), Major() < 5);
    EXPECT_EQ(LRow->PRI(), LWant.PRI);
    EXPECT_EQ(LRow->Rep(), LWant.Rep);
    EXPECT_EQ(LRow->DocCount(), LWant.Docs);
    EXPECT_EQ(LRow->DeletedDocCount(), LWant.Deleted);
    if (LWant.Bytes < 0)
    {
      EXPECT_EQ(LRow->PrimaryStoreSize(), 0);
      // A row without figures has no size to compute from, and -1 would give a false expectation
      // below.
      continue;
    }
    // The sizes the server holds, to the byte (asked for in bytes), in
    // kilobytes of 1000 bytes; past a petabyte too.
    EXPECT_EQ(LRow->PrimaryStoreSize(), double(LWant.Bytes) / 1000.0);
    // The total counts the primaries plus their replicas: "logs-2099" with one replica expects
    // twice its primary size, "small" with none expects the same 90.214. Exact comparison works
    // because doubling a double loses nothing.
    EXPECT_EQ(LRow->StoreSize(), double(LWant.Bytes) * (1 + LWant.Rep) / 1000.0);
  }
  EXPECT_EQ(LNames, (QStringList{u"archive-2019"_qs, u"broken"_qs, u"logs-2099"_qs, u"small"_qs}));
  // Row 3 is "small" by the name order just checked: 90214 bytes / 1000 = 90.214.
  EXPECT_DOUBLE_EQ(LList->Indices(3)->PrimaryStoreSize(), 90.214);
}

TEST_P(RoundTrip1, AliasTable)
{
  {
    auto LGuard = State().Lock();
    State().AddIndex(QStringLiteral("produkte"), 1, 0);
    State().AddIndex(QStringLiteral("produkte-2"), 1, 0);
    State().AddIndex(QStringLiteral("tokyo"), 1, 0);
    TJsonValue LFilter = TJsonValue::Parse(QStringLiteral(R"({"term":{"city":"London"}})"));
    // The name mixes umlauts with a character beyond the 16-bit range, which QString holds as a
    // surrogate pair, so both must survive the transfer and the parsing.
    State().AddAlias(TTestAlias{QStringLiteral("gr\u00f6\u00dfe-\U0001F4E6"), QStringLiteral("produkte"), LFilter, QString(), QString(), true});
    State().AddAlias(TTestAlias{QStringLiteral("gr\u00f6\u00dfe-\U0001F4E6"), QStringLiteral("produkte-2"), LFilter, QString(), QString(), std::nullopt});
    State().AddAlias(TTestAlias{QStringLiteral("\u65e5\u672c"), QStringLiteral("tokyo"), TJsonValue(), QStringLiteral("1"),
                                QStringLiteral("1,2"), false});
    State().AddAlias(TTestAlias{QStringLiteral("All"), QStringLiteral("tokyo"), TJsonValue(), QString(), QString(), std::nullopt});
  }
  const auto LList = TAliasList::GetAll(Get(QStringLiteral("_cat/aliases?v")));
  // Four alias entries were added, but the two that share a name are merged into one alias with
  // two indices, which leaves three.
  ASSERT_EQ(LList->Count(), 3);
  const TAlias* LAll = LList->Aliases(0);
  EXPECT_EQ(LAll->AliasName(), u"All");
  EXPECT_EQ(LAll->Indices(), QStringList{u"tokyo"_qs});
  // The _cat table prints a dash where there is no filter or routing; the parsed value must be
  // empty instead.
  EXPECT_TRUE(LAll->Filter().isEmpty());
  EXPECT_TRUE(LAll->RoutingSearch().isEmpty());
  const TAlias* LGroesse = LList->Aliases(1);
  EXPECT_EQ(LGroesse->AliasName(), QStringLiteral("gr\u00f6\u00dfe-\U0001F4E6"));
  EXPECT_EQ(LGroesse->Indices(), (QStringList{u"produkte"_qs, u"produkte-2"_qs}));
  // The table only marks that a filter exists; its body is not in this response.
  EXPECT_EQ(LGroesse->Filter(), u"*");
  const TAlias* LJapanese = LList->Aliases(2);
  EXPECT_EQ(LJapanese->Indices(), QStringList{u"tokyo"_qs});
  EXPECT_EQ(LJapanese->RoutingIndex(), u"1");
  EXPECT_EQ(LJapanese->RoutingSearch(), u"1,2");
}

TEST_P(RoundTrip1, AliasActionsChangeTheTable)
{
  {
    auto LGuard = State().Lock();
    State().AddIndex(QStringLiteral("logs-1"), 1, 0);
    State().AddIndex(QStringLiteral("logs-2"), 1, 0);
    State().AddAlias(TTestAlias{QStringLiteral("current"), QStringLiteral("logs-1"), TJsonValue(), QString(), QString(), std::nullopt});
  }
  // Move "current" from logs-1 to logs-2 in one request, with a filter.
  TAliasActionList LActions;
  // The remove and add lists go out in one request, so the alias moves in a single step.
  LActions.RemoveList()->SetAliasName(QStringLiteral("current"));
  LActions.RemoveList()->Add(QStringLiteral("logs-1"));
  LActions.AddList()->SetAliasName(QStringLiteral("current"));
  LActions.AddList()->Add(QStringLiteral("logs-2"));
  LActions.AddList()->SetFilter(QStringLiteral(R"({ "term": { "level": "ERROR" } })"));
  // The flag is set only from 6 on; the last part of this test shows that older versions refuse
  // it.
  LActions.AddList()->SetWriteIndex(Major() >= 6);
  ASSERT_EQ(Send(QStringLiteral("POST"), QStringLiteral("_aliases"), LActions.ToJsonString(Major())), 200);
  // 1.x finds no index in "indices".
  if (Major() == 1)
  {
    // Without the version argument the body names its indices in the form 1.x cannot use. The
    // refusal must also leave the table alone, as the checks below still expect the result of the
    // first request.
    EXPECT_EQ(Send(QStringLiteral("POST"), QStringLiteral("_aliases"), LActions.ToJsonString()), 400);
  }

  const auto LList = TAliasList::GetAll(Get(QStringLiteral("_cat/aliases?v")));
  ASSERT_EQ(LList->Count(), 1);
  EXPECT_EQ(LList->Aliases(0)->AliasName(), u"current");
  // Only "logs-2" may remain: had the removal been lost, "logs-1" would be listed here as well,
  // since the indices of one alias are merged.
  EXPECT_EQ(LList->Aliases(0)->Indices(), QStringList{u"logs-2"_qs});
  EXPECT_EQ(LList->Aliases(0)->Filter(), u"*");
  {
    auto LGuard = State().Lock();
    // Guards the access to the first element in the lines below.
    ASSERT_EQ(State().Aliases.size(), 1u);
    // The filter was typed with spaces and comes back compact, so this compares its content and
    // not its layout.
    EXPECT_EQ(State().Aliases[0].Filter.ToJson(), u"{\"term\":{\"level\":\"ERROR\"}}");
    EXPECT_EQ(State().Aliases[0].IsWriteIndex.has_value(), Major() >= 6);
  }
  // Servers before 6.4 know no write index.
  if (Major() < 6)
  {
    LActions.AddList()->SetWriteIndex(true);
    EXPECT_EQ(Send(QStringLiteral("POST"), QStringLiteral("_aliases"), LActions.ToJsonString(Major())), 400);
  }
}

TEST_P(RoundTrip1, ShardTable)
{
  {
    auto LGuard = State().Lock();
    TTestNode LSecond;
    LSecond.Name = QStringLiteral("Frankie Raye");
    LSecond.Ip = QStringLiteral("10.0.0.2");
    State().AddNode(LSecond);
    // Three shards with one primary and two replicas each give 3 * (1 + 2) = 9 rows.
    TTestIndex& LIndex = State().AddIndex(QStringLiteral("twitter"), 3, 2);  // the third copy has no node: unassigned
    LIndex.StoreSizeBytes = 3LL * 31 * 1024 * 1024;
    for (int LDoc = 0; LDoc < 7; ++LDoc)
      State().AddDocument(u"twitter", TTestDocument{QString::number(LDoc), QString(), TJsonValue::MakeObject()});
    // The numbers are shard, then copy: this is copy 1 of shard 0, and the next line changes copy
    // 1 of shard 1.
    State().SetShardState(QStringLiteral("twitter"), 0, 1, QStringLiteral("RELOCATING"));
    State().SetShardState(QStringLiteral("twitter"), 1, 1, QStringLiteral("INITIALIZING"));
  }
  const std::vector<TTestShard> LWant = State().Shards();
  const auto LList = TShardList::GetAll(Get(TShardList::CatResource()));
  // Makes indexing LWant by row valid in the loop; the fixed count of 9 after it also catches a
  // state that is itself wrong.
  ASSERT_EQ(LList->Count(), int(LWant.size()));
  ASSERT_EQ(LList->Count(), 9);
  for (int LRow = 0; LRow < LList->Count(); ++LRow)
  {
    const TShard* LShard = LList->Shards(LRow);
    // Matched by position, so the parsed table must keep the order in which the state lists its
    // shards.
    const TTestShard& LState = LWant[std::size_t(LRow)];
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(LState.Shard).arg(LState.Copy).arg(LState.State).toStdString());
    EXPECT_EQ(LShard->IndexName(), LState.Index);
    EXPECT_EQ(LShard->ShardNumber(), LState.Shard);
    EXPECT_EQ(LShard->Primary(), LState.Primary);
    EXPECT_EQ(LShard->State(), LState.State);
    // Only started and relocating copies carry figures; for initializing and unassigned ones the
    // parser must give 0.
    const bool LStatistics = LState.State == u"STARTED" || LState.State == u"RELOCATING";
    EXPECT_EQ(LShard->Documents(), LStatistics ? LState.Documents : 0);
    if (LStatistics && LState.StoreBytes > 0)
    {
      // The tolerance is 0.1 MiB, or 104857.6 bytes, which leaves room for a size printed in
      // megabytes with one decimal.
      EXPECT_NEAR(LShard->Store(), double(LState.StoreBytes), 0.1 * 1024 * 1024);
    }
    EXPECT_EQ(LShard->IP(), LState.Ip);
    if (LState.State == u"RELOCATING")
    {
      // A relocating copy shows its source node, an arrow and then the target; only the part up to
      // the arrow is compared.
      EXPECT_TRUE(LShard->Node().startsWith(LState.NodeName + QStringLiteral(" -> "))) << LShard->Node().toStdString();
    }
    else
    {
      EXPECT_EQ(LShard->Node(), LState.NodeName);
    }
  }
}

TEST_P(RoundTrip1, MappingsAndPropertyBodies)
{
  const QString LType = MappingType();
  {
    auto LGuard = State().Lock();
    TTestIndex& LIndex = State().AddIndex(QStringLiteral("shop"), 1, 0);
    TJsonValue LBody = Props({{"created", "date"}, {"sku", Major() >= 5 ? "keyword" : "string"}});
    TJsonValue LAddress = TJsonValue::MakeObject();
    // Props() wraps its fields in "properties", so the inner object is taken out and put under
    // "address". The field ends up with properties of its own and no "type".
    LAddress.Add(QStringLiteral("properties"), Props({{"city", Major() >= 5 ? "keyword" : "string"}}).Members().front().second);
    LBody.Find(u"properties")->Add(QStringLiteral("address"), std::move(LAddress));
    LBody.Find(u"properties")->Find(u"created")->Add(QStringLiteral("format"), TJsonValue::MakeString(QStringLiteral("yyyy/MM/dd HH:mm:ss||yyyy/MM/dd")));
    LIndex.Mappings.push_back(TTestMapping{LType, LBody});
  }
  auto LList = TElasticMappingList::GetMappings(Get(QStringLiteral("shop/_mapping")));
  ASSERT_EQ(LList->Count(), 1);
  TElasticMapping* LMapping = LList->Mappings(0);
  EXPECT_EQ(LMapping->IndexName(), u"shop");
  // A mapping without a type name is listed by the parser as "_default".
  EXPECT_EQ(LMapping->MappingName(), Major() >= 7 ? u"_default"_qs : LType);
  // The server lists the fields by name: address, created, sku.
  ASSERT_EQ(LMapping->Fields()->Count(), 3);
  EXPECT_EQ(LMapping->Fields()->Fields(1)->Format(), u"yyyy/MM/dd HH:mm:ss||yyyy/MM/dd");
  EXPECT_TRUE(LMapping->Fields()->Fields(0)->FieldType().isEmpty());  // the object field

  // Add a property as the program does: the mapping with all its fields and the new one.
  auto LField = std::make_unique<TElasticField>();
  LField->SetFieldName(QStringLiteral("price"));
  LField->SetFieldType(QStringLiteral("double"));
  // Neither this setting nor the format belongs to a double field, yet the PUT below must succeed
  // with both still set on the object.
  LField->SetIgnoreAbove(256);                  // left over in the editor from a keyword field
  LField->SetFormat(QStringLiteral("yyyy"));    // and from a date field
  LMapping->Fields()->Add(std::move(LField));
  const QString LResource =
      Major() >= 7 ? QStringLiteral("shop/_mapping") : QStringLiteral("shop/_mapping/%1").arg(TEndpointClient::EncodeSegment(LMapping->MappingName()));
  QString LResponse;
  // The whole mapping is sent back, so this also checks that the existing fields, among them the
  // object field and the date format, are written in a form the server accepts.
  ASSERT_EQ(Send(QStringLiteral("PUT"), LResource, LMapping->GetPutRequestBody(Major()), &LResponse), 200) << LResponse.toStdString();

  const auto LAfter = TElasticMappingList::GetMappings(Get(QStringLiteral("shop/_mapping")));
  ASSERT_EQ(LAfter->Count(), 1);
  ASSERT_EQ(LAfter->Mappings(0)->Fields()->Count(), 4);
  // By name the fields are now address, created, price, sku, so the new one is at 2 and "created"
  // stays at 1.
  EXPECT_EQ(LAfter->Mappings(0)->Fields()->Fields(2)->FieldName(), u"price");
  EXPECT_EQ(LAfter->Mappings(0)->Fields()->Fields(2)->FieldType(), u"double");
  EXPECT_EQ(LAfter->Mappings(0)->Fields()->Fields(1)->Format(), u"yyyy/MM/dd HH:mm:ss||yyyy/MM/dd");
}

TEST_P(RoundTrip1, NewMappingOnAFreshIndex)
{
  // Creates the index through a request instead of the state, so it starts with no mapping at all.
  ASSERT_EQ(Send(QStringLiteral("PUT"), QStringLiteral("fresh"), QStringLiteral("{}")), 200);
  TElasticMapping LMapping(nullptr);
  LMapping.SetMappingName(QStringLiteral("entry"));
  // "_all" may be enabled only before 6; the end of this test shows the refusal from 6 on.
  LMapping.SetAll(Major() < 6);
  auto LField = std::make_unique<TElasticField>();
  LField->SetFieldName(QStringLiteral("title"));
  LField->SetFieldType(TextType());
  LField->SetFieldStored(true);
  LMapping.Fields()->Add(std::move(LField));
  const QString LResource = Major() >= 7 ? QStringLiteral("fresh/_mapping") : QStringLiteral("fresh/_mapping/entry");
  QString LResponse;
  ASSERT_EQ(Send(QStringLiteral("PUT"), LResource, LMapping.GetPutRequestBody(Major()), &LResponse), 200) << LResponse.toStdString();
  const auto LList = TElasticMappingList::GetMappings(Get(QStringLiteral("fresh/_mapping")));
  ASSERT_EQ(LList->Count(), 1);
  // The name "entry" survives up to 6. From 7 on it is not kept, and the parser's "_default" takes
  // its place.
  EXPECT_EQ(LList->Mappings(0)->MappingName(), Major() >= 7 ? u"_default"_qs : u"entry"_qs);
  EXPECT_EQ(LList->Mappings(0)->All(), Major() < 6);
  ASSERT_EQ(LList->Mappings(0)->Fields()->Count(), 1);
  EXPECT_TRUE(LList->Mappings(0)->Fields()->Fields(0)->FieldStored());

  // The typed form is refused from 7 on, and a body with "_all" enabled from 6 on.
  if (Major() >= 6)
  {
    // One body serves both refusals: on 6 the type is still allowed and "_all" is the reason, from
    // 7 on the type level is already enough.
    const QString LOldBody = QStringLiteral(R"({ "entry" : { "_all" : { "enabled" : true } ,  "_source" : { "enabled" : true }  } })");
    EXPECT_EQ(Send(QStringLiteral("PUT"), LResource, LOldBody), 400);
  }
}

TEST_P(RoundTrip1, PlainSearchAndStoredFields)
{
  const QString LType = Major() >= 7 ? QStringLiteral("_doc") : QStringLiteral("doc");
  {
    auto LGuard = State().Lock();
    TTestIndex& LIndex = State().AddIndex(QStringLiteral("orders"), 2, 0);
    TJsonValue LBody = Props({{"customer", Major() >= 5 ? "keyword" : "string"}, {"total", "double"}});
    // Only "customer" is stored, so it is the one field the stored-fields search can return.
    LBody.Find(u"properties")->Find(u"customer")->Add(QStringLiteral("store"), TJsonValue::MakeBool(true));
    LIndex.Mappings.push_back(TTestMapping{MappingType(), LBody});
    // Twelve documents against a page size of 10 keep the total hits and the number of returned
    // results apart.
    for (int LDoc = 1; LDoc <= 12; ++LDoc)
    {
      TJsonValue LSource = TJsonValue::MakeObject();
      LSource.Add(QStringLiteral("customer"), TJsonValue::MakeString(QStringLiteral("c%1").arg(LDoc)));
      // Written as a literal so that the trailing zero is kept; the parsed document must show
      // "1.50" and not "1.5".
      LSource.Add(QStringLiteral("total"), TJsonValue::MakeNumberLiteral(QStringLiteral("%1.50").arg(LDoc)));
      LSource.Add(QStringLiteral("lines"), TJsonValue::Parse(QStringLiteral(R"([{"sku":"a","qty":2}])")));
      State().AddDocument(u"orders", TTestDocument{QStringLiteral("o-%1").arg(LDoc), Major() >= 7 ? QString() : LType, LSource});
    }
  }
  const auto LResults = TElasticSearchResults::GetAll(Get(QStringLiteral("%1/_search?q=*:*&size=%2").arg(Typed(QStringLiteral("orders"), LType)).arg(10)));
  EXPECT_EQ(LResults->Hits(), 12);  // a number before 7, an object from 7 on
  ASSERT_EQ(LResults->Count(), 10);
  EXPECT_GE(LResults->Took(), 0);
  const TElasticSearchResult* LFirst = LResults->SearchResults(0);
  EXPECT_EQ(LFirst->IndexName(), u"orders");
  // Version 7 still reports a type, "_doc", although the document was added without one; version 8
  // reports none.
  EXPECT_EQ(LFirst->TypeName(), Major() >= 8 ? QString() : LType);
  EXPECT_EQ(LFirst->ID(), u"o-1");
  EXPECT_DOUBLE_EQ(LFirst->Score(), 1.0);
  EXPECT_TRUE(LFirst->HasSource());
  const auto LDocument = LFirst->GetDocument();
  ASSERT_EQ(LDocument->Count(), 3);
  EXPECT_EQ(LDocument->Properties(0)->PropertyValue(), u"c1");
  EXPECT_EQ(LDocument->Properties(1)->PropertyValue(), u"1.50");
  // A value that is an array or object is handed over as compact JSON text.
  EXPECT_EQ(LDocument->Properties(2)->PropertyValue(), u"[{\"sku\":\"a\",\"qty\":2}]");

  // A mapping without source is searched for its stored fields (servers from 5 on know the parameter).
  const auto LStored = TElasticSearchResults::GetAll(
      Get(QStringLiteral("%1/_search?q=*:*&size=%2&stored_fields=*").arg(Typed(QStringLiteral("orders"), LType)).arg(3)));
  ASSERT_EQ(LStored->Count(), 3);
  EXPECT_EQ(LStored->Hits(), 12);
  // Versions before 5 do not act on the parameter and still send the source; from 5 on the hit has
  // stored fields only.
  EXPECT_EQ(LStored->SearchResults(0)->HasSource(), Major() < 5);
  if (Major() >= 5)
  {
    const auto LFields = LStored->SearchResults(2)->GetDocument();
    ASSERT_EQ(LFields->Count(), 1);
    EXPECT_EQ(LFields->Properties(0)->PropertyName(), u"customer");
    // Stored fields come back as arrays even for a single value, hence the brackets. Result 2 is
    // the third document, with customer "c3".
    EXPECT_EQ(LFields->Properties(0)->PropertyValue(), u"[\"c3\"]");
  }
}

TEST_P(RoundTrip1, QueryBodySearch)
{
  {
    auto LGuard = State().Lock();
    State().AddIndex(QStringLiteral("logs"), 1, 0);
    // Every third document, 0, 3 and so on to 27, is an ERROR, which makes 10 of the 30.
    for (int LDoc = 0; LDoc < 30; ++LDoc)
    {
      TJsonValue LSource = TJsonValue::MakeObject();
      LSource.Add(QStringLiteral("level"), TJsonValue::MakeString(LDoc % 3 == 0 ? QStringLiteral("ERROR") : QStringLiteral("INFO")));
      State().AddDocument(u"logs", TTestDocument{QString::number(LDoc), QString(), LSource});
    }
  }
  QString LResponse;
  ASSERT_EQ(Send(QStringLiteral("POST"), QStringLiteral("logs/_search"), QStringLiteral(R"({"query":{"term":{"level":"ERROR"}},"size":4})"),
                 &LResponse),
            200);
  const auto LResults = TElasticSearchResults::GetAll(LResponse);
  // The total counts all matches, while the next line sees only the page of 4.
  EXPECT_EQ(LResults->Hits(), 10);
  EXPECT_EQ(LResults->Count(), 4);
  if (Major() >= 7)
  {
    // Only up to the tracked number from 7 on, with the relation "gte"; the parser reads the value.
    ASSERT_EQ(Send(QStringLiteral("POST"), QStringLiteral("logs/_search"), QStringLiteral(R"({"query":{"match_all":{}},"track_total_hits":20})"),
                   &LResponse),
              200);
    EXPECT_TRUE(LResponse.contains(u"\"relation\":\"gte\""));
    // All 30 documents match, but the count stops at the tracked 20, and that is the number the
    // parser returns.
    EXPECT_EQ(TElasticSearchResults::GetAll(LResponse)->Hits(), 20);
  }
}

// Documents deleted in bulk and by query leave the index list's counts.
TEST_P(RoundTrip1, DeletionsShowInTheIndexList)
{
  const QString LType = Major() >= 7 ? QStringLiteral("_doc") : QStringLiteral("doc");
  {
    auto LGuard = State().Lock();
    State().AddIndex(QStringLiteral("logs"), 1, 0);
    // d0 and d1 are ERROR, d2 to d5 INFO. The bulk request removes d4 and d5 and the query the
    // ERROR ones, so no document is deleted twice and the counts simply add up.
    for (int LDoc = 0; LDoc < 6; ++LDoc)
    {
      TJsonValue LSource = TJsonValue::MakeObject();
      LSource.Add(QStringLiteral("level"), TJsonValue::MakeString(LDoc < 2 ? QStringLiteral("ERROR") : QStringLiteral("INFO")));
      State().AddDocument(u"logs", TTestDocument{QStringLiteral("d%1").arg(LDoc), Major() >= 7 ? QString() : LType, LSource});
    }
  }
  // Version 8 refuses "_type" in a bulk line; the others take it.
  const QString LTypePart = Major() >= 8 ? QString() : QStringLiteral(R"(, "_type" : "%1")").arg(LType);
  // The bulk format takes one action per line and needs a line end after the last one too. With an
  // empty type part the placeholder just disappears.
  const QString LBulk = QStringLiteral(R"({ "delete" : { "_index" : "logs"%1, "_id" : "d4" } } )").arg(LTypePart) + QStringLiteral("\r\n") +
                        QStringLiteral(R"({ "delete" : { "_index" : "logs"%1, "_id" : "d5" } } )").arg(LTypePart) + QStringLiteral("\r\n");
  QString LResponse;
  ASSERT_EQ(Send(QStringLiteral("POST"), QStringLiteral("_bulk"), LBulk, &LResponse), 200) << LResponse.toStdString();
  // A bulk request can answer 200 although single actions failed, so the status alone does not
  // prove the deletions.
  EXPECT_TRUE(LResponse.contains(u"\"errors\":false")) << LResponse.toStdString();
  qint64 LDeleted = 2;
  if (Major() >= 5)
  {
    // Waiting for completion makes the server answer only when the documents are gone, so the
    // index list fetched next can show it.
    ASSERT_EQ(Send(QStringLiteral("POST"), QStringLiteral("logs/_delete_by_query?wait_for_completion=true"),
                   QStringLiteral(R"({"query":{"term":{"level":"ERROR"}}})"), &LResponse),
              200)
        << LResponse.toStdString();
    LDeleted += 2;
  }
  const auto LList = TElasticIndices::GetAll(Get(TElasticIndices::CatResource(Major())), Major());
  ASSERT_EQ(LList->Count(), 1);
  // From 5 on 6 - 4 = 2 documents are left; on 1 and 2, where only the bulk deletions ran, 6 - 2 =
  // 4.
  EXPECT_EQ(LList->Indices(0)->DocCount(), 6 - LDeleted);
  EXPECT_EQ(LList->Indices(0)->DeletedDocCount(), LDeleted);
}

// The generator names the runs Es1 to Es8 after the version, in place of a running index.
// googletest requires these names to be unique and free of special characters.
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip1, testing::Values(1, 2, 5, 6, 7, 8),
                         [](const testing::TestParamInfo<int>& AInfo) { return "Es" + std::to_string(AInfo.param); });
}  // namespace
