/*
 * Turns cluster health responses into owned records, by two paths. The cluster-level path looks up
 * each figure by name and keeps the default for what is missing. The shard-level path goes from
 * the root to each index and from there to each shard, walking the members of every object once
 * and passing known ones to a switch. There, missing figures stay at their defaults too, but a
 * missing "indices" or a wrong type where an object is needed raises. The lists own their records
 * through unique_ptr, so copying is done by constructors that take a pointer, with null meaning an
 * empty record or list.
 */
#include "cluster/ElasticHealth.h"

#include "Common/Exceptions.h"
#include "Common/JsonValue.h"
#include "cluster/JsonPath.h"
#include "cluster/ModelList.h"

// ---------------------------------------------------------------------------
// TElasticHealth

TElasticHealth::TElasticHealth(const TElasticHealth* AElasticHealth)
{
  // A constructor from a pointer is not a C++ copy constructor, so the implicit assignment still
  // exists and copies every field; a field added to the class later is included without a change
  // here.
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
  // For version 1 the remaining members are not even looked up, so they keep 0 whatever the
  // document holds. Any other number, 0 included, reads on.
  if (AMajorVersion == 1)
    return LResult;

  Int32(u"delayed_unassigned_shards", LResult->FDelayedUnassignedShards);
  Int32(u"number_of_pending_tasks", LResult->FPendingTasks);
  // Read as 64 bits: 25 days are 2,160,000,000 ms, above the 32-bit maximum of 2,147,483,647.
  if (const TJsonValue* LValue = LRoot.Find(u"task_max_waiting_in_queue_millis"))
    LResult->FMaxTaskWaitTime = TJsonPath::ToInt64(*LValue);
  Int32(u"number_of_in_flight_fetch", LResult->FInFlightFetch);
  // A value that is not a JSON number gives 0.0, and that includes a quoted one such as "87.5".
  if (const TJsonValue* LValue = LRoot.Find(u"active_shards_percent_as_number"))
    LResult->FActiveShardsPercent = LValue->IsNumber() ? TJsonPath::ToDouble(*LValue) : 0.0;
  return LResult;
}

// ---------------------------------------------------------------------------
// TElasticHealthList

TElasticHealthList::TElasticHealthList(const TElasticHealthList* AElasticHealthList)
{
  if (!AElasticHealthList)
    return;
  // The vector holds unique_ptr items and cannot be assigned as a whole, so the records are copied
  // into the new, still empty list.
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
  // Read before the list is made; an error in the response leaves through here and the caller gets
  // no list.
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
    // Even an empty index gets a shard list, so Shards() can be used at once; ReadIndex relies on
    // this.
    FShards = std::make_unique<TElasticShardHealthList>();
    return;
  }
  // The owned shard list rules out plain assignment of the whole object, so the fields are copied
  // one by one. A new field has to be added here too, or copies will silently carry its default.
  FIndexName = AElasticIndexHealth->FIndexName;
  FStatus = AElasticIndexHealth->FStatus;
  FNumberOfShards = AElasticIndexHealth->FNumberOfShards;
  FNumberOfReplicas = AElasticIndexHealth->FNumberOfReplicas;
  FActivePrimaryShards = AElasticIndexHealth->FActivePrimaryShards;
  FActiveShards = AElasticIndexHealth->FActiveShards;
  FRelocatingShards = AElasticIndexHealth->FRelocatingShards;
  FInitializingShards = AElasticIndexHealth->FInitializingShards;
  FUnassignedShards = AElasticIndexHealth->FUnassignedShards;
  // The copy gets its own shard list, so changing one index leaves the other's shards alone. A
  // null source list would give an empty one.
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
// (250,000 shards): it is read from the parsed document directly, member
// names and figures compared and converted where they lie in the text.
namespace
{
using namespace Qt::Literals::StringLiterals;

// A status text; the three statuses every document repeats share one string.
QString StatusText(const TJsonValue& AValue)
{
  // Returning one of these shares its text instead of allocating a new one, which counts when the
  // same word is repeated for every shard.
  static const QString CGreen = QStringLiteral("green");
  static const QString CYellow = QStringLiteral("yellow");
  static const QString CRed = QStringLiteral("red");
  if (AValue.IsString())
  {
    // Compared in place, without building a QString first. The match is exact, so "GREEN" falls
    // through to the general case below.
    const TJsonText LText = AValue.ScalarView();
    if (LText == "green"_L1)
      return CGreen;
    if (LText == "yellow"_L1)
      return CYellow;
    if (LText == "red"_L1)
      return CRed;
  }
  return AValue.Text();
}

// An integer member: its number when that is an integer of 32 bits, else 0.
std::int32_t CountOf(const TJsonValue& AValue)
{
  return AValue.IsNumber() ? TJsonPath::ToInt32(AValue) : 0;
}

// A JSON boolean is taken directly; anything else goes through its text and ToFlag, the same
// conversion that GetHealth uses for "timed_out".
bool FlagOf(const TJsonValue& AValue)
{
  return AValue.IsBool() ? AValue.BoolValue() : TJsonPath::ToFlag(AValue.Text());
}

// A shard's member name as an integer: optional sign and digits, 0 otherwise.
std::int32_t ShardNumberOf(const TJsonText& AName)
{
  std::int64_t LValue = 0;
  // Shards are keyed by number, so the number arrives as text: "3" gives 3. A name that does not
  // convert gives 0, which is also a valid shard number.
  return AName.ToInt64(LValue) ? TJsonPath::FitInt32(LValue) : 0;
}

// The name is turned into a QString only when the error is raised, so the normal path costs no
// allocation. For a shard the message carries the shard's member name, not its index.
void RequireObject(const TJsonValue& AValue, const TJsonText& AName)
{
  if (!AValue.IsObject())
    throw EInvalidCast(QStringLiteral("Member \"%1\" is not an object").arg(AName.ToString()));
}

// Calls AOnMember for each member of AObject whose name is one of the names
// the reader knows, the first member of each name only (as a lookup by name
// would find it). Servers write the members in one order, which is tried first.
template <std::size_t N, class F>
void ForKnownMembers(const TJsonValue& AObject, const QLatin1StringView (&ANames)[N], F AOnMember)
{
  bool LSeen[N] = {};
  std::size_t LExpected = 0;
  const qsizetype LCount = AObject.Count();
  for (qsizetype M = 0; M < LCount; ++M)
  {
    const TJsonText LName = AObject.MemberName(M);
    std::size_t LFound = N;
    // LExpected is the position after the last known name, so members in the usual order need one
    // comparison each. If a shard lacks "primary_active", "active_shards" misses at position 1,
    // the scan finds it at 2, and "relocating_shards" hits directly at 3 again. The bound comes
    // first because LExpected reaches N after the last name.
    if (LExpected < N && LName == ANames[LExpected])
      LFound = LExpected;
    else
      for (std::size_t I = 0; I < N; ++I)
        if (LName == ANames[I])
        {
          LFound = I;
          break;
        }
    // Unknown members leave LExpected alone, so one extra member between two known ones costs a
    // single scan and the next known name still hits at once.
    if (LFound == N)
      continue;
    // Moved on for a repeated name as well, since the members after it are likely to follow its
    // order.
    LExpected = LFound + 1;
    // A second "status" in the same object is skipped here, so the first value stands.
    if (LSeen[LFound])
      continue;
    LSeen[LFound] = true;
    AOnMember(LFound, AObject.MemberValue(M));
  }
}

// The position of a name is the case number in ReadIndex's switch, so the array and the switch
// have to change together. The order is also the one tried first, and should follow the order in
// which servers write the members.
constexpr QLatin1StringView CIndexMembers[] = {
    "status"_L1,        "number_of_shards"_L1,  "number_of_replicas"_L1,  "active_primary_shards"_L1,
    "active_shards"_L1, "relocating_shards"_L1, "initializing_shards"_L1, "unassigned_shards"_L1,
    "shards"_L1};
// Positions 0 to 5 are the case numbers in ReadShard, under the same rule as above.
constexpr QLatin1StringView CShardMembers[] = {"status"_L1,            "primary_active"_L1,
                                               "active_shards"_L1,     "relocating_shards"_L1,
                                               "initializing_shards"_L1, "unassigned_shards"_L1};

// Builds one shard from its member name and object. Members the object lacks are never reported to
// the switch, so those fields keep the defaults of a new record.
std::unique_ptr<TElasticShardHealth> ReadShard(const QString& AIndexName, const TJsonText& AName,
                                               const TJsonValue& AValue)
{
  RequireObject(AValue, AName);
  auto LShard = std::make_unique<TElasticShardHealth>();
  LShard->SetIndexName(AIndexName);
  LShard->SetShardNumber(ShardNumberOf(AName));
  ForKnownMembers(AValue, CShardMembers,
                  [&](std::size_t AMember, const TJsonValue& AMemberValue)
                  {
                    switch (AMember)
                    {
                    case 0:
                      LShard->SetStatus(StatusText(AMemberValue));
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

std::unique_ptr<TElasticIndexHealth> ReadIndex(const TJsonText& AName, const TJsonValue& AValue)
{
  RequireObject(AValue, AName);
  auto LIndex = std::make_unique<TElasticIndexHealth>();
  // Converted once per index; every shard then receives this QString, and the copies share one
  // text.
  const QString LIndexName = AName.ToString();
  LIndex->SetIndexName(LIndexName);
  ForKnownMembers(AValue, CIndexMembers,
                  [&](std::size_t AMember, const TJsonValue& AMemberValue)
                  {
                    switch (AMember)
                    {
                    case 0:
                      LIndex->SetStatus(StatusText(AMemberValue));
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
                      // Tested here and not with RequireObject, because the callback gets only the
                      // position of the member and not its name.
                      if (!AMemberValue.IsObject())
                        throw EInvalidCast(QStringLiteral("Member \"shards\" is not an object"));
                      // This is the list the constructor made, still empty: ForKnownMembers
                      // reports "shards" at most once per index. Without the member it simply
                      // stays empty.
                      TElasticShardHealthList* LList = LIndex->Shards();
                      const qsizetype LCount = AMemberValue.Count();
                      // The count is known up front, so the vector allocates once instead of
                      // growing shard by shard.
                      LList->Reserve(LCount);
                      // Walked by position, which keeps document order. Unlike the figures, shards
                      // are not filtered by name: each member adds a record.
                      for (qsizetype I = 0; I < LCount; ++I)
                        LList->Add(ReadShard(LIndexName, AMemberValue.MemberName(I), AMemberValue.MemberValue(I)));
                      break;
                    }
                    }
                  });
  return LIndex;
}

std::unique_ptr<TElasticIndexHealthList> ReadIndexHealth(const TJsonValue& ARoot)
{
  // Absence and a wrong type raise different errors; an empty "indices" object is valid and gives
  // an empty list.
  const TJsonValue* LIndices = ARoot.Find(u"indices");
  if (!LIndices)
    throw EError(QStringLiteral("Member \"indices\" is missing"));
  if (!LIndices->IsObject())
    throw EInvalidCast(QStringLiteral("Member \"indices\" is not an object"));
  auto LResult = std::make_unique<TElasticIndexHealthList>();
  const qsizetype LCount = LIndices->Count();
  // One malformed index or shard raises out of this loop, and LResult frees what was read so far,
  // so the caller gets the complete list or none.
  for (qsizetype I = 0; I < LCount; ++I)
    LResult->Add(ReadIndex(LIndices->MemberName(I), LIndices->MemberValue(I)));
  return LResult;
}
} // namespace

std::unique_ptr<TElasticIndexHealthList> TElasticIndexHealthList::GetAll(const QByteArray& AResponseUtf8)
{
  // The parsed document is a temporary that lives until the call returns, which the readers need
  // because they work on views into it.
  return ReadIndexHealth(TJsonValue::ParseObject(AResponseUtf8));
}

std::unique_ptr<TElasticIndexHealthList> TElasticIndexHealthList::GetAll(const QString& AResponseString)
{
  return ReadIndexHealth(TJsonValue::ParseObject(AResponseString));
}
