// The program's requests and readers against a real Elasticsearch node of one
// major version (CORVANTIS_REAL_MAJOR; see RealNodes.h): each test is one
// scenario that makes its own data through HTTP under names starting with
// "corvantis-rt-", sends what the program sends (its resources, its body
// builders, its client) and checks what the program reads from the answers.
//
// Every exchange passes through a recording proxy. With CORVANTIS_RECORD set
// to a folder, each scenario is written there as es<major>/<Scenario>.json;
// tests/fixtures/real holds the recordings the project keeps, which the
// conformance test replays against the test cluster.
//
// The names the suite owns are removed before and after each scenario,
// straight at the node (not recorded), so the suite can share a node with
// other tests.

#include "cluster/Alias.h"
#include "cluster/ClusterInfo.h"
#include "cluster/Elastic.User.h"
#include "cluster/ElasticHealth.h"
#include "cluster/ElasticIndex.h"
#include "cluster/ElasticMapping.h"
#include "cluster/ElasticNode.h"
#include "cluster/ElasticSearchResults.h"
#include "cluster/EndPointClient.h"
#include "cluster/Shard.h"
#include "ui/main/DocumentSearch.h"

#include "RealNodes.h"
#include "RecordingProxy.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <optional>

static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}
static void PrintTo(const QStringList& AList, std::ostream* AStream)
{
  *AStream << '[' << AList.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace
{
const QString CPrefix = QStringLiteral("corvantis-rt-");
// Every index, template and user a scenario may make.
const QStringList COwnIndices = {CPrefix + u"orders"_qs, CPrefix + u"fresh"_qs, CPrefix + u"logs-1"_qs,
                                 CPrefix + u"logs-2"_qs, CPrefix + u"shop"_qs,  CPrefix + u"green"_qs,
                                 CPrefix + u"yellow"_qs, CPrefix + u"nosource"_qs, CPrefix + u"gone"_qs,
                                 CPrefix + u"bodies"_qs};
const QString CTemplate = CPrefix + u"template"_qs;
const QString CUser = CPrefix + u"user"_qs;

struct TAnswer
{
  int Status = 0;
  QString Body;
  bool Ok() const { return Status >= 200 && Status < 300; }
  TJsonValue Json() const { return TJsonValue::Parse(Body); }
};

// One request with the program's client: its body, or the error body with the status.
TAnswer Send(const QString& ABaseURL, const QString& AUser, const QString& APassword, const QString& AMethod,
             const QString& AResource, const QString* ABody = nullptr)
{
  TEndpointClient LClient(ABaseURL, 0, AUser, APassword, AResource);
  TAnswer LAnswer;
  try
  {
    if (AMethod == u"GET")
      LAnswer.Body = LClient.Get();
    else if (AMethod == u"PUT")
      LAnswer.Body = LClient.Put(ABody ? *ABody : QString());
    else if (AMethod == u"POST")
      LAnswer.Body = LClient.Post(ABody ? *ABody : QString());
    else if (AMethod == u"DELETE")
      LAnswer.Body = LClient.Delete();
    else
      LClient.Head();
  }
  catch (const EEndpointError& AError)
  {
    LAnswer.Body = AError.Body();
  }
  LAnswer.Status = LClient.StatusCode();
  return LAnswer;
}

class RealCluster : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    GMajor = RealNodes::RequestedMajor();
    if (GMajor == 0 && !RealNodes::All().empty())
      GMajor = RealNodes::All().front().Major;
    GNode = RealNodes::Find(GMajor);
    GSecuredNode = RealNodes::Find(GMajor, true);
    if (GSecuredNode && !GSecuredNode->Secured())
      GSecuredNode.reset();
    if (GNode)
      GProxy = std::make_unique<TRecordingProxy>(*GNode);
    if (GSecuredNode)
      GSecuredProxy = std::make_unique<TRecordingProxy>(*GSecuredNode);
  }
  static void TearDownTestSuite()
  {
    GProxy.reset();
    GSecuredProxy.reset();
  }

  void SetUp() override
  {
    if (!GNode)
    {
      if (RealNodes::Required())
        FAIL() << RealNodes::MissingText(GMajor).toStdString();
      GTEST_SKIP() << RealNodes::MissingText(GMajor).toStdString();
    }
    UseNode(false);
  }

  // A scenario that failed or skipped is not recorded.
  void TearDown() override
  {
    if (!FNode)
      return;
    FProxy->EndScenario(QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()),
                        !HasFailure() && !IsSkipped());
    RemoveOwnData();
  }

  // Switches the scenario to the node with security on; false (the test
  // skips) when this major version has none.
  bool UseNode(bool ASecured)
  {
    const std::optional<TRealNode>& LNode = ASecured ? GSecuredNode : GNode;
    if (!LNode)
      return false;
    FNode = &*LNode;
    FProxy = ASecured ? GSecuredProxy.get() : GProxy.get();
    RemoveOwnData();
    FProxy->Take();
    return true;
  }

  int Major() const { return FNode->Major; }

  // A request through the proxy, as the program sends it with the node's credentials.
  TAnswer Request(const QString& AMethod, const QString& AResource, const QString& ABody = QString())
  {
    return Send(FProxy->BaseURL(), FNode->UserName, FNode->Password, AMethod, AResource, &ABody);
  }
  // The body of a GET that must succeed.
  QString Get(const QString& AResource)
  {
    const TAnswer LAnswer = Request(QStringLiteral("GET"), AResource);
    EXPECT_EQ(LAnswer.Status, 200) << AResource.toStdString() << ": " << LAnswer.Body.toStdString();
    return LAnswer.Body;
  }
  void ExpectOk(const QString& AMethod, const QString& AResource, const QString& ABody = QString())
  {
    const TAnswer LAnswer = Request(AMethod, AResource, ABody);
    EXPECT_TRUE(LAnswer.Ok()) << AMethod.toStdString() << ' ' << AResource.toStdString() << ": " << LAnswer.Status
                              << ' ' << LAnswer.Body.toStdString();
  }

  // Removes every index, template and user the suite owns, at the node itself.
  void RemoveOwnData()
  {
    const auto LDelete = [this](const QString& AResource)
    { Send(FNode->BaseURL, FNode->UserName, FNode->Password, QStringLiteral("DELETE"), AResource); };
    for (const QString& LIndex : COwnIndices)
      LDelete(LIndex);
    LDelete(QStringLiteral("_template/") + CTemplate);
    if (FNode->Secured())
      LDelete(QStringLiteral("_security/user/") + CUser);
  }

  // --- what the scenarios share: the version's mapping shapes ---------------

  QString TypeName() const { return QStringLiteral("doc"); }
  QString TextType() const { return Major() <= 2 ? QStringLiteral("string") : QStringLiteral("text"); }
  // A keyword field: "string" not analysed before 5.
  QString KeywordField() const
  {
    return Major() <= 2 ? QStringLiteral(R"({"type":"string","index":"not_analyzed"})")
                        : QStringLiteral(R"({"type":"keyword"})");
  }
  // The "mappings" member of an index body: typed before 7.
  QString Mappings(const QString& AProperties) const
  {
    const QString LProperties = QStringLiteral(R"({"properties":%1})").arg(AProperties);
    return Major() >= 7 ? LProperties : QStringLiteral(R"({"%1":%2})").arg(TypeName(), LProperties);
  }
  void CreateIndex(const QString& AName, int AShards, int AReplicas, const QString& AProperties = QString())
  {
    QString LBody = QStringLiteral(R"({"settings":{"number_of_shards":%1,"number_of_replicas":%2})").arg(AShards).arg(AReplicas);
    if (!AProperties.isEmpty())
      LBody += QStringLiteral(R"(,"mappings":%1)").arg(Mappings(AProperties));
    LBody += u'}';
    ExpectOk(QStringLiteral("PUT"), TEndpointClient::EncodeSegment(AName), LBody);
    // Before 5 the index is created before its primaries have started.
    if (Major() <= 2)
      ExpectOk(QStringLiteral("GET"), QStringLiteral("_cluster/health?wait_for_status=yellow&timeout=30s"));
  }
  // Indexes the documents (id, source) in one bulk request, visible to search when it returns.
  void AddDocuments(const QString& AIndex, const std::vector<std::pair<QString, QString>>& ADocuments)
  {
    QString LBody;
    for (const auto& [LId, LSource] : ADocuments)
    {
      LBody += QStringLiteral(R"({"index":{"_index":%1)").arg(TJsonValue::Quote(AIndex));
      if (Major() <= 6)
        LBody += QStringLiteral(R"(,"_type":"%1")").arg(TypeName());
      LBody += QStringLiteral(R"(,"_id":%1}})").arg(TJsonValue::Quote(LId)) + u'\n' + LSource + u'\n';
    }
    const TAnswer LAnswer = Request(QStringLiteral("POST"), QStringLiteral("_bulk?refresh=true"), LBody);
    ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
    EXPECT_TRUE(LAnswer.Body.contains(u"\"errors\":false")) << LAnswer.Body.toStdString();
  }
  // The typed part of a document path before 7.
  QString Typed(const QString& AIndex) const
  {
    return Major() <= 6 ? AIndex + u'/' + TypeName() : AIndex;
  }

  static const TElasticIndex* FindIndex(const TElasticIndices& AList, const QString& AName)
  {
    for (int I = 0; I < AList.Count(); ++I)
      if (AList.Indices(I)->IndexName() == AName)
        return AList.Indices(I);
    return nullptr;
  }
  std::unique_ptr<TElasticIndices> IndexList()
  {
    return TElasticIndices::GetAll(Get(TElasticIndices::CatResource(Major())), Major());
  }

  const TRealNode* FNode = nullptr;
  TRecordingProxy* FProxy = nullptr;

  static inline int GMajor = 0;
  static inline std::optional<TRealNode> GNode;
  static inline std::optional<TRealNode> GSecuredNode;
  static inline std::unique_ptr<TRecordingProxy> GProxy;
  static inline std::unique_ptr<TRecordingProxy> GSecuredProxy;
};

// Connecting: the root document names the cluster and its version.
TEST_F(RealCluster, Connect)
{
  const auto LInfo = TClusterInfo::FromJsonString(Get(QString()));
  EXPECT_EQ(LInfo->VersionInfo()->BuildNumber(), FNode->Version);
  EXPECT_EQ(LInfo->VersionInfo()->MajorVersion(), Major());
  EXPECT_FALSE(LInfo->ClusterName().isEmpty());
  EXPECT_FALSE(LInfo->Name().isEmpty());
  EXPECT_EQ(LInfo->ClusterUUID().isEmpty(), Major() == 1);
  EXPECT_FALSE(LInfo->VersionInfo()->LuceneVersion().isEmpty());
}

// The index list: created, counted, closed and deleted indices.
TEST_F(RealCluster, Indices)
{
  const QString LOrders = CPrefix + u"orders"_qs;
  const QString LFresh = CPrefix + u"fresh"_qs;
  CreateIndex(LOrders, 2, 0, QStringLiteral(R"({"customer":%1})").arg(KeywordField()));
  AddDocuments(LOrders, {{u"1"_qs, uR"({"customer":"c1"})"_qs}, {u"2"_qs, uR"({"customer":"c2"})"_qs},
                         {u"3"_qs, uR"({"customer":"c3"})"_qs}});
  // New Index sends an empty body: the server's defaults (from 7 on one
  // shard and one replica, which a single node cannot place: yellow).
  ExpectOk(QStringLiteral("PUT"), TEndpointClient::EncodeSegment(LFresh), QStringLiteral("{}"));
  ExpectOk(QStringLiteral("GET"), QStringLiteral("_cluster/health?wait_for_status=yellow&timeout=30s"));
  // Get Index asks for the index by name.
  ExpectOk(QStringLiteral("GET"), TEndpointClient::EncodeSegment(LFresh));

  auto LList = IndexList();
  const TElasticIndex* LRow = FindIndex(*LList, LOrders);
  ASSERT_NE(LRow, nullptr);
  EXPECT_EQ(LRow->Health(), u"green");
  EXPECT_EQ(LRow->Status(), u"open");
  EXPECT_EQ(LRow->PRI(), 2);
  EXPECT_EQ(LRow->Rep(), 0);
  EXPECT_EQ(LRow->DocCount(), 3);
  EXPECT_EQ(LRow->UUID().isEmpty(), Major() <= 2);
  EXPECT_GT(LRow->PrimaryStoreSize(), 0);
  const TElasticIndex* LFreshRow = FindIndex(*LList, LFresh);
  ASSERT_NE(LFreshRow, nullptr);
  EXPECT_EQ(LFreshRow->Health(), u"yellow");
  EXPECT_EQ(LFreshRow->Rep(), 1);
  EXPECT_EQ(LFreshRow->DocCount(), 0);

  // A closed index stays in the list.
  ExpectOk(QStringLiteral("POST"), TEndpointClient::EncodeSegment(LFresh) + u"/_close"_qs);
  // From 7 on a closed index's shards start again (red for a moment).
  ExpectOk(QStringLiteral("GET"), QStringLiteral("_cluster/health?wait_for_status=yellow&timeout=30s"));
  LList = IndexList();
  LFreshRow = FindIndex(*LList, LFresh);
  ASSERT_NE(LFreshRow, nullptr);
  EXPECT_EQ(LFreshRow->Status(), u"close");
  EXPECT_EQ(LFreshRow->DocCount(), 0);

  // Deleted, and deleted again: the second is refused as a missing index.
  ExpectOk(QStringLiteral("DELETE"), TEndpointClient::EncodeSegment(LFresh));
  EXPECT_EQ(Request(QStringLiteral("DELETE"), TEndpointClient::EncodeSegment(LFresh)).Status, 404);
  EXPECT_EQ(Request(QStringLiteral("GET"), TEndpointClient::EncodeSegment(LFresh)).Status, 404);
  LList = IndexList();
  EXPECT_EQ(FindIndex(*LList, LFresh), nullptr);
  EXPECT_NE(FindIndex(*LList, LOrders), nullptr);
}

// Aliases added with a filter and routing, moved and removed as the program does.
TEST_F(RealCluster, Aliases)
{
  const QString LLogs1 = CPrefix + u"logs-1"_qs;
  const QString LLogs2 = CPrefix + u"logs-2"_qs;
  const QString LAll = CPrefix + u"all"_qs;
  const QString LErrors = CPrefix + u"errors"_qs;
  CreateIndex(LLogs1, 1, 0, QStringLiteral(R"({"level":%1})").arg(KeywordField()));
  CreateIndex(LLogs2, 1, 0, QStringLiteral(R"({"level":%1})").arg(KeywordField()));

  TAliasActionList LAdd;
  LAdd.AddList()->SetAliasName(LAll);
  LAdd.AddList()->Add(LLogs1);
  LAdd.AddList()->Add(LLogs2);
  ExpectOk(QStringLiteral("POST"), QStringLiteral("_aliases"), LAdd.ToJsonString(Major()));
  TAliasActionList LFiltered;
  LFiltered.AddList()->SetAliasName(LErrors);
  LFiltered.AddList()->Add(LLogs1);
  LFiltered.AddList()->SetFilter(QStringLiteral(R"({ "term": { "level": "ERROR" } })"));
  ExpectOk(QStringLiteral("POST"), QStringLiteral("_aliases"), LFiltered.ToJsonString(Major()));

  // The table lists an alias's indices in no fixed order.
  const auto LSorted = [](QStringList AList)
  {
    AList.sort();
    return AList;
  };
  auto LList = TAliasList::GetAll(Get(QStringLiteral("_cat/aliases?v")));
  int LAt = LList->IndexOf(LAll);
  ASSERT_GE(LAt, 0);
  EXPECT_EQ(LSorted(LList->Aliases(LAt)->Indices()), (QStringList{LLogs1, LLogs2}));
  EXPECT_TRUE(LList->Aliases(LAt)->Filter().isEmpty());
  LAt = LList->IndexOf(LErrors);
  ASSERT_GE(LAt, 0);
  EXPECT_EQ(LList->Aliases(LAt)->Indices(), QStringList{LLogs1});
  EXPECT_EQ(LList->Aliases(LAt)->Filter(), u"*");

  // Moved from logs-1 to logs-2 in one request, as the write index where the version knows one.
  TAliasActionList LMove;
  LMove.RemoveList()->SetAliasName(LErrors);
  LMove.RemoveList()->Add(LLogs1);
  LMove.AddList()->SetAliasName(LErrors);
  LMove.AddList()->Add(LLogs2);
  LMove.AddList()->SetFilter(QStringLiteral(R"({ "term": { "level": "ERROR" } })"));
  LMove.AddList()->SetWriteIndex(Major() >= 6);
  ExpectOk(QStringLiteral("POST"), QStringLiteral("_aliases"), LMove.ToJsonString(Major()));
  // Delete Aliases takes the alias off each of its indices.
  ExpectOk(QStringLiteral("DELETE"), TEndpointClient::EncodeSegment(LLogs1) + u"/_alias/"_qs + TEndpointClient::EncodeSegment(LAll));
  // An alias the index does not have is refused.
  EXPECT_EQ(Request(QStringLiteral("DELETE"), TEndpointClient::EncodeSegment(LLogs1) + u"/_alias/"_qs +
                                                  TEndpointClient::EncodeSegment(LAll))
                .Status,
            404);

  LList = TAliasList::GetAll(Get(QStringLiteral("_cat/aliases?v")));
  LAt = LList->IndexOf(LAll);
  ASSERT_GE(LAt, 0);
  EXPECT_EQ(LList->Aliases(LAt)->Indices(), QStringList{LLogs2});
  LAt = LList->IndexOf(LErrors);
  ASSERT_GE(LAt, 0);
  EXPECT_EQ(LList->Aliases(LAt)->Indices(), QStringList{LLogs2});
  EXPECT_EQ(LList->Aliases(LAt)->Filter(), u"*");
}

// Mappings read, a mapping put on a fresh index and a property added.
TEST_F(RealCluster, Mappings)
{
  const QString LShop = CPrefix + u"shop"_qs;
  const QString LFresh = CPrefix + u"fresh"_qs;
  CreateIndex(LShop, 1, 0,
              QStringLiteral(R"({"created":{"type":"date","format":"yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"},"sku":%1,)"
                             R"("address":{"properties":{"city":%1}}})")
                  .arg(KeywordField()));
  auto LList = TElasticMappingList::GetMappings(Get(TEndpointClient::EncodeSegment(LShop) + u"/_mapping"_qs));
  ASSERT_EQ(LList->Count(), 1);
  TElasticMapping* LMapping = LList->Mappings(0);
  EXPECT_EQ(LMapping->IndexName(), LShop);
  EXPECT_EQ(LMapping->MappingName(), Major() >= 7 ? u"_default"_qs : TypeName());
  ASSERT_EQ(LMapping->Fields()->Count(), 3);
  QStringList LNames;
  for (int I = 0; I < LMapping->Fields()->Count(); ++I)
    LNames << LMapping->Fields()->Fields(I)->FieldName();
  // The server lists the properties by name.
  EXPECT_EQ(LNames, (QStringList{u"address"_qs, u"created"_qs, u"sku"_qs}));
  EXPECT_EQ(LMapping->Fields()->Fields(1)->Format(), u"yyyy/MM/dd HH:mm:ss||yyyy/MM/dd");
  EXPECT_TRUE(LMapping->Fields()->Fields(0)->FieldType().isEmpty());

  // New Property sends the mapping with the new field only.
  const auto LResource = [this](const QString& AIndex, const QString& AMapping)
  {
    QString LResult = TEndpointClient::EncodeSegment(AIndex) + u"/_mapping"_qs;
    if (Major() < 7)
      LResult += u'/' + TEndpointClient::EncodeSegment(AMapping);
    return LResult;
  };
  TElasticMapping LUpdate(LMapping);
  LUpdate.Fields()->Clear();
  auto LField = std::make_unique<TElasticField>();
  LField->SetFieldName(QStringLiteral("price"));
  LField->SetFieldType(QStringLiteral("double"));
  LField->SetIgnoreAbove(256); // left over in the editor from a keyword field
  LUpdate.Fields()->Add(std::move(LField));
  ExpectOk(QStringLiteral("PUT"), LResource(LShop, LMapping->MappingName()), LUpdate.GetPutRequestBody(Major()));
  auto LAfter = TElasticMappingList::GetMappings(Get(TEndpointClient::EncodeSegment(LShop) + u"/_mapping"_qs));
  ASSERT_EQ(LAfter->Count(), 1);
  ASSERT_EQ(LAfter->Mappings(0)->Fields()->Count(), 4);
  EXPECT_EQ(LAfter->Mappings(0)->Fields()->Fields(2)->FieldName(), u"price");
  EXPECT_EQ(LAfter->Mappings(0)->Fields()->Fields(2)->FieldType(), u"double");

  // New fields with settings the editor remembered from a field of another
  // type (stored, ignore above 30, format "yyyy"): the node takes the body
  // and keeps each field as TElasticField::KeptBy says, what the new row
  // of the fields grid shows.
  LUpdate.Fields()->Clear();
  for (const QString& LType : {u"long"_qs, u"date"_qs, u"completion"_qs, u"keyword"_qs})
  {
    auto LRemembered = std::make_unique<TElasticField>();
    LRemembered->SetFieldName(u"r_"_qs + LType);
    LRemembered->SetFieldType(LType);
    LRemembered->SetFieldStored(true);
    LRemembered->SetIgnoreAbove(30);
    LRemembered->SetFormat(LType == u"date" ? QString() : u"yyyy"_qs);
    LUpdate.Fields()->Add(std::move(LRemembered));
  }
  ExpectOk(QStringLiteral("PUT"), LResource(LShop, LMapping->MappingName()), LUpdate.GetPutRequestBody(Major()));
  LAfter = TElasticMappingList::GetMappings(Get(TEndpointClient::EncodeSegment(LShop) + u"/_mapping"_qs), Major());
  ASSERT_EQ(LAfter->Count(), 1);
  const auto LRow = [](const TElasticField& AField)
  {
    return QStringList{AField.FieldName(), AField.FieldType(), AField.FieldStored() ? u"stored"_qs : u"-"_qs,
                       QString::number(AField.IgnoreAbove()), AField.Analyser(), AField.Format()}
        .join(u'|');
  };
  for (int I = 0; I < LUpdate.Fields()->Count(); ++I)
  {
    const TElasticField* LSent = LUpdate.Fields()->Fields(I);
    const TElasticField* LRead = nullptr;
    for (int J = 0; J < LAfter->Mappings(0)->Fields()->Count(); ++J)
      if (LAfter->Mappings(0)->Fields()->Fields(J)->FieldName() == LSent->FieldName())
        LRead = LAfter->Mappings(0)->Fields()->Fields(J);
    ASSERT_NE(LRead, nullptr) << LSent->FieldName().toStdString();
    EXPECT_EQ(LRow(*LRead), LRow(*LSent->KeptBy(Major())));
  }

  // New Mapping on an index without one.
  ExpectOk(QStringLiteral("PUT"), TEndpointClient::EncodeSegment(LFresh), QStringLiteral("{}"));
  TElasticMapping LNew(nullptr);
  LNew.SetMappingName(QStringLiteral("entry"));
  LNew.SetAll(Major() < 6);
  // The property editor's "text" and "keyword", which servers before 5 know as strings.
  auto LTitle = std::make_unique<TElasticField>();
  LTitle->SetFieldName(QStringLiteral("title"));
  LTitle->SetFieldType(QStringLiteral("text"));
  LTitle->SetFieldStored(true);
  LNew.Fields()->Add(std::move(LTitle));
  auto LCode = std::make_unique<TElasticField>();
  LCode->SetFieldName(QStringLiteral("code"));
  LCode->SetFieldType(QStringLiteral("keyword"));
  LNew.Fields()->Add(std::move(LCode));
  ExpectOk(QStringLiteral("PUT"), LResource(LFresh, LNew.MappingName()), LNew.GetPutRequestBody(Major()));
  const QString LFreshMapping = Get(TEndpointClient::EncodeSegment(LFresh) + u"/_mapping"_qs);
  LAfter = TElasticMappingList::GetMappings(LFreshMapping, Major());
  ASSERT_EQ(LAfter->Count(), 1);
  EXPECT_EQ(LAfter->Mappings(0)->MappingName(), Major() >= 7 ? u"_default"_qs : u"entry"_qs);
  EXPECT_EQ(LAfter->Mappings(0)->All(), Major() < 6);
  ASSERT_EQ(LAfter->Mappings(0)->Fields()->Count(), 2);
  // The server lists the properties by name.
  EXPECT_EQ(LAfter->Mappings(0)->Fields()->Fields(0)->FieldType(), Major() < 5 ? u"string"_qs : u"keyword"_qs);
  EXPECT_EQ(LAfter->Mappings(0)->Fields()->Fields(1)->FieldType(), Major() < 5 ? u"string"_qs : u"text"_qs);
  EXPECT_TRUE(LAfter->Mappings(0)->Fields()->Fields(1)->FieldStored());
  if (Major() < 5)
  {
    EXPECT_TRUE(LFreshMapping.contains(uR"("code":{"type":"string","index":"not_analyzed"})"_qs)) << LFreshMapping.toStdString();
  }

  // A field of another type under an existing name is refused.
  TElasticMapping LClash(LMapping);
  LClash.Fields()->Clear();
  auto LSku = std::make_unique<TElasticField>();
  LSku->SetFieldName(QStringLiteral("sku"));
  LSku->SetFieldType(QStringLiteral("long"));
  LClash.Fields()->Add(std::move(LSku));
  EXPECT_EQ(Request(QStringLiteral("PUT"), LResource(LShop, LMapping->MappingName()), LClash.GetPutRequestBody(Major())).Status,
            400);
}

// Documents searched, filtered, deleted in bulk and by query.
TEST_F(RealCluster, Documents)
{
  // One shard: hits of equal score come in the order the documents were added.
  const QString LOrders = CPrefix + u"orders"_qs;
  CreateIndex(LOrders, 1, 0,
              QStringLiteral(R"({"customer":%1,"level":%2,"total":{"type":"double"}})")
                  .arg(Major() <= 2 ? QStringLiteral(R"({"type":"string","index":"not_analyzed","store":true})")
                                    : QStringLiteral(R"({"type":"keyword","store":true})"),
                       KeywordField()));
  std::vector<std::pair<QString, QString>> LDocuments;
  for (int I = 1; I <= 12; ++I)
    LDocuments.emplace_back(QStringLiteral("o-%1").arg(I),
                            QStringLiteral(R"({"customer":"c%1","level":"%2","total":%1.5,"lines":[{"sku":"a","qty":2}]})")
                                .arg(I)
                                .arg(I % 3 == 0 ? u"ERROR"_qs : u"INFO"_qs));
  AddDocuments(LOrders, LDocuments);
  const QString LMapping = Major() >= 7 ? u"_default"_qs : TypeName();

  // Get 100: the plain search.
  auto LResults = TElasticSearchResults::GetAll(
      Get(TDocumentSearch::PlainSearchResource(LOrders, LMapping, true, 10, Major())));
  EXPECT_EQ(LResults->Hits(), 12);
  ASSERT_EQ(LResults->Count(), 10);
  EXPECT_EQ(LResults->SearchResults(0)->IndexName(), LOrders);
  EXPECT_EQ(LResults->SearchResults(0)->TypeName(), Major() >= 8 ? QString() : Major() == 7 ? u"_doc"_qs : TypeName());
  EXPECT_TRUE(LResults->SearchResults(0)->HasSource());
  EXPECT_EQ(LResults->SearchResults(0)->GetDocument()->Count(), 4);

  // Get All: the result window read from the settings, then every document.
  EXPECT_EQ(TDocumentSearch::ResultWindow(Get(TEndpointClient::EncodeSegment(LOrders) + u"/_settings"_qs)),
            TDocumentSearch::DefaultResultWindow);
  LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LOrders, LMapping, true, 12, Major())));
  EXPECT_EQ(LResults->Count(), 12);

  // A mapping without source: its stored fields, asked for with the
  // parameter of the version ("fields" before 5, "stored_fields" from 5 on).
  LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LOrders, LMapping, false, 3, Major())));
  ASSERT_EQ(LResults->Count(), 3);
  EXPECT_FALSE(LResults->SearchResults(0)->HasSource());
  const auto LFields = LResults->SearchResults(0)->GetDocument();
  ASSERT_EQ(LFields->Count(), 1);
  EXPECT_EQ(LFields->Properties(0)->PropertyName(), u"customer");

  // Find Documents and Filter: a query body posted to the search.
  const QString LSearch = TDocumentSearch::SearchResource(LOrders, LMapping, true, Major());
  TAnswer LAnswer = Request(QStringLiteral("POST"), LSearch, QStringLiteral(R"({"query":{"term":{"level":"ERROR"}},"size":3})"));
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  LResults = TElasticSearchResults::GetAll(LAnswer.Body);
  EXPECT_EQ(LResults->Hits(), 4);
  EXPECT_EQ(LResults->Count(), 3);
  LAnswer = Request(QStringLiteral("POST"), TDocumentSearch::WithSize(LSearch, 100),
                    TDocumentSearch::FilterQueryText(QStringLiteral("customer"), QStringLiteral("c7"), Major()));
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  LResults = TElasticSearchResults::GetAll(LAnswer.Body);
  ASSERT_EQ(LResults->Count(), 1);
  EXPECT_EQ(LResults->SearchResults(0)->ID(), u"o-7");
  // A query the server cannot parse is refused with a reason.
  LAnswer = Request(QStringLiteral("POST"), LSearch, QStringLiteral(R"({"query":{"no_such_query":{}}})"));
  EXPECT_EQ(LAnswer.Status, 400);
  EXPECT_FALSE(TDocumentSearch::ServerReason(LAnswer.Body).isEmpty());

  // Delete Selected: one bulk request, visible to search when it returns.
  LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LOrders, LMapping, true, 2, Major())));
  ASSERT_EQ(LResults->Count(), 2);
  EXPECT_EQ(LResults->SearchResults(1)->ID(), u"o-2");
  const QString LBulk = TDocumentSearch::BulkDeleteLine(*LResults->SearchResults(0), TypeName(), Major()) +
                        TDocumentSearch::BulkDeleteLine(*LResults->SearchResults(1), TypeName(), Major());
  LAnswer = Request(QStringLiteral("POST"), TDocumentSearch::BulkResource(Major()), LBulk);
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  EXPECT_TRUE(TDocumentSearch::BulkItemErrors(LAnswer.Body).isEmpty()) << LAnswer.Body.toStdString();
  LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LOrders, LMapping, true, 100, Major())));
  EXPECT_EQ(LResults->Hits(), 10);
  // The same documents again: the server answers each as not found.
  LAnswer = Request(QStringLiteral("POST"), TDocumentSearch::BulkResource(Major()), LBulk);
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  EXPECT_TRUE(LAnswer.Body.contains(Major() >= 5 ? u"\"not_found\""_qs : u"\"found\":false"_qs)) << LAnswer.Body.toStdString();

  // Delete By Query, from 5 on; the refresh makes the deletions visible to the next search.
  const QString LByQuery = TDocumentSearch::DeleteByQueryResource(LOrders, LMapping, Major());
  const QString LQuery = QStringLiteral(R"({"query":{"term":{"level":"ERROR"}}})");
  if (Major() >= 5)
  {
    LAnswer = Request(QStringLiteral("POST"), LByQuery + u"&refresh=true"_qs, LQuery);
    // A node without the module that serves it (the stripped 8.x distribution) knows no such path.
    if (LAnswer.Status == 400 && TDocumentSearch::ServerReason(LAnswer.Body).startsWith(u"no handler found"))
      return;
    ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
    EXPECT_TRUE(TDocumentSearch::DeleteByQueryFailures(LAnswer.Body).isEmpty());
    EXPECT_EQ(LAnswer.Json().MemberText(u"deleted", QString()), u"4");
    LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LOrders, LMapping, true, 100, Major())));
    EXPECT_EQ(LResults->Hits(), 6);
    const auto LIndices = IndexList();
    ASSERT_NE(FindIndex(*LIndices, LOrders), nullptr);
    EXPECT_EQ(FindIndex(*LIndices, LOrders)->DocCount(), 6);
  }
  else
  {
    // 1.x and 2.x have no such API and take the path for a document's:
    // they index one of the id "_delete_by_query". Recorded, so that the
    // test cluster is held to answer the same.
    Request(QStringLiteral("POST"), LByQuery, LQuery);
  }
}

// Stored fields: an index that keeps its source and one that keeps none,
// each with a stored and an unstored field, searched as the program does
// for a mapping without source (the version's parameter: "fields" before 5,
// "stored_fields" from 5 on), without the parameter, and with the other
// version's parameter (ignored before 5, refused from 5 on).
TEST_F(RealCluster, StoredFields)
{
  const QString LMapping = Major() >= 7 ? u"_default"_qs : TypeName();
  const QString LStored = Major() <= 2 ? QStringLiteral(R"({"type":"string","index":"not_analyzed","store":true})")
                                       : QStringLiteral(R"({"type":"keyword","store":true})");
  const QString LProperties = QStringLiteral(R"({"name":%1,"level":%2,"n":{"type":"long"}})").arg(LStored, KeywordField());
  const QString LOrders = CPrefix + u"orders"_qs;
  const QString LNoSource = CPrefix + u"nosource"_qs;
  CreateIndex(LOrders, 1, 0, LProperties);
  const QString LWithoutSource = QStringLiteral(R"({"_source":{"enabled":false},"properties":%1})").arg(LProperties);
  ExpectOk(QStringLiteral("PUT"), TEndpointClient::EncodeSegment(LNoSource),
           QStringLiteral(R"({"settings":{"number_of_shards":1,"number_of_replicas":0},"mappings":%1})")
               .arg(Major() >= 7 ? LWithoutSource : QStringLiteral(R"({"%1":%2})").arg(TypeName(), LWithoutSource)));
  if (Major() <= 2)
    ExpectOk(QStringLiteral("GET"), QStringLiteral("_cluster/health?wait_for_status=yellow&timeout=30s"));
  for (const QString& LIndex : {LOrders, LNoSource})
    AddDocuments(LIndex, {{u"d1"_qs, uR"({"name":"alpha","level":"info","n":3})"_qs}});

  const QString LOther = Major() < 5 ? u"stored_fields=*"_qs : u"fields=*"_qs;
  for (const QString& LIndex : {LOrders, LNoSource})
  {
    SCOPED_TRACE(LIndex.toStdString());
    // The program's search: the stored field only, as an array.
    auto LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LIndex, LMapping, false, 10, Major())));
    ASSERT_EQ(LResults->Count(), 1);
    EXPECT_FALSE(LResults->SearchResults(0)->HasSource());
    auto LDocument = LResults->SearchResults(0)->GetDocument();
    ASSERT_EQ(LDocument->Count(), 1);
    EXPECT_EQ(LDocument->Properties(0)->PropertyName(), u"name");
    EXPECT_EQ(LDocument->Properties(0)->PropertyValue(), uR"(["alpha"])");
    // Without the parameter: the source where the index keeps it, else nothing.
    const QString LPlain = TDocumentSearch::PlainSearchResource(LIndex, LMapping, true, 10, Major());
    LResults = TElasticSearchResults::GetAll(Get(LPlain));
    ASSERT_EQ(LResults->Count(), 1);
    EXPECT_EQ(LResults->SearchResults(0)->HasSource(), LIndex == LOrders);
    EXPECT_EQ(LResults->SearchResults(0)->GetDocument()->Count(), LIndex == LOrders ? 3 : 0);
    // The other version's parameter.
    const TAnswer LAnswer = Request(QStringLiteral("GET"), LPlain + u'&' + LOther);
    if (Major() < 5)
    {
      ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
      EXPECT_EQ(TElasticSearchResults::GetAll(LAnswer.Body)->SearchResults(0)->HasSource(), LIndex == LOrders);
    }
    else
    {
      EXPECT_EQ(LAnswer.Status, 400) << LAnswer.Body.toStdString();
      EXPECT_TRUE(TDocumentSearch::ServerReason(LAnswer.Body).contains(u"[fields]")) << LAnswer.Body.toStdString();
    }
  }
}

// Delete Selected of a document whose index was deleted after the page was
// loaded: before 6 the node answers the item 404 "not found" without an
// error and creates the index again (with the servers' default shards);
// from 6 on the item is refused (index_not_found_exception) and nothing is
// created.
TEST_F(RealCluster, DeleteSelectedOfAGoneIndex)
{
  const QString LGone = CPrefix + u"gone"_qs;
  const QString LMapping = Major() >= 7 ? u"_default"_qs : TypeName();
  CreateIndex(LGone, 1, 0, QStringLiteral(R"({"level":%1})").arg(KeywordField()));
  AddDocuments(LGone, {{u"g-1"_qs, uR"({"level":"INFO"})"_qs}});
  const auto LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LGone, LMapping, true, 10, Major())));
  ASSERT_EQ(LResults->Count(), 1);
  ExpectOk(QStringLiteral("DELETE"), TEndpointClient::EncodeSegment(LGone));

  const TAnswer LAnswer = Request(QStringLiteral("POST"), TDocumentSearch::BulkResource(Major()),
                                  TDocumentSearch::BulkDeleteLine(*LResults->SearchResults(0), TypeName(), Major()));
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  EXPECT_EQ(LAnswer.Json().MemberText(u"errors", QString()), Major() <= 5 ? u"false"_qs : u"true"_qs) << LAnswer.Body.toStdString();
  EXPECT_TRUE(LAnswer.Body.contains(u"\"status\":404")) << LAnswer.Body.toStdString();
  const QStringList LItemErrors = TDocumentSearch::BulkItemErrors(LAnswer.Body);
  ASSERT_EQ(LItemErrors.size(), 1) << LAnswer.Body.toStdString();
  EXPECT_EQ(LItemErrors[0], LGone + u"/g-1: "_qs + (Major() <= 5 ? u"not found"_qs : u"no such index"_qs + (Major() >= 7 ? u" ["_qs + LGone + u']' : QString())));

  // The index list as the program reads it, of this index alone, once the
  // copies of an index made again have started (waited for at the node, unrecorded).
  if (Major() <= 5)
    Send(FNode->BaseURL, FNode->UserName, FNode->Password, QStringLiteral("GET"),
         u"_cluster/health/"_qs + LGone + u"?wait_for_status=yellow&timeout=30s"_qs);
  QString LCat = TElasticIndices::CatResource(Major());
  LCat.insert(LCat.indexOf(u'?'), u'/' + LGone);
  const TAnswer LRow = Request(QStringLiteral("GET"), LCat);
  if (Major() <= 5)
  {
    ASSERT_EQ(LRow.Status, 200) << LRow.Body.toStdString();
    const auto LIndices = TElasticIndices::GetAll(LRow.Body, Major());
    ASSERT_EQ(LIndices->Count(), 1);
    EXPECT_EQ(LIndices->Indices(0)->DocCount(), 0);
    EXPECT_EQ(LIndices->Indices(0)->PRI(), 5);
  }
  else
  {
    EXPECT_EQ(LRow.Status, 404) << LRow.Body.toStdString();
  }
}

// Query bodies as the node reads them: comments are blanks to it (a search
// with one on every version); Delete By Query without a query, which a 5.x
// node runs as a query for every document (a blank body or a comment alone,
// a body without "query", an empty "query") and later nodes refuse; a Delete By Query that
// matches nothing, and one with a comment in its body.
TEST_F(RealCluster, QueryBodies)
{
  ExpectOk(QStringLiteral("GET"), QString());
  const QString LBodies = CPrefix + u"bodies"_qs;
  CreateIndex(LBodies, 1, 0, QStringLiteral(R"({"level":%1})").arg(KeywordField()));
  const std::vector<std::pair<QString, QString>> LDocuments = {
      {u"o-1"_qs, uR"({"level":"INFO"})"_qs}, {u"o-2"_qs, uR"({"level":"ERROR"})"_qs}, {u"o-3"_qs, uR"({"level":"INFO"})"_qs}};
  AddDocuments(LBodies, LDocuments);
  const QString LMapping = Major() >= 7 ? u"_default"_qs : TypeName();

  const TAnswer LSearch = Request(QStringLiteral("POST"), TDocumentSearch::SearchResource(LBodies, LMapping, true, Major()),
                                  QStringLiteral(R"({ /* the second order only */ "query": {"ids": {"values": ["o-2"]}}})"));
  ASSERT_EQ(LSearch.Status, 200) << LSearch.Body.toStdString();
  const auto LFound = TElasticSearchResults::GetAll(LSearch.Body);
  ASSERT_EQ(LFound->Count(), 1);
  EXPECT_EQ(LFound->SearchResults(0)->ID(), u"o-2");

  if (Major() < 5)
    return;
  const QString LByQuery = TDocumentSearch::DeleteByQuerySent(
      TDocumentSearch::DeleteByQueryResource(LBodies, LMapping, Major()), Major());
  const auto LCount = [&]
  { return TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LBodies, LMapping, true, 10, Major())))->Hits(); };
  // What a body without a query does: on 5.x the deletion of the documents
  // it matches (all, or as many as "size" says; the documents are put back
  // after it), later a refusal.
  const auto LWithout = [&](const QString& ABody, qint64 AFiveDeletes, const QString& ALaterReason)
  {
    SCOPED_TRACE(ABody.toStdString());
    const TAnswer LAnswer = Request(QStringLiteral("POST"), LByQuery, ABody);
    if (Major() == 5)
    {
      ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
      EXPECT_EQ(LAnswer.Json().MemberText(u"deleted", QString()), QString::number(AFiveDeletes));
      EXPECT_EQ(LCount(), 3 - AFiveDeletes);
      AddDocuments(LBodies, LDocuments);
    }
    else
    {
      EXPECT_EQ(LAnswer.Status, 400) << LAnswer.Body.toStdString();
      EXPECT_EQ(TDocumentSearch::ServerReason(LAnswer.Body), ALaterReason);
      EXPECT_EQ(LCount(), 3);
    }
  };
  {
    // A node without the module that serves it (the stripped 8.x distribution) knows no such path.
    const TAnswer LProbe = Request(QStringLiteral("POST"), LByQuery, QStringLiteral(R"({"query":{"match_none":{}}})"));
    if (LProbe.Status == 400 && TDocumentSearch::ServerReason(LProbe.Body).startsWith(u"no handler found"))
      return;
  }
  LWithout(QString(), 3, u"Validation Failed: 1: query is missing;"_qs);
  LWithout(QStringLiteral("/* every document */"), 3, u"Validation Failed: 1: query is missing;"_qs);
  LWithout(QStringLiteral(R"({"size":1})"), 1, u"Validation Failed: 1: query is missing;"_qs);
  LWithout(QStringLiteral(R"({"query":{}})"), 3, u"query malformed, empty clause found at [1:11]"_qs);

  // A query that matches nothing deletes nothing, and says so.
  TAnswer LAnswer = Request(QStringLiteral("POST"), LByQuery, QStringLiteral(R"({"query":{"ids":{"values":["none"]}}})"));
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  EXPECT_EQ(LAnswer.Json().MemberText(u"total", QString()), u"0");
  EXPECT_EQ(LAnswer.Json().MemberText(u"deleted", QString()), u"0");
  // A comment in the query.
  LAnswer = Request(QStringLiteral("POST"), LByQuery,
                    QStringLiteral(R"({ /* the first order only */ "query": {"ids": {"values": ["o-1"]}}})"));
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  EXPECT_EQ(LAnswer.Json().MemberText(u"deleted", QString()), u"1");
  EXPECT_EQ(LCount(), 2);
}

// What the node refuses, as the program sends it: a query it does not know,
// the documents, searches and deletions of a closed index, an index name it
// does not take, and the users of a node without security.
TEST_F(RealCluster, Errors)
{
  // Nothing here is about the whole cluster: its health (which other
  // tests' indices change) is waited for at the node itself, unrecorded.
  const auto LWaitAtNode = [this]
  {
    Send(FNode->BaseURL, FNode->UserName, FNode->Password, QStringLiteral("GET"),
         QStringLiteral("_cluster/health?wait_for_status=yellow&timeout=30s"));
  };
  // Connected first, as the program is (the replay takes the node's name from it).
  ExpectOk(QStringLiteral("GET"), QString());
  const QString LOrders = CPrefix + u"orders"_qs;
  ExpectOk(QStringLiteral("PUT"), TEndpointClient::EncodeSegment(LOrders),
           QStringLiteral(R"({"settings":{"number_of_shards":1,"number_of_replicas":0},"mappings":%1})")
               .arg(Mappings(QStringLiteral(R"({"level":%1})").arg(KeywordField()))));
  LWaitAtNode();
  AddDocuments(LOrders, {{u"o-1"_qs, uR"({"level":"INFO"})"_qs}, {u"o-2"_qs, uR"({"level":"ERROR"})"_qs}});
  const QString LMapping = Major() >= 7 ? u"_default"_qs : TypeName();
  const QString LByQuery = TDocumentSearch::DeleteByQueryResource(LOrders, LMapping, Major());

  // Delete By Query with a query the server does not know: its reason, from 5 on.
  if (Major() >= 5)
  {
    const TAnswer LAnswer = Request(QStringLiteral("POST"), LByQuery, QStringLiteral(R"({"query":{"no_such_query":{}}})"));
    // A node without the module that serves it (the stripped 8.x distribution) knows no such path.
    if (!TDocumentSearch::ServerReason(LAnswer.Body).startsWith(u"no handler found"))
    {
      EXPECT_EQ(LAnswer.Status, 400);
      EXPECT_TRUE(TDocumentSearch::ServerReason(LAnswer.Body).contains(u"[no_such_query]")) << LAnswer.Body.toStdString();
    }
  }

  // The index's row and shard rows as the program asks for them (sizes in
  // bytes), of this index alone: the whole tables would hold other tests' indices.
  const auto LOfOrders = [&LOrders](const QString& AResource)
  {
    const qsizetype LQuery = AResource.indexOf(u'?');
    return AResource.left(LQuery) + u'/' + LOrders + AResource.mid(LQuery);
  };
  const auto LIndexRows = TElasticIndices::GetAll(Get(LOfOrders(TElasticIndices::CatResource(Major()))), Major());
  ASSERT_EQ(LIndexRows->Count(), 1);
  EXPECT_EQ(LIndexRows->Indices(0)->DocCount(), 2);
  auto LShards = TShardList::GetAll(Get(LOfOrders(TShardList::CatResource())));
  ASSERT_EQ(LShards->Count(), 1);
  EXPECT_EQ(LShards->Shards(0)->Documents(), 2);

  auto LResults = TElasticSearchResults::GetAll(Get(TDocumentSearch::PlainSearchResource(LOrders, LMapping, true, 10, Major())));
  ASSERT_EQ(LResults->Count(), 2);
  ExpectOk(QStringLiteral("POST"), TEndpointClient::EncodeSegment(LOrders) + u"/_close"_qs);
  LWaitAtNode();
  // Refused before 6 as forbidden, from 6 on as a bad request.
  const int LClosedStatus = Major() <= 5 ? 403 : 400;

  // Delete Selected on a closed index: each document refused in its item.
  TAnswer LAnswer = Request(QStringLiteral("POST"), TDocumentSearch::BulkResource(Major()),
                            TDocumentSearch::BulkDeleteLine(*LResults->SearchResults(0), TypeName(), Major()));
  ASSERT_EQ(LAnswer.Status, 200) << LAnswer.Body.toStdString();
  const QStringList LItemErrors = TDocumentSearch::BulkItemErrors(LAnswer.Body);
  ASSERT_EQ(LItemErrors.size(), 1) << LAnswer.Body.toStdString();
  EXPECT_TRUE(LItemErrors[0].contains(u"closed")) << LItemErrors[0].toStdString();
  EXPECT_TRUE(LAnswer.Body.contains(QStringLiteral("\"status\":%1").arg(LClosedStatus))) << LAnswer.Body.toStdString();

  // A search and Delete By Query on it (which 1.x and 2.x take for
  // indexing a document named "_delete_by_query": refused all the same).
  LAnswer = Request(QStringLiteral("GET"), TDocumentSearch::PlainSearchResource(LOrders, LMapping, true, 10, Major()));
  EXPECT_EQ(LAnswer.Status, LClosedStatus);
  EXPECT_TRUE(TDocumentSearch::ServerReason(LAnswer.Body).contains(u"closed")) << LAnswer.Body.toStdString();
  LAnswer = Request(QStringLiteral("POST"), LByQuery, QStringLiteral(R"({"query":{"match_all":{}}})"));
  if (!TDocumentSearch::ServerReason(LAnswer.Body).startsWith(u"no handler found"))
  {
    EXPECT_EQ(LAnswer.Status, LClosedStatus) << LAnswer.Body.toStdString();
  }

  // The shards page lists a closed index's copies from 7 on, with their
  // documents and size from 8 on.
  if (Major() >= 8)
  {
    LShards = TShardList::GetAll(Get(LOfOrders(TShardList::CatResource())));
    ASSERT_EQ(LShards->Count(), 1);
    EXPECT_EQ(LShards->Shards(0)->Documents(), 2);
    EXPECT_GT(LShards->Shards(0)->Store(), 0);
  }

  // New Index with a name the server does not take.
  LAnswer = Request(QStringLiteral("PUT"), QStringLiteral("_x"), QStringLiteral("{}"));
  EXPECT_EQ(LAnswer.Status, 400);
  EXPECT_TRUE(TDocumentSearch::ServerReason(LAnswer.Body).contains(u"must not start with '_'")) << LAnswer.Body.toStdString();

  // The users window on a node without security: no such API.
  LAnswer = Request(QStringLiteral("GET"), QStringLiteral("_security/user"));
  EXPECT_EQ(LAnswer.Status, Major() <= 5 ? 400 : 405) << LAnswer.Body.toStdString();
}

// The shards page: every copy of the suite's indices with its state and node.
TEST_F(RealCluster, Shards)
{
  const QString LGreen = CPrefix + u"green"_qs;
  const QString LYellow = CPrefix + u"yellow"_qs;
  CreateIndex(LGreen, 2, 0);
  CreateIndex(LYellow, 1, 1);
  AddDocuments(LGreen, {{u"a"_qs, u"{}"_qs}, {u"b"_qs, u"{}"_qs}, {u"c"_qs, u"{}"_qs}});
  const auto LRoot = TClusterInfo::FromJsonString(Get(QString()));

  const auto LList = TShardList::GetAll(Get(TShardList::CatResource()));
  int LStarted = 0;
  int LUnassigned = 0;
  qint64 LDocuments = 0;
  for (int I = 0; I < LList->Count(); ++I)
  {
    const TShard* LShard = LList->Shards(I);
    if (LShard->IndexName() != LGreen && LShard->IndexName() != LYellow)
      continue;
    SCOPED_TRACE(LShard->IndexName().toStdString());
    if (LShard->State() == u"STARTED")
    {
      ++LStarted;
      EXPECT_TRUE(LShard->Primary());
      EXPECT_EQ(LShard->Node(), LRoot->Name());
      EXPECT_EQ(LShard->IP(), u"127.0.0.1");
      LDocuments += LShard->Documents();
    }
    else
    {
      EXPECT_EQ(LShard->State(), u"UNASSIGNED");
      EXPECT_FALSE(LShard->Primary());
      EXPECT_TRUE(LShard->Node().isEmpty());
      ++LUnassigned;
    }
  }
  EXPECT_EQ(LStarted, 3);
  EXPECT_EQ(LUnassigned, 1);
  EXPECT_EQ(LDocuments, 3);
}

// The health window: the cluster, its indices and their shards.
TEST_F(RealCluster, Health)
{
  const QString LGreen = CPrefix + u"green"_qs;
  const QString LYellow = CPrefix + u"yellow"_qs;
  CreateIndex(LGreen, 2, 0);
  CreateIndex(LYellow, 1, 1);
  ExpectOk(QStringLiteral("GET"), QStringLiteral("_cluster/health?wait_for_status=yellow&timeout=30s"));

  const auto LClusterList = TElasticHealthList::GetAll(Get(QStringLiteral("_cluster/health")), Major());
  ASSERT_EQ(LClusterList->Count(), 1);
  const TElasticHealth* LCluster = LClusterList->Indices(0);
  EXPECT_FALSE(LCluster->Cluster().isEmpty());
  // Not green with the suite's yellow index (other tests' indices may make it red).
  EXPECT_TRUE(LCluster->Status() == u"yellow" || LCluster->Status() == u"red") << LCluster->Status().toStdString();
  EXPECT_FALSE(LCluster->TimedOut());
  EXPECT_EQ(LCluster->TotalNodes(), 1);
  EXPECT_EQ(LCluster->DataNodes(), 1);
  EXPECT_GE(LCluster->ActivePrimaryShards(), 3);
  EXPECT_GE(LCluster->UnassignedShards(), 1);

  const auto LIndices = TElasticIndexHealthList::GetAll(Get(QStringLiteral("_cluster/health?level=shards")));
  const TElasticIndexHealth* LGreenHealth = nullptr;
  const TElasticIndexHealth* LYellowHealth = nullptr;
  for (qsizetype I = 0; I < LIndices->Count(); ++I)
  {
    if (LIndices->Indices(I)->IndexName() == LGreen)
      LGreenHealth = LIndices->Indices(I);
    if (LIndices->Indices(I)->IndexName() == LYellow)
      LYellowHealth = LIndices->Indices(I);
  }
  ASSERT_NE(LGreenHealth, nullptr);
  ASSERT_NE(LYellowHealth, nullptr);
  EXPECT_EQ(LGreenHealth->Status(), u"green");
  EXPECT_EQ(LGreenHealth->NumberOfShards(), 2);
  EXPECT_EQ(LGreenHealth->ActiveShards(), 2);
  ASSERT_EQ(LGreenHealth->Shards()->Count(), 2);
  EXPECT_TRUE(LGreenHealth->Shards()->Indices(1)->PrimaryActive());
  EXPECT_EQ(LYellowHealth->Status(), u"yellow");
  EXPECT_EQ(LYellowHealth->NumberOfReplicas(), 1);
  EXPECT_EQ(LYellowHealth->UnassignedShards(), 1);
  ASSERT_EQ(LYellowHealth->Shards()->Count(), 1);
  EXPECT_EQ(LYellowHealth->Shards()->Indices(0)->Status(), u"yellow");
}

// The nodes window: the node and its statistics, fetched by its id.
TEST_F(RealCluster, Nodes)
{
  const auto LRoot = TClusterInfo::FromJsonString(Get(QString()));
  const auto LNodes = TElasticNodeList::GetAll(Get(QStringLiteral("_nodes")), Major());
  EXPECT_EQ(LNodes->ClusterName(), LRoot->ClusterName());
  ASSERT_EQ(LNodes->Count(), 1);
  const TElasticNode* LNode = LNodes->Nodes(0);
  EXPECT_EQ(LNode->NodeName(), LRoot->Name());
  EXPECT_FALSE(LNode->NodeID().isEmpty());
  EXPECT_EQ(LNode->Version(), FNode->Version);
  EXPECT_EQ(LNode->MajorVersion(), Major());
  EXPECT_EQ(LNode->IPAddress(), u"127.0.0.1");
  EXPECT_GT(LNode->JVM()->MemHeapMaxBytes(), 0);
  EXPECT_GT(LNode->OS()->AvailableProcessors(), 0);

  const auto LStats = TNodeStatsList::GetAll(Get(TNodeStatsList::StatsResource(LNode->NodeID(), Major())), Major());
  ASSERT_EQ(LStats->Count(), 1);
  const TNodeStats* LRecord = LStats->FindNodeID(LNode->NodeID());
  ASSERT_NE(LRecord, nullptr);
  EXPECT_EQ(LRecord->NodeName(), LRoot->Name());
  EXPECT_GT(LRecord->FileStystem()->TotalInBytes(), 0);
  EXPECT_GT(LRecord->FileStystem()->AvailableInBytes(), 0);
  // 1.x reports memory only with its native library, which these nodes lack.
  if (Major() >= 2)
  {
    EXPECT_GT(LRecord->NodeOSInfo()->MemFreeInBytes() + LRecord->NodeOSInfo()->MemUsedInBytes(), 0);
  }
}

// The templates window: the list of templates and one template's text.
TEST_F(RealCluster, Templates)
{
  // Index patterns are "template" before 6; templates have a version from 5 on.
  const QString LPattern = Major() >= 6 ? QStringLiteral(R"("index_patterns":["%1templated-*"])").arg(CPrefix)
                                        : QStringLiteral(R"("template":"%1templated-*")").arg(CPrefix);
  ExpectOk(QStringLiteral("PUT"), QStringLiteral("_template/") + TEndpointClient::EncodeSegment(CTemplate),
           QStringLiteral(R"({%1,"order":3,%2"settings":{"number_of_shards":1},"mappings":%3})")
               .arg(LPattern, Major() >= 5 ? u"\"version\":7,"_qs : QString(),
                    Mappings(QStringLiteral(R"({"message":{"type":"%1"}})").arg(TextType()))));
  const TJsonValue LTemplates = TJsonValue::Parse(Get(QStringLiteral("_template")));
  ASSERT_TRUE(LTemplates.IsObject());
  const TJsonValue* LOurs = LTemplates.Find(CTemplate);
  ASSERT_NE(LOurs, nullptr);
  EXPECT_EQ(LOurs->MemberText(u"order", QString()), u"3");
  EXPECT_EQ(LOurs->MemberText(u"version", QString()), Major() >= 5 ? u"7"_qs : QString());
  const QString LText = Get(QStringLiteral("_template/") + TEndpointClient::EncodeSegment(CTemplate) + u"?pretty=true"_qs);
  EXPECT_TRUE(LText.contains(u'\n'));
  EXPECT_NE(TJsonValue::Parse(LText).Find(CTemplate), nullptr);
  EXPECT_EQ(Request(QStringLiteral("GET"), QStringLiteral("_template/") + CPrefix + u"no-such-template"_qs).Status, 404);
}

// The users window and the password change, on the node with security on.
TEST_F(RealCluster, Users)
{
  // Only some distributions can run with security here (see scripts/realnodes.sh).
  if (!UseNode(true))
    GTEST_SKIP() << RealNodes::MissingText(GMajor, true).toStdString();
  const QString LPassword = QStringLiteral("first-pass-1");
  ExpectOk(QStringLiteral("PUT"), QStringLiteral("_security/user/") + TEndpointClient::EncodeSegment(CUser),
           QStringLiteral(R"({"password":"%1","roles":["monitoring_user","viewer"],"full_name":"Mira Ops",)"
                          R"("email":"mira@example.com","metadata":{"team":{"name":"ops"},"level":3}})")
               .arg(LPassword));

  const TElasticUserDictionary LUsers(Get(QStringLiteral("_security/user")));
  const TElasticUser* LAdmin = LUsers.Find(FNode->UserName);
  ASSERT_NE(LAdmin, nullptr);
  EXPECT_TRUE(LAdmin->Enabled());
  const TElasticUser* LOps = LUsers.Find(CUser);
  ASSERT_NE(LOps, nullptr);
  EXPECT_EQ(LOps->Roles(), (QStringList{u"monitoring_user"_qs, u"viewer"_qs}));
  EXPECT_EQ(LOps->FullName(), u"Mira Ops");
  EXPECT_EQ(LOps->Email(), u"mira@example.com");
  // Metadata members come in no fixed order.
  EXPECT_EQ(LOps->UserMetadata().Count(), 2);
  EXPECT_EQ(LOps->UserMetadata().MemberText(u"level", QString()), u"3");
  ASSERT_NE(LOps->UserMetadata().FindPath({u"team", u"name"}), nullptr);
  EXPECT_EQ(LOps->UserMetadata().FindPath({u"team", u"name"})->Text(), u"ops");
  EXPECT_TRUE(LOps->Enabled());

  // The password changed with the window's (the node's) credentials; the user then signs in with the new one only.
  const QString LNewPassword = QStringLiteral("n\"ew\\pass word");
  EXPECT_EQ(Request(QStringLiteral("POST"), TElasticUser::PasswordChangeResource(CUser), TElasticUser::PasswordChangeBody(LNewPassword)).Body,
            u"{}");
  const auto LAs = [this](const QString& APassword)
  { return Send(FProxy->BaseURL(), CUser, APassword, QStringLiteral("GET"), QStringLiteral("_security/_authenticate")).Status; };
  EXPECT_EQ(LAs(LNewPassword), 200);
  EXPECT_EQ(LAs(LPassword), 401);
  // A password the server finds too short is refused, and nothing changes.
  EXPECT_EQ(Request(QStringLiteral("POST"), TElasticUser::PasswordChangeResource(CUser), TElasticUser::PasswordChangeBody(u"short"_qs)).Status,
            400);
  EXPECT_EQ(LAs(LNewPassword), 200);
  // Without credentials the node refuses everything.
  EXPECT_EQ(Send(FProxy->BaseURL(), QString(), QString(), QStringLiteral("GET"), QString()).Status, 401);
}
} // namespace
