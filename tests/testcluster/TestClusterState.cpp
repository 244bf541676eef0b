/*
 * Holds the content of a simulated search cluster in plain containers and serves lookups and
 * changes on it. The adding members share one pattern: scan for an entry with the same key,
 * replace it in place if found, otherwise append. Only indices are found through a table, from
 * name to position, which catches up with Indices on the next lookup. Shard copies are not stored
 * but computed on each visit from the indices, the nodes and the state overrides. The demo loader
 * builds its data mainly through the adding members, while the scale loader fills the containers
 * directly and must then rebuild the table itself.
 */
#include "TestClusterState.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <string_view>

namespace
{
// Tells whether anything matched by comparing the sizes before and after. The entries that stay
// keep their order, which matters for Indices because shards and names are listed in that order.
template <class TList, class F> bool EraseIf(TList& AList, F APredicate)
{
  const auto Before = AList.size();
  AList.erase(std::remove_if(AList.begin(), AList.end(), APredicate), AList.end());
  return AList.size() != Before;
}

// A mapping of the fields given by name and type. Servers before 5.0 have
// no "keyword" type: there an exact-value field is a string that is not analyzed.
TJsonValue Props(int AMajorVersion, std::initializer_list<std::pair<const char*, const char*>> AFields)
{
  TJsonValue Properties = TJsonValue::MakeObject();
  for (const auto& [Name, Type] : AFields)
  {
    TJsonValue Field = TJsonValue::MakeObject();
    // The string_view makes this a comparison of characters; comparing the two const char*
    // directly would compare addresses. Other type names pass through unchanged, so the caller
    // must pick "string" or "text" for the version itself.
    if (AMajorVersion <= 2 && std::string_view(Type) == "keyword")
    {
      Field.Add(QStringLiteral("type"), TJsonValue::MakeString(QStringLiteral("string")));
      Field.Add(QStringLiteral("index"), TJsonValue::MakeString(QStringLiteral("not_analyzed")));
    }
    else
      Field.Add(QStringLiteral("type"), TJsonValue::MakeString(QString::fromLatin1(Type)));
    Properties.Add(QString::fromLatin1(Name), std::move(Field));
  }
  TJsonValue Body = TJsonValue::MakeObject();
  Body.Add(QStringLiteral("properties"), std::move(Properties));
  return Body;
}
} // namespace

// ---------------------------------------------------------------------------
// TTestIndex

const TTestMapping* TTestIndex::FindMapping(QStringView AType) const
{
  // An empty type means "whichever mapping comes first", so on an index with several mappings the
  // result depends on the order in which they were added.
  if (AType.isEmpty())
    return Mappings.empty() ? nullptr : &Mappings.front();
  for (const auto& Mapping : Mappings)
    if (Mapping.Type == AType)
      return &Mapping;
  return nullptr;
}

TTestMapping* TTestIndex::FindMapping(QStringView AType)
{
  // as_const selects the const overload, without which this function would call itself forever.
  // The cast only takes off the const that was added here.
  return const_cast<TTestMapping*>(std::as_const(*this).FindMapping(AType));
}

const TTestDocument* TTestIndex::FindDocument(QStringView AId) const
{
  for (const auto& Document : Documents)
    if (Document.Id == AId)
      return &Document;
  return nullptr;
}

qint64 TTestIndex::StoreBytes() const
{
  // Zero counts as a set size; only a negative value leads to the sum below. Unheld documents add
  // nothing to that sum. Two documents of 100 and 50 bytes of JSON give 208 + 164 + 114 = 486.
  if (StoreSizeBytes >= 0)
    return StoreSizeBytes;
  qint64 Total = 208; // an empty index still takes some bytes on disk
  for (const auto& Document : Documents)
    Total += Document.Source.ToJsonUtf8().size() + 64;
  return Total;
}

// ---------------------------------------------------------------------------
// TTestClusterState

TTestClusterState::TTestClusterState() : ClusterUUID(NewUUID())
{
  // The node has no id yet; AddNode makes one.
  TTestNode Node;
  Node.Name = QStringLiteral("node-1");
  AddNode(std::move(Node));
}

QString TTestClusterState::EffectiveVersionNumber() const
{
  auto Guard = Lock();
  return VersionNumber.isEmpty() ? DefaultVersionNumber(MajorVersion) : VersionNumber;
}

QString TTestClusterState::DefaultVersionNumber(int AMajorVersion)
{
  switch (AMajorVersion)
  {
  case 1:
    return QStringLiteral("1.7.6");
  case 2:
    return QStringLiteral("2.4.6");
  case 5:
    return QStringLiteral("5.6.16");
  case 6:
    return QStringLiteral("6.8.23");
  case 7:
    return QStringLiteral("7.17.27");
  case 8:
    return QStringLiteral("8.17.0");
  // A major version without an entry above still gets a well-formed number, for example "9.0.0"
  // for 9.
  default:
    return QStringLiteral("%1.0.0").arg(AMajorVersion);
  }
}

// Compares only the first two parts of the version, as numbers. With "7.17.27", (7, 10) is true
// because 17 >= 10, and (8, 0) is false. A part that is missing or not a number counts as 0, so
// "8" is read as 8.0.
bool TTestClusterState::VersionAtLeast(int AMajor, int AMinor) const
{
  const QStringList LParts = EffectiveVersionNumber().split(u'.');
  const int LMajor = LParts.value(0).toInt();
  const int LMinor = LParts.value(1).toInt();
  return LMajor > AMajor || (LMajor == AMajor && LMinor >= AMinor);
}

QString TTestClusterState::NewUUID()
{
  // 16 random bytes in URL-safe base64 without padding: 22 characters, the
  // form the servers use for cluster, index and node ids.
  QByteArray Bytes(16, Qt::Uninitialized);
  // The buffer starts uninitialized, so this loop has to write every byte. bounded(256) yields 0
  // to 255, the full range of a byte.
  for (auto& Byte : Bytes)
    Byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return QString::fromLatin1(Bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TTestIndex& TTestClusterState::AddIndex(TTestIndex AIndex)
{
  auto Guard = Lock();
  if (AIndex.UUID.isEmpty())
    AIndex.UUID = NewUUID();
  if (AIndex.CreationDate == 0)
    AIndex.CreationDate = QDateTime::currentMSecsSinceEpoch();
  // The replacement has the same name and position, so the lookup table stays valid and references
  // to the index now show the new content. Aliases and shard states recorded for that name are
  // kept, unlike after RemoveIndex.
  if (auto* Existing = FindIndex(AIndex.Name))
  {
    *Existing = std::move(AIndex);
    return *Existing;
  }
  Indices.push_back(std::move(AIndex));
  SyncIndexPositions();
  return Indices.back();
}

// Goes through the other overload, so the UUID, the creation date and the replacing of an index of
// the same name work the same way.
TTestIndex& TTestClusterState::AddIndex(const QString& AName, int AShards, int AReplicas)
{
  TTestIndex Index;
  Index.Name = AName;
  Index.NumberOfShards = AShards;
  Index.NumberOfReplicas = AReplicas;
  return AddIndex(std::move(Index));
}

bool TTestClusterState::RemoveIndex(QStringView AName)
{
  auto Guard = Lock();
  const bool Removed = EraseIf(Indices, [&](const TTestIndex& I) { return I.Name == AName; });
  if (Removed)
  {
    // Erasing moves every later index down: after removing the first of three, the others go from
    // positions 1 and 2 to 0 and 1. The old table would point to the wrong entries.
    RebuildIndexPositions();
    EraseIf(Aliases, [&](const TTestAlias& A) { return A.Index == AName; });
    EraseIf(ShardStates, [&](const TTestShardState& S) { return S.Index == AName; });
  }
  return Removed;
}

TTestIndex* TTestClusterState::FindIndex(QStringView AName)
{
  return const_cast<TTestIndex*>(std::as_const(*this).FindIndex(AName));
}

const TTestIndex* TTestClusterState::FindIndex(QStringView AName) const
{
  auto Guard = Lock();
  // Picks up indices that were appended to Indices directly, so that they are found without
  // AddIndex.
  SyncIndexPositions();
  const QString Name = AName.toString();
  // A table entry counts only if the index at that position still has the name. If it does not,
  // the table is rebuilt and asked once more; a rebuilt table matches Indices, so two attempts are
  // enough. A name that is not in the table returns nullptr at once, without a rebuild.
  for (int Attempt = 0; Attempt < 2; ++Attempt)
  {
    const auto It = FIndexPositions.constFind(Name);
    if (It == FIndexPositions.constEnd())
      return nullptr;
    if (*It < Indices.size() && Indices[*It].Name == Name)
      return &Indices[*It];
    RebuildIndexPositions(); // Indices changed behind the table's back
  }
  return nullptr;
}

// Adds only the indices that the table does not cover yet: with FIndexedCount at 3 and five
// indices it inserts positions 3 and 4. That keeps a long run of AddIndex calls linear. It is
// const and changes mutable members, so the caller must hold the lock.
void TTestClusterState::SyncIndexPositions() const
{
  // Fewer indices than were counted means some were erased, and then no stored position can be
  // relied on.
  if (FIndexedCount > Indices.size())
  {
    RebuildIndexPositions();
    return;
  }
  for (; FIndexedCount < Indices.size(); ++FIndexedCount)
    FIndexPositions.insert(Indices[FIndexedCount].Name, FIndexedCount);
}

void TTestClusterState::RebuildIndexPositions() const
{
  FIndexPositions.clear();
  FIndexPositions.reserve(qsizetype(Indices.size()));
  // Must be 0 before the call below. It makes the sync start from the first index and keeps it
  // from calling back into this function, since 0 is never greater than the size.
  FIndexedCount = 0;
  SyncIndexPositions();
}

QStringList TTestClusterState::IndexNames() const
{
  auto Guard = Lock();
  QStringList Names;
  Names.reserve(static_cast<qsizetype>(Indices.size()));
  for (const auto& Index : Indices)
    Names.append(Index.Name);
  return Names;
}

bool TTestClusterState::AddDocument(QStringView AIndex, TTestDocument ADocument)
{
  auto Guard = Lock();
  auto* Index = FindIndex(AIndex);
  if (!Index)
    return false;
  // Before major 7 a document without a type joins the first mapping's type, so on an index mapped
  // as "person" it becomes a "person". Only an index without mappings falls back to "doc".
  if (ADocument.Type.isEmpty())
    ADocument.Type = MajorVersion >= 7
                         ? QStringLiteral("_doc")
                         : (Index->Mappings.empty() ? QStringLiteral("doc") : Index->Mappings.front().Type);
  // Documents are matched by id alone, whatever their type. The new one replaces the old one
  // entirely, including Version, which is taken as passed in and not counted up.
  for (auto& Document : Index->Documents)
    if (Document.Id == ADocument.Id)
    {
      Document = std::move(ADocument);
      return true;
    }
  Index->Documents.push_back(std::move(ADocument));
  return true;
}

bool TTestClusterState::SetMapping(QStringView AIndex, const QString& AType, const TJsonValue& ABody)
{
  auto Guard = Lock();
  auto* Index = FindIndex(AIndex);
  if (!Index)
    return false;
  // The type must match exactly here. An empty type means the mapping with the empty name, not the
  // first mapping as in FindMapping.
  for (auto& Mapping : Index->Mappings)
    if (Mapping.Type == AType)
    {
      Mapping.Body = ABody;
      return true;
    }
  Index->Mappings.push_back(TTestMapping{AType, ABody});
  return true;
}

void TTestClusterState::AddAlias(TTestAlias AAlias)
{
  auto Guard = Lock();
  // The key is the alias name together with the index, so one alias can span several indices with
  // one entry for each. Whether the index exists is not checked.
  for (auto& Alias : Aliases)
    if (Alias.Alias == AAlias.Alias && Alias.Index == AAlias.Index)
    {
      Alias = std::move(AAlias);
      return;
    }
  Aliases.push_back(std::move(AAlias));
}

bool TTestClusterState::RemoveAlias(QStringView AIndex, QStringView AAlias)
{
  auto Guard = Lock();
  return EraseIf(Aliases, [&](const TTestAlias& A) { return A.Index == AIndex && A.Alias == AAlias; });
}

// Returns copies, so the result stays usable after the lock is released.
std::vector<TTestAlias> TTestClusterState::AliasesOf(QStringView AIndex) const
{
  auto Guard = Lock();
  std::vector<TTestAlias> Result;
  for (const auto& Alias : Aliases)
    if (Alias.Index == AIndex)
      Result.push_back(Alias);
  return Result;
}

std::vector<TTestShard> TTestClusterState::Shards() const
{
  auto Guard = Lock();
  // Counts the copies first so that the vector is allocated once. Negative counts are clamped as
  // in ForEachShard: 2 shards with 1 replica give 2 * 2 = 4 copies, and -1 replicas count as none.
  std::size_t Total = 0;
  for (const auto& Index : Indices)
    Total += std::size_t(std::max(Index.NumberOfShards, 0)) * std::size_t(1 + std::max(Index.NumberOfReplicas, 0));
  std::vector<TTestShard> Result;
  Result.reserve(Total);
  ForEachShard([&](const TTestShard& AShard) { Result.push_back(AShard); });
  return Result;
}

// The lock is held during every call of AVisit. The visitor may call members of this state from
// the same thread, but it must not change Indices, Nodes or ShardStates, because the loops hold
// references and pointers into them.
void TTestClusterState::ForEachShard(const std::function<void(const TTestShard&)>& AVisit) const
{
  auto Guard = Lock();
  const auto NodeCount = static_cast<int>(Nodes.size());
  // The states set by tests, by index.
  QHash<QString, std::vector<const TTestShardState*>> Overrides;
  // Grouping the overrides once means each shard copy checks only those of its own index instead
  // of the whole list. Overrides for an index that does not exist are never looked at.
  for (const auto& Override : ShardStates)
    Overrides[Override.Index].push_back(&Override);
  TTestShard Shard;
  for (const auto& Index : Indices)
  {
    const int ShardCount = std::max(Index.NumberOfShards, 0);
    const int Copies = 1 + std::max(Index.NumberOfReplicas, 0);
    // Both values are taken once per index, because StoreBytes may have to serialize every
    // document.
    const qint64 DocCount = Index.DocumentCount();
    const qint64 Store = Index.StoreBytes();
    const auto Found = Overrides.constFind(Index.Name);
    const std::vector<const TTestShardState*>* IndexOverrides = Found == Overrides.constEnd() ? nullptr : &*Found;
    // With no shards the body never runs, so the divisions by ShardCount never see zero. Three
    // documents on two shards are split as 2 and 1.
    for (int S = 0; S < ShardCount; ++S)
    {
      // Documents and bytes spread evenly over the shards, the remainder on the first ones.
      const qint64 Docs = DocCount / ShardCount + (S < DocCount % ShardCount ? 1 : 0);
      // Unlike the documents, the bytes left over by the division are dropped: 1000 bytes on three
      // shards give 333 each.
      const qint64 Bytes = Store / ShardCount;
      for (int C = 0; C < Copies; ++C)
      {
        // The object is reused for every copy, so it is reset here; otherwise the relocation
        // target or the counts of the previous copy would remain.
        Shard = TTestShard();
        Shard.Index = Index.Name;
        Shard.Shard = S;
        Shard.Copy = C;
        Shard.Primary = C == 0;
        Shard.IndexOpen = Index.Open;
        Shard.State = QStringLiteral("STARTED");
        // Keeping C below NodeCount puts the copies of a shard on different nodes and avoids a
        // modulo by zero when there are no nodes. With three nodes, shard 2 has its primary on
        // node 2 and its first replica on node 0.
        if (C < NodeCount)
        {
          const auto& Node = Nodes[static_cast<size_t>((S + C) % NodeCount)];
          Shard.NodeId = Node.Id;
          Shard.NodeName = Node.Name;
          Shard.Ip = Node.Ip;
        }
        else
          Shard.State = QStringLiteral("UNASSIGNED");
        // Applied after the placement, so an override changes the state but assigns no node: a
        // copy beyond the node count stays without one even when set to "STARTED".
        if (IndexOverrides)
          for (const TTestShardState* Override : *IndexOverrides)
            if (Override->Shard == S && Override->Copy == C)
              Shard.State = Override->State;
        // Needed for copies that were placed on a node above and then overridden to UNASSIGNED.
        if (Shard.State == QLatin1String("UNASSIGNED"))
        {
          Shard.NodeId.clear();
          Shard.NodeName.clear();
          Shard.Ip.clear();
        }
        else if (Shard.State == QLatin1String("RELOCATING") && NodeCount > 1)
        {
          // The node after the one of the last copy. When there are more nodes than copies it
          // holds no copy of this shard: with three nodes and two copies of shard 0, the target is
          // node 2. On a single node the target stays empty.
          const auto& Target = Nodes[static_cast<size_t>((S + Copies) % NodeCount)];
          Shard.RelocatingNodeId = Target.Id;
          Shard.RelocatingNodeName = Target.Name;
          Shard.RelocatingIp = Target.Ip;
        }
        // Copies in other states, such as INITIALIZING, keep zero documents and bytes.
        if (Shard.State == QLatin1String("STARTED") || Shard.State == QLatin1String("RELOCATING"))
        {
          Shard.Documents = Docs;
          Shard.StoreBytes = Bytes;
        }
        AVisit(Shard);
      }
    }
  }
}

// Neither the index nor the copy has to exist. The state is stored and takes effect once
// ForEachShard reaches a matching copy.
void TTestClusterState::SetShardState(const QString& AIndex, int AShard, int ACopy, const QString& AState)
{
  auto Guard = Lock();
  for (auto& Override : ShardStates)
    if (Override.Index == AIndex && Override.Shard == AShard && Override.Copy == ACopy)
    {
      Override.State = AState;
      return;
    }
  ShardStates.push_back(TTestShardState{AIndex, AShard, ACopy, AState});
}

TTestNode& TTestClusterState::AddNode(TTestNode ANode)
{
  auto Guard = Lock();
  if (ANode.Id.isEmpty())
    ANode.Id = NewUUID();
  // The number comes from the current node count, so an unnamed node added to a cluster with one
  // node is called "node-2".
  if (ANode.Name.isEmpty())
    ANode.Name = QStringLiteral("node-%1").arg(Nodes.size() + 1);
  for (auto& Node : Nodes)
    if (Node.Id == ANode.Id)
    {
      Node = std::move(ANode);
      return Node;
    }
  // Nodes is a vector, so appending may move the others: a reference from an earlier AddNode call
  // ends here, unlike one from AddIndex.
  Nodes.push_back(std::move(ANode));
  return Nodes.back();
}

const TTestNode* TTestClusterState::FindNode(QStringView AIdOrName) const
{
  auto Guard = Lock();
  // The first node that matches by either field wins, so a name equal to the id of a later node
  // hides that node.
  for (const auto& Node : Nodes)
    if (Node.Id == AIdOrName || Node.Name == AIdOrName)
      return &Node;
  return nullptr;
}

TTestUser& TTestClusterState::AddUser(TTestUser AUser)
{
  auto Guard = Lock();
  for (auto& User : Users)
    if (User.UserName == AUser.UserName)
    {
      User = std::move(AUser);
      return User;
    }
  Users.push_back(std::move(AUser));
  return Users.back();
}

bool TTestClusterState::RemoveUser(QStringView AUserName)
{
  auto Guard = Lock();
  return EraseIf(Users, [&](const TTestUser& U) { return U.UserName == AUserName; });
}

const TTestUser* TTestClusterState::FindUser(QStringView AUserName) const
{
  auto Guard = Lock();
  for (const auto& User : Users)
    if (User.UserName == AUserName)
      return &User;
  return nullptr;
}

bool TTestClusterState::SetUserPassword(QStringView AUserName, const QString& APassword)
{
  auto Guard = Lock();
  for (auto& User : Users)
    if (User.UserName == AUserName)
    {
      User.Password = APassword;
      return true;
    }
  return false;
}

bool TTestClusterState::CheckCredentials(QStringView AUserName, const QString& APassword) const
{
  auto Guard = Lock();
  // The pointer stays usable because Guard is still held after FindUser releases its own lock. An
  // unknown or disabled user fails before the password is compared. SecurityEnabled plays no part
  // here, so the caller decides whether to ask.
  const auto* User = FindUser(AUserName);
  return User && User->Enabled && User->Password == APassword;
}

// The body replaces the stored one as a whole; nothing is merged.
void TTestClusterState::SetTemplate(const QString& AName, const TJsonValue& ABody)
{
  auto Guard = Lock();
  for (auto& Template : Templates)
    if (Template.Name == AName)
    {
      Template.Body = ABody;
      return;
    }
  Templates.push_back(TTestTemplate{AName, ABody});
}

bool TTestClusterState::RemoveTemplate(QStringView AName)
{
  auto Guard = Lock();
  return EraseIf(Templates, [&](const TTestTemplate& T) { return T.Name == AName; });
}

const TTestTemplate* TTestClusterState::FindTemplate(QStringView AName) const
{
  auto Guard = Lock();
  for (const auto& Template : Templates)
    if (Template.Name == AName)
      return &Template;
  return nullptr;
}

void TTestClusterState::Clear()
{
  auto Guard = Lock();
  Indices.clear();
  // Resets FIndexedCount as well. If it stayed at 3 and three indices were then appended directly,
  // the sync would see nothing new and their names would not be found.
  RebuildIndexPositions();
  Aliases.clear();
  Users.clear();
  Templates.clear();
  ShardStates.clear();
}

// Holds the lock throughout, so other threads that take it see either none or all of the data.
// Loading again replaces the demo entries instead of doubling them, and other indices stay.
void TTestClusterState::LoadDemoData()
{
  auto Guard = Lock();
  const bool Typeless = MajorVersion >= 7;
  const QString DocType = Typeless ? QStringLiteral("_doc") : QStringLiteral("doc");
  // On typeless clusters the mapping has an empty type while the documents carry "_doc", so the
  // two need separate values.
  const QString MappingType = Typeless ? QString() : DocType;
  const QString Text = MajorVersion <= 2 ? QStringLiteral("string") : QStringLiteral("text");
  // Props takes const char*, so the bytes need a named owner that lives as long as the calls
  // below.
  const QByteArray TextType = Text.toLatin1();

  if (Nodes.size() < 2)
  {
    TTestNode Second;
    Second.Name = QStringLiteral("node-2");
    Second.Ip = QStringLiteral("127.0.0.1");
    Second.Roles = QStringList{QStringLiteral("data")};
    Second.Pid = 4343;
    Second.HeapUsedBytes = 536870912;
    Second.CpuPercent = 11;
    Second.FsFreeBytes = 40LL * 1000 * 1000 * 1000;
    Second.FsAvailableBytes = 35LL * 1000 * 1000 * 1000;
    AddNode(std::move(Second));
  }

  // The result of AddDocument is ignored, so the index must be added before its documents or they
  // are silently left out.
  auto Doc =
      [&](const QString& AIndex, const QString& AId, std::initializer_list<std::pair<const char*, TJsonValue>> AFields)
  {
    TJsonValue Source = TJsonValue::MakeObject();
    for (const auto& [Name, Value] : AFields)
      Source.Add(QString::fromLatin1(Name), Value);
    AddDocument(AIndex, TTestDocument{AId, DocType, std::move(Source)});
  };
  // Decodes UTF-8 because some of the texts contain accented letters.
  auto Str = [](const char* AText) { return TJsonValue::MakeString(QString::fromUtf8(AText)); };

  {
    auto& Index = AddIndex(QStringLiteral("customers"), 2, 1);
    Index.Mappings.push_back(TTestMapping{MappingType, Props(MajorVersion, {{"name", TextType.constData()},
                                                              {"email", "keyword"},
                                                              {"city", "keyword"},
                                                              {"joined", "date"},
                                                              {"orders", "integer"}})});
    Index.Settings.Set(QStringLiteral("max_result_window"), TJsonValue::MakeString(QStringLiteral("10000")));
  }
  Doc(QStringLiteral("customers"), QStringLiteral("1"),
      {{"name", Str("Ada Lovelace")},
       {"email", Str("ada@example.com")},
       {"city", Str("London")},
       {"joined", Str("2021-03-04")},
       {"orders", TJsonValue::MakeInt(12)}});
  Doc(QStringLiteral("customers"), QStringLiteral("2"),
      {{"name", Str("José Martínez")},
       {"email", Str("jose@example.com")},
       {"city", Str("Málaga")},
       {"joined", Str("2022-11-20")},
       {"orders", TJsonValue::MakeInt(3)}});
  Doc(QStringLiteral("customers"), QStringLiteral("3"),
      {{"name", Str("Grace Hopper")},
       {"email", Str("grace@example.com")},
       {"city", Str("New York")},
       {"joined", Str("2020-01-15")},
       {"orders", TJsonValue::MakeInt(27)}});

  {
    auto& Index = AddIndex(QStringLiteral("orders-2024"), 1, 1);
    Index.Mappings.push_back(TTestMapping{
        MappingType,
        Props(MajorVersion, {{"customer", "keyword"}, {"total", "double"}, {"placed", "date"}, {"note", TextType.constData()}})});
  }
  Doc(QStringLiteral("orders-2024"), QStringLiteral("o-1001"),
      {{"customer", Str("1")},
       {"total", TJsonValue::MakeNumberLiteral(QStringLiteral("129.90"))},
       {"placed", Str("2024-05-02T10:15:00Z")},
       {"note", Str("gift wrap")}});
  Doc(QStringLiteral("orders-2024"), QStringLiteral("o-1002"),
      {{"customer", Str("3")},
       {"total", TJsonValue::MakeNumberLiteral(QStringLiteral("15.00"))},
       {"placed", Str("2024-06-18T08:01:30Z")},
       {"note", Str("")}});

  {
    auto& Index = AddIndex(QStringLiteral("logs-app"), 3, 1);
    // Health is a stored value that is not worked out from the shards. It is set to fit the
    // unassigned replica set up for this index below.
    Index.Health = QStringLiteral("yellow");
    Index.Mappings.push_back(TTestMapping{
        MappingType, Props(MajorVersion, {{"@timestamp", "date"}, {"level", "keyword"}, {"message", TextType.constData()}})});
  }
  Doc(QStringLiteral("logs-app"), QStringLiteral("l1"),
      {{"@timestamp", Str("2024-07-01T12:00:00Z")}, {"level", Str("INFO")}, {"message", Str("service started")}});
  Doc(QStringLiteral("logs-app"), QStringLiteral("l2"),
      {{"@timestamp", Str("2024-07-01T12:00:05Z")},
       {"level", Str("WARN")},
       {"message", Str("slow response from backend")}});
  // Copy 1 of shard 2 is the replica of the third shard. Without the override it would be started,
  // as there are at least two nodes by now.
  SetShardState(QStringLiteral("logs-app"), 2, 1, QStringLiteral("UNASSIGNED"));

  {
    auto& Index = AddIndex(QStringLiteral("archive-2019"), 1, 0);
    Index.Open = false;
  }

  AddAlias(TTestAlias{QStringLiteral("clients"), QStringLiteral("customers"), TJsonValue(), QString(), QString(),
                      std::nullopt});
  {
    TJsonValue Term = TJsonValue::MakeObject();
    TJsonValue City = TJsonValue::MakeObject();
    City.Add(QStringLiteral("city"), Str("London"));
    Term.Add(QStringLiteral("term"), std::move(City));
    // Only customer 1 has the city "London". The field is mapped for exact values, which is what a
    // term filter compares with.
    AddAlias(TTestAlias{QStringLiteral("london-customers"), QStringLiteral("customers"), std::move(Term),
                        QStringLiteral("1"), QStringLiteral("1"), std::nullopt});
  }
  AddAlias(TTestAlias{QStringLiteral("orders"), QStringLiteral("orders-2024"), TJsonValue(), QString(), QString(),
                      MajorVersion >= 6 ? std::optional<bool>(true) : std::nullopt});

  {
    TJsonValue Template = TJsonValue::MakeObject();
    Template.Add(QStringLiteral("order"), TJsonValue::MakeInt(0));
    TJsonValue Patterns = TJsonValue::MakeArray();
    Patterns.Append(Str("logs-*"));
    // The pattern is a list under "index_patterns" from 6 on and a single string under "template"
    // before that.
    if (MajorVersion >= 6)
      Template.Add(QStringLiteral("index_patterns"), std::move(Patterns));
    else
      Template.Add(QStringLiteral("template"), Str("logs-*"));
    TJsonValue Settings = TJsonValue::MakeObject();
    TJsonValue IndexSettings = TJsonValue::MakeObject();
    IndexSettings.Add(QStringLiteral("number_of_shards"), Str("3"));
    Settings.Add(QStringLiteral("index"), std::move(IndexSettings));
    Template.Add(QStringLiteral("settings"), std::move(Settings));
    Template.Add(QStringLiteral("mappings"), TJsonValue::MakeObject());
    Template.Add(QStringLiteral("aliases"), TJsonValue::MakeObject());
    SetTemplate(QStringLiteral("logs"), Template);
  }

  // An existing "reader" is left alone, so a password set for it earlier survives another load.
  if (Users.empty() || !FindUser(QStringLiteral("reader")))
  {
    TTestUser Reader;
    Reader.UserName = QStringLiteral("reader");
    Reader.Password = NewUUID(); // nobody knows it
    Reader.Roles = QStringList{QStringLiteral("viewer")};
    Reader.FullName = QStringLiteral("Read Only");
    Reader.Email = QStringLiteral("reader@example.com");
    AddUser(std::move(Reader));
  }
}

// Fills the containers directly, because AddNode scans all nodes on each call and AddIndex makes a
// random UUID. All names, ids and sizes come from the loop counters, so the same scale gives the
// same indices, nodes and aliases each time. Users and templates are kept.
void TTestClusterState::LoadScaleData(const TTestScale& AScale)
{
  auto Guard = Lock();
  const int IndexCount = std::max(AScale.Indices, 0);
  Indices.clear();
  Aliases.clear();
  ShardStates.clear();
  Nodes.clear();

  Nodes.reserve(std::size_t(std::max(AScale.Nodes, 1)));
  for (int N = 0; N < std::max(AScale.Nodes, 1); ++N)
  {
    TTestNode Node;
    // One letter and 21 digits make 22 characters, the length of the ids from NewUUID.
    Node.Id = QStringLiteral("n%1").arg(N, 21, 10, QLatin1Char('0'));
    Node.Name = QStringLiteral("node-%1").arg(N + 1);
    Node.Ip = QStringLiteral("10.0.%1.%2").arg(N / 250).arg(N % 250 + 1);
    Node.Host = Node.Ip;
    Nodes.push_back(std::move(Node));
  }

  // Primaries with one replica each: two copies a primary.
  const qint64 Primaries = std::max<qint64>(IndexCount, AScale.Shards / 2);
  // Each index gets at least one primary, even if that exceeds the requested number of copies. The
  // defaults give 125000 primaries for 100000 indices, so the first 25000 indices have two shards
  // and the rest have one. With no indices the loop does not run and nothing is divided by zero.
  for (int I = 0; I < IndexCount; ++I)
  {
    TTestIndex Index;
    Index.Name = QStringLiteral("index-%1").arg(I, 6, 10, QLatin1Char('0'));
    Index.UUID = QStringLiteral("u%1").arg(I, 21, 10, QLatin1Char('0'));
    Index.CreationDate = 1700000000000;
    Index.NumberOfShards = int(Primaries / IndexCount + (I < Primaries % IndexCount ? 1 : 0));
    Index.NumberOfReplicas = 1;
    Index.Health = I % 10 == 0 ? QStringLiteral("yellow") : QStringLiteral("green");
    // The modulo applies before the addition, so the counts range from 1000 to 100999. Index 3000
    // has 111000 % 100000 + 1000 = 12000 documents.
    Index.UnheldDocuments = 1000 + qint64(I) * 37 % 100000;
    // A set size spares StoreBytes the sum over documents, which these indices do not hold.
    Index.StoreSizeBytes = 4096 + qint64(I) * 7919 % (64LL * 1024 * 1024);
    Indices.push_back(std::move(Index));
  }
  // The table still describes the indices that were dropped above, and FIndexedCount may even
  // equal the new size, so a plain sync could miss the change.
  RebuildIndexPositions();

  // Aliases need an index to point to, and the modulo below needs a count above zero.
  if (IndexCount > 0)
  {
    Aliases.reserve(std::size_t(std::max(AScale.Aliases, 0)) * 2);
    for (int A = 0; A < AScale.Aliases; ++A)
      for (int K = 0; K < 2; ++K)
      {
        TTestAlias Alias;
        Alias.Alias = QStringLiteral("alias-%1").arg(A, 5, 10, QLatin1Char('0'));
        // Picks two neighbouring indices and moves on by seven for each alias: alias 0 covers
        // indices 0 and 1, alias 1 covers 7 and 8. The modulo wraps around at the end of the list.
        Alias.Index = Indices[std::size_t((qint64(A) * 7 + K) % IndexCount)].Name;
        Aliases.push_back(std::move(Alias));
      }
  }
}
