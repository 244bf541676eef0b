#include "cluster/ElasticHealth.h"

#include "Common/Exceptions.h"
#include "Common/JsonValue.h"
#include "cluster/JsonPath.h"
#include "cluster/ModelList.h"

#include <simdjson.h>

#include <limits>
#include <string_view>

// ---------------------------------------------------------------------------
// TElasticHealth

TElasticHealth::TElasticHealth(const TElasticHealth* AElasticHealth)
{
  if (AElasticHealth)
    *this = *AElasticHealth;
}

std::unique_ptr<TElasticHealth> TElasticHealth::GetHealth(const QString& AResponseString, int AMajorVersion)
{
  const TJsonValue LRoot = TJsonValue::ParseObject(AResponseString);
  auto LResult = std::make_unique<TElasticHealth>();

  // Every figure is optional: a member the document lacks keeps its default,
  // so one missing figure (older servers omit some) does not lose the rest.
  auto Text = [&](QStringView AName, QString& AField) { TJsonPath::ReadText(LRoot, AName, AField); };
  auto Int32 = [&](QStringView AName, std::int32_t& AField) { TJsonPath::ReadInt32(LRoot, AName, AField); };

  Text(u"cluster_name", LResult->FCluster);
  Text(u"status", LResult->FStatus);
  if (const TJsonValue* LValue = LRoot.Find(u"timed_out"))
    LResult->FTimedOut = TJsonPath::ToFlag(LValue->Text());
  Int32(u"number_of_nodes", LResult->FTotalNodes);
  Int32(u"number_of_data_nodes", LResult->FDataNodes);
  Int32(u"active_shards", LResult->FActiveShards);
  Int32(u"active_primary_shards", LResult->FActivePrimaryShards);
  Int32(u"relocating_shards", LResult->FRelocatingShards);
  Int32(u"initializing_shards", LResult->FInitializingShards);
  Int32(u"unassigned_shards", LResult->FUnassignedShards);
  if (AMajorVersion == 1)
    return LResult;

  Int32(u"delayed_unassigned_shards", LResult->FDelayedUnassignedShards);
  Int32(u"number_of_pending_tasks", LResult->FPendingTasks);
  if (const TJsonValue* LValue = LRoot.Find(u"task_max_waiting_in_queue_millis"))
    LResult->FMaxTaskWaitTime = TJsonPath::ToInt64(LValue->Text());
  Int32(u"number_of_in_flight_fetch", LResult->FInFlightFetch);
  if (const TJsonValue* LValue = LRoot.Find(u"active_shards_percent_as_number"))
    LResult->FActiveShardsPercent = LValue->IsNumber() ? TJsonPath::ToDouble(LValue->ScalarText()) : 0.0;
  return LResult;
}

// ---------------------------------------------------------------------------
// TElasticHealthList

TElasticHealthList::TElasticHealthList(const TElasticHealthList* AElasticHealthList)
{
  if (!AElasticHealthList)
    return;
  AppendCopies(AElasticHealthList->FList, FList);
}

TElasticHealth* TElasticHealthList::GetIndex(qsizetype AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticHealthList::SetIndex(qsizetype AIndex, std::unique_ptr<TElasticHealth> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TElasticHealthList::Add(std::unique_ptr<TElasticHealth> AValue)
{
  FList.push_back(std::move(AValue));
}

std::unique_ptr<TElasticHealthList> TElasticHealthList::GetAll(const QString& AResponseString, int AMajorVersion)
{
  auto LHealth = TElasticHealth::GetHealth(AResponseString, AMajorVersion);
  auto LResult = std::make_unique<TElasticHealthList>();
  LResult->Add(std::move(LHealth));
  return LResult;
}

// ---------------------------------------------------------------------------
// TElasticShardHealth and its list

TElasticShardHealth::TElasticShardHealth(const TElasticShardHealth* AElasticShardHealth)
{
  if (AElasticShardHealth)
    *this = *AElasticShardHealth;
}

TElasticShardHealthList::TElasticShardHealthList(const TElasticShardHealthList* AElasticShardHealthList)
{
  if (!AElasticShardHealthList)
    return;
  AppendCopies(AElasticShardHealthList->FList, FList);
}

TElasticShardHealth* TElasticShardHealthList::GetShardHealth(qsizetype AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticShardHealthList::SetShardHealth(qsizetype AIndex, std::unique_ptr<TElasticShardHealth> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TElasticShardHealthList::Add(std::unique_ptr<TElasticShardHealth> AValue)
{
  FList.push_back(std::move(AValue));
}

// ---------------------------------------------------------------------------
// TElasticIndexHealth and its list

TElasticIndexHealth::TElasticIndexHealth(const TElasticIndexHealth* AElasticIndexHealth)
{
  if (!AElasticIndexHealth)
  {
    FShards = std::make_unique<TElasticShardHealthList>();
    return;
  }
  FIndexName = AElasticIndexHealth->FIndexName;
  FStatus = AElasticIndexHealth->FStatus;
  FNumberOfShards = AElasticIndexHealth->FNumberOfShards;
  FNumberOfReplicas = AElasticIndexHealth->FNumberOfReplicas;
  FActivePrimaryShards = AElasticIndexHealth->FActivePrimaryShards;
  FActiveShards = AElasticIndexHealth->FActiveShards;
  FRelocatingShards = AElasticIndexHealth->FRelocatingShards;
  FInitializingShards = AElasticIndexHealth->FInitializingShards;
  FUnassignedShards = AElasticIndexHealth->FUnassignedShards;
  FShards = std::make_unique<TElasticShardHealthList>(AElasticIndexHealth->FShards.get());
}

TElasticIndexHealthList::TElasticIndexHealthList(const TElasticIndexHealthList* AElasticIndexHealthList)
{
  if (!AElasticIndexHealthList)
    return;
  AppendCopies(AElasticIndexHealthList->FList, FList);
}

TElasticIndexHealth* TElasticIndexHealthList::GetIndexHealth(qsizetype AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticIndexHealthList::SetIndexHealth(qsizetype AIndex, std::unique_ptr<TElasticIndexHealth> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TElasticIndexHealthList::Add(std::unique_ptr<TElasticIndexHealth> AValue)
{
  FList.push_back(std::move(AValue));
}

// The shard-level document of a large cluster runs to tens of megabytes
// (250,000 shards), so it is read straight from simdjson's DOM rather than
// through an intermediate JSON value tree.
namespace
{
namespace dom = simdjson::dom;

// A status text; the three statuses every document repeats share one string.
QString StatusText(std::string_view AText)
{
  static const QString CGreen = QStringLiteral("green");
  static const QString CYellow = QStringLiteral("yellow");
  static const QString CRed = QStringLiteral("red");
  if (AText == "green")
    return CGreen;
  if (AText == "yellow")
    return CYellow;
  if (AText == "red")
    return CRed;
  return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

// The text value of a member: a string's characters, otherwise its compact JSON.
QString TextOf(const dom::element& AValue)
{
  std::string_view LText;
  if (AValue.get_string().get(LText) == simdjson::SUCCESS)
    return StatusText(LText);
  const std::string LJson = simdjson::minify(AValue);
  return QString::fromUtf8(LJson.data(), static_cast<qsizetype>(LJson.size()));
}

// An integer member: its number when that is an integer of 32 bits, else 0.
std::int32_t CountOf(const dom::element& AValue)
{
  std::int64_t LValue = 0;
  if (!AValue.is_int64() || AValue.get_int64().get(LValue) != simdjson::SUCCESS)
    return 0;
  if (LValue < std::numeric_limits<std::int32_t>::min() || LValue > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(LValue);
}

bool FlagOf(const dom::element& AValue)
{
  bool LValue = false;
  if (AValue.get_bool().get(LValue) == simdjson::SUCCESS)
    return LValue;
  return TJsonPath::ToFlag(TextOf(AValue));
}

// A shard's member name as an integer: optional sign and digits, 0 otherwise.
std::int32_t ShardNumberOf(std::string_view AName)
{
  std::int64_t LValue = 0;
  std::size_t LPos = 0;
  bool LNegative = false;
  if (!AName.empty() && (AName[0] == '-' || AName[0] == '+'))
  {
    LNegative = AName[0] == '-';
    LPos = 1;
  }
  if (LPos == AName.size() || AName.size() - LPos > 10)
    return 0;
  for (; LPos < AName.size(); ++LPos)
  {
    if (AName[LPos] < '0' || AName[LPos] > '9')
      return 0;
    LValue = LValue * 10 + (AName[LPos] - '0');
  }
  if (LNegative)
    LValue = -LValue;
  if (LValue < std::numeric_limits<std::int32_t>::min() || LValue > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(LValue);
}

dom::object ObjectOf(const dom::element& AValue, std::string_view AName)
{
  dom::object LObject;
  if (AValue.get_object().get(LObject) != simdjson::SUCCESS)
    throw EInvalidCast(QStringLiteral("Member \"%1\" is not an object")
                           .arg(QString::fromUtf8(AName.data(), static_cast<qsizetype>(AName.size()))));
  return LObject;
}

// Calls AOnMember for each member of AObject whose name is one of the names
// the reader knows, the first member of each name only (as a lookup by name
// would find it).
template <std::size_t N, class F>
void ForKnownMembers(const dom::object& AObject, const std::string_view (&ANames)[N], F AOnMember)
{
  bool LSeen[N] = {};
  for (const dom::key_value_pair LMember : AObject)
  {
    for (std::size_t I = 0; I < N; ++I)
    {
      if (!LSeen[I] && LMember.key == ANames[I])
      {
        LSeen[I] = true;
        AOnMember(I, LMember.value);
        break;
      }
    }
  }
}

constexpr std::string_view CIndexMembers[] = {
    "status",        "number_of_shards",  "number_of_replicas",  "active_primary_shards",
    "active_shards", "relocating_shards", "initializing_shards", "unassigned_shards",
    "shards"};
constexpr std::string_view CShardMembers[] = {
    "status", "primary_active", "active_shards", "relocating_shards", "initializing_shards", "unassigned_shards"};

std::unique_ptr<TElasticShardHealth> ReadShard(const QString& AIndexName, std::string_view AName,
                                               const dom::element& AValue)
{
  const dom::object LObject = ObjectOf(AValue, AName);
  auto LShard = std::make_unique<TElasticShardHealth>();
  LShard->SetIndexName(AIndexName);
  LShard->SetShardNumber(ShardNumberOf(AName));
  ForKnownMembers(LObject, CShardMembers,
                  [&](std::size_t AMember, const dom::element& AMemberValue)
                  {
                    switch (AMember)
                    {
                    case 0:
                      LShard->SetStatus(TextOf(AMemberValue));
                      break;
                    case 1:
                      LShard->SetPrimaryActive(FlagOf(AMemberValue));
                      break;
                    case 2:
                      LShard->SetActiveShards(CountOf(AMemberValue));
                      break;
                    case 3:
                      LShard->SetRelocatingShards(CountOf(AMemberValue));
                      break;
                    case 4:
                      LShard->SetInitializingShards(CountOf(AMemberValue));
                      break;
                    case 5:
                      LShard->SetUnassignedShards(CountOf(AMemberValue));
                      break;
                    }
                  });
  return LShard;
}

std::unique_ptr<TElasticIndexHealth> ReadIndex(std::string_view AName, const dom::element& AValue)
{
  const dom::object LObject = ObjectOf(AValue, AName);
  auto LIndex = std::make_unique<TElasticIndexHealth>();
  const QString LIndexName = QString::fromUtf8(AName.data(), static_cast<qsizetype>(AName.size()));
  LIndex->SetIndexName(LIndexName);
  ForKnownMembers(LObject, CIndexMembers,
                  [&](std::size_t AMember, const dom::element& AMemberValue)
                  {
                    switch (AMember)
                    {
                    case 0:
                      LIndex->SetStatus(TextOf(AMemberValue));
                      break;
                    case 1:
                      LIndex->SetNumberOfShards(CountOf(AMemberValue));
                      break;
                    case 2:
                      LIndex->SetNumberOfReplicas(CountOf(AMemberValue));
                      break;
                    case 3:
                      LIndex->SetActivePrimaryShards(CountOf(AMemberValue));
                      break;
                    case 4:
                      LIndex->SetActiveShards(CountOf(AMemberValue));
                      break;
                    case 5:
                      LIndex->SetRelocatingShards(CountOf(AMemberValue));
                      break;
                    case 6:
                      LIndex->SetInitializingShards(CountOf(AMemberValue));
                      break;
                    case 7:
                      LIndex->SetUnassignedShards(CountOf(AMemberValue));
                      break;
                    case 8:
                    {
                      const dom::object LShards = ObjectOf(AMemberValue, "shards");
                      TElasticShardHealthList* LList = LIndex->Shards();
                      LList->Reserve(static_cast<qsizetype>(LShards.size()));
                      for (const dom::key_value_pair LShard : LShards)
                        LList->Add(ReadShard(LIndexName, LShard.key, LShard.value));
                      break;
                    }
                    }
                  });
  return LIndex;
}

std::unique_ptr<TElasticIndexHealthList> ReadIndexHealth(const char* AData, std::size_t ALength, bool APadded)
{
  dom::parser LParser;
  dom::element LRoot;
  const simdjson::error_code LError = LParser.parse(AData, ALength, !APadded).get(LRoot);
  if (LError != simdjson::SUCCESS)
    throw EJsonParseError(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(simdjson::error_message(LError))));
  const dom::object LRootObject = ObjectOf(LRoot, "(root)");
  dom::element LIndices;
  if (LRootObject.at_key("indices").get(LIndices) != simdjson::SUCCESS)
    throw EError(QStringLiteral("Member \"indices\" is missing"));
  const dom::object LIndicesObject = ObjectOf(LIndices, "indices");

  auto LResult = std::make_unique<TElasticIndexHealthList>();
  for (const dom::key_value_pair LIndex : LIndicesObject)
    LResult->Add(ReadIndex(LIndex.key, LIndex.value));
  return LResult;
}
} // namespace

std::unique_ptr<TElasticIndexHealthList> TElasticIndexHealthList::GetAll(const QByteArray& AResponseUtf8)
{
  const bool LPadded =
      AResponseUtf8.capacity() - AResponseUtf8.size() >= static_cast<qsizetype>(simdjson::SIMDJSON_PADDING);
  return ReadIndexHealth(AResponseUtf8.constData(), static_cast<std::size_t>(AResponseUtf8.size()), LPadded);
}

std::unique_ptr<TElasticIndexHealthList> TElasticIndexHealthList::GetAll(const QString& AResponseString)
{
  return GetAll(AResponseString.toUtf8());
}
