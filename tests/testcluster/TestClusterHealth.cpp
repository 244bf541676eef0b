/*
 * Answers the health route from the test state on each request; nothing is kept between calls. A
 * request's level is checked first, then the state is locked and its shard copies are folded in
 * three steps: copies into shard numbers, shard numbers into indices, indices into the cluster
 * totals. Health is handled as a number, so that the worst of several is simply the largest, and
 * is turned back into a colour only when the JSON is written. The folded figures point into the
 * state, so they may be used only while the lock is held.
 */
#include "TestClusterRoutes.h"

#include <algorithm>
#include <map>

// Cluster health: "_cluster/health" with "level" cluster (default), indices
// or shards, in the shape of the cluster's major version: 1.x has neither
// "task_max_waiting_in_queue_millis" nor "active_shards_percent_as_number".
//
// The figures derive from the shards of TTestClusterState::Shards(): a shard
// is red when its primary is not active (STARTED or RELOCATING), yellow when
// a replica is not, else green; an index takes its worst shard (or the
// index's own Health when a test set a worse one), the cluster its worst
// index (green without indices). Closed indices count from major 7 on, as
// _cat/shards shows them.

namespace
{
using TestClusterHttp::SendError;
using TestClusterHttp::SendJson;

// Ranks a colour so that std::max picks the worse one. A text other than "red" or "yellow", an
// empty one included, ranks as green.
int Severity(QStringView AStatus)
{
  if (AStatus == u"red")
    return 2;
  if (AStatus == u"yellow")
    return 1;
  return 0;
}

QString StatusOf(int ASeverity)
{
  switch (ASeverity)
  {
  case 2:
    return QStringLiteral("red");
  case 1:
    return QStringLiteral("yellow");
  default:
    return QStringLiteral("green");
  }
}

bool IsActive(const TTestShard& AShard)
{
  return AShard.State == u"STARTED" || AShard.State == u"RELOCATING";
}

// The copies of one shard number, folded.
struct TShardFigures
{
  // Starts false, so a shard number for which only replicas were added counts as red.
  bool PrimaryActive = false;
  // Relocating copies are counted here and in Relocating as well, so the two must not be added up.
  int Active = 0;
  int Relocating = 0;
  int Initializing = 0;
  int Unassigned = 0;
  bool ReplicaInactive = false;

  // Folds one copy in. A STARTED primary and an UNASSIGNED replica leave Active 1, Unassigned 1
  // and ReplicaInactive true, which Severity() ranks 1, yellow. Were the primary the unassigned
  // one, the result would be 2, red, whatever the replica does.
  void Add(const TTestShard& AShard)
  {
    const bool LActive = IsActive(AShard);
    if (AShard.Primary)
      PrimaryActive = LActive;
    else if (!LActive)
      ReplicaInactive = true;
    Active += LActive ? 1 : 0;
    Relocating += AShard.State == u"RELOCATING" ? 1 : 0;
    Initializing += AShard.State == u"INITIALIZING" ? 1 : 0;
    Unassigned += AShard.State == u"UNASSIGNED" ? 1 : 0;
  }
  int Severity() const { return !PrimaryActive ? 2 : (ReplicaInactive ? 1 : 0); }
};

struct TIndexFigures
{
  // Borrowed from the state's Indices, not owned. It must be set before Severity() is called,
  // which reads it unchecked.
  const TTestIndex* Index = nullptr;
  std::map<int, TShardFigures> Shards; // by shard number, in order

  int Severity() const
  {
    // The "::" is needed: inside this struct the plain name finds the member, which takes no
    // argument.
    int LResult = ::Severity(Index->Health);
    for (const auto& [LNumber, LShard] : Shards)
      LResult = std::max(LResult, LShard.Severity());
    return LResult;
  }
  // Adds up what AField returns for each shard number. The callers pass a small lambda that picks
  // one counter, or 1 or 0 for a condition.
  template <class F> int Sum(F AField) const
  {
    int LResult = 0;
    for (const auto& [LNumber, LShard] : Shards)
      LResult += AField(LShard);
    return LResult;
  }
};

TJsonValue Int(qint64 AValue)
{
  return TJsonValue::MakeInt(AValue);
}

TJsonValue HealthDocument(const TTestClusterState& AState, const QString& ALevel)
{
  const int LMajor = AState.MajorVersion;
  // ForEachShard visits the copies index after index, in the order of Indices.
  std::vector<TIndexFigures> LIndices;
  LIndices.reserve(AState.Indices.size());
  for (const TTestIndex& LIndex : AState.Indices)
  {
    TIndexFigures LFigures;
    LFigures.Index = &LIndex;
    LIndices.push_back(std::move(LFigures));
  }
  // A cursor that only moves forward, which saves a search for each copy but relies on the copies
  // coming in the order of Indices. A copy of an index already passed would push the cursor to the
  // end, and the copies after it would go uncounted.
  std::size_t LCurrent = 0;
  AState.ForEachShard(
      [&](const TTestShard& AShard)
      {
        while (LCurrent < LIndices.size() && LIndices[LCurrent].Index->Name != AShard.Index)
          ++LCurrent;
        if (LCurrent < LIndices.size())
          LIndices[LCurrent].Shards[AShard.Shard].Add(AShard);
      });
  // Done after the fold, since the cursor above needs an entry for each index, closed ones too,
  // and before the totals, so that a closed index affects neither counts nor status before 7.
  if (LMajor < 7)
    LIndices.erase(std::remove_if(LIndices.begin(), LIndices.end(), [](const TIndexFigures& AIndex) { return !AIndex.Index->Open; }),
                   LIndices.end());

  int LSeverity = 0;
  qint64 LActivePrimary = 0, LActive = 0, LRelocating = 0, LInitializing = 0, LUnassigned = 0;
  for (const TIndexFigures& LIndex : LIndices)
  {
    LSeverity = std::max(LSeverity, LIndex.Severity());
    LActivePrimary += LIndex.Sum([](const TShardFigures& S) { return S.PrimaryActive ? 1 : 0; });
    LActive += LIndex.Sum([](const TShardFigures& S) { return S.Active; });
    LRelocating += LIndex.Sum([](const TShardFigures& S) { return S.Relocating; });
    LInitializing += LIndex.Sum([](const TShardFigures& S) { return S.Initializing; });
    LUnassigned += LIndex.Sum([](const TShardFigures& S) { return S.Unassigned; });
  }
  // A node counts once however many data roles it has: with "data_hot" and "data_content" the
  // break stops after the first.
  qint64 LDataNodes = 0;
  for (const TTestNode& LNode : AState.Nodes)
  {
    for (const QString& LRole : LNode.Roles)
    {
      if (LRole == u"data" || LRole.startsWith(u"data_"))
      {
        ++LDataNodes;
        break;
      }
    }
  }

  TJsonValue LDoc = TJsonValue::MakeObject();
  LDoc.Add(QStringLiteral("cluster_name"), TJsonValue::MakeString(AState.ClusterName));
  LDoc.Add(QStringLiteral("status"), TJsonValue::MakeString(StatusOf(LSeverity)));
  LDoc.Add(QStringLiteral("timed_out"), TJsonValue::MakeBool(false));
  LDoc.Add(QStringLiteral("number_of_nodes"), Int(static_cast<qint64>(AState.Nodes.size())));
  LDoc.Add(QStringLiteral("number_of_data_nodes"), Int(LDataNodes));
  LDoc.Add(QStringLiteral("active_primary_shards"), Int(LActivePrimary));
  LDoc.Add(QStringLiteral("active_shards"), Int(LActive));
  LDoc.Add(QStringLiteral("relocating_shards"), Int(LRelocating));
  LDoc.Add(QStringLiteral("initializing_shards"), Int(LInitializing));
  LDoc.Add(QStringLiteral("unassigned_shards"), Int(LUnassigned));
  LDoc.Add(QStringLiteral("delayed_unassigned_shards"), Int(0));
  LDoc.Add(QStringLiteral("number_of_pending_tasks"), Int(0));
  LDoc.Add(QStringLiteral("number_of_in_flight_fetch"), Int(0));
  if (LMajor >= 2)
  {
    LDoc.Add(QStringLiteral("task_max_waiting_in_queue_millis"), Int(0));
    // Relocating copies are left out because LActive already holds them. With 2 active and 1
    // unassigned copy the share is 200 / 3, about 66.67; without any copies it is 100, which also
    // avoids a division by zero.
    const qint64 LTotal = LActive + LInitializing + LUnassigned;
    const double LPercent = LTotal == 0 ? 100.0 : 100.0 * static_cast<double>(LActive) / static_cast<double>(LTotal);
    // The server writes a double: 100.0, 50.0, 66.66666666666666.
    QString LLiteral = TJsonValue::MakeDouble(LPercent).ScalarText();
    // A whole number may come as text without a fraction, so "50" becomes "50.0". A text with an
    // exponent is already a double and stays as it is, since ".0" after the exponent would not be
    // a number.
    if (!LLiteral.contains(u'.') && !LLiteral.contains(u'e') && !LLiteral.contains(u'E'))
      LLiteral += QStringLiteral(".0");
    LDoc.Add(QStringLiteral("active_shards_percent_as_number"), TJsonValue::MakeNumberLiteral(LLiteral));
  }

  // Any other level ends here, with the cluster's figures alone.
  if (ALevel != u"indices" && ALevel != u"shards")
    return LDoc;

  TJsonValue LIndicesObject = TJsonValue::MakeObject();
  for (const TIndexFigures& LIndex : LIndices)
  {
    TJsonValue LIndexObject = TJsonValue::MakeObject();
    LIndexObject.Add(QStringLiteral("status"), TJsonValue::MakeString(StatusOf(LIndex.Severity())));
    LIndexObject.Add(QStringLiteral("number_of_shards"), Int(LIndex.Index->NumberOfShards));
    LIndexObject.Add(QStringLiteral("number_of_replicas"), Int(LIndex.Index->NumberOfReplicas));
    LIndexObject.Add(QStringLiteral("active_primary_shards"),
                     Int(LIndex.Sum([](const TShardFigures& S) { return S.PrimaryActive ? 1 : 0; })));
    LIndexObject.Add(QStringLiteral("active_shards"), Int(LIndex.Sum([](const TShardFigures& S) { return S.Active; })));
    LIndexObject.Add(QStringLiteral("relocating_shards"),
                     Int(LIndex.Sum([](const TShardFigures& S) { return S.Relocating; })));
    LIndexObject.Add(QStringLiteral("initializing_shards"),
                     Int(LIndex.Sum([](const TShardFigures& S) { return S.Initializing; })));
    LIndexObject.Add(QStringLiteral("unassigned_shards"),
                     Int(LIndex.Sum([](const TShardFigures& S) { return S.Unassigned; })));
    if (ALevel == u"shards")
    {
      TJsonValue LShardsObject = TJsonValue::MakeObject();
      // The map is ordered by number, so shard 10 comes after shard 2, which an order by text
      // would reverse.
      for (const auto& [LNumber, LShard] : LIndex.Shards)
      {
        TJsonValue LShardObject = TJsonValue::MakeObject();
        LShardObject.Add(QStringLiteral("status"), TJsonValue::MakeString(StatusOf(LShard.Severity())));
        LShardObject.Add(QStringLiteral("primary_active"), TJsonValue::MakeBool(LShard.PrimaryActive));
        LShardObject.Add(QStringLiteral("active_shards"), Int(LShard.Active));
        LShardObject.Add(QStringLiteral("relocating_shards"), Int(LShard.Relocating));
        LShardObject.Add(QStringLiteral("initializing_shards"), Int(LShard.Initializing));
        LShardObject.Add(QStringLiteral("unassigned_shards"), Int(LShard.Unassigned));
        LShardsObject.Add(QString::number(LNumber), std::move(LShardObject));
      }
      LIndexObject.Add(QStringLiteral("shards"), std::move(LShardsObject));
    }
    LIndicesObject.Add(LIndex.Index->Name, std::move(LIndexObject));
  }
  LDoc.Add(QStringLiteral("indices"), std::move(LIndicesObject));
  return LDoc;
}
} // namespace

void RegisterHealthRoutes(TTestCluster& ACluster, TTestRoutes& AServer)
{
  TTestCluster* LCluster = &ACluster;
  AServer.Get("/_cluster/health",
              [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
              {
                const QString LLevel = TestClusterHttp::QueryParam(AReq, "level", QStringLiteral("cluster"));
                // Checked before the lock is taken, as the answer needs nothing from the state.
                if (LLevel != u"cluster" && LLevel != u"indices" && LLevel != u"shards")
                {
                  SendError(*LCluster, ARes, 400, QStringLiteral("illegal_argument_exception"),
                            QStringLiteral("level must be one of [cluster, indices, shards] but was [%1]").arg(LLevel));
                  return;
                }
                // Held until the handler returns, so the whole document is built and sent from one
                // unchanged state.
                auto LGuard = LCluster->State().Lock();
                SendJson(ARes, HealthDocument(LCluster->State(), LLevel));
              });
}
