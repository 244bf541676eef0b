#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The health model of the cluster health window: the cluster-level figures of
// "_cluster/health" and the index and shard figures of
// "_cluster/health?level=shards".

// The cluster's health.
class TElasticHealth
{
public:
  // Copy constructor: nullptr gives empty texts, false and zeros.
  explicit TElasticHealth(const TElasticHealth* AElasticHealth = nullptr);

  const QString& Cluster() const { return FCluster; }
  void SetCluster(const QString& AValue) { FCluster = AValue; }
  const QString& Status() const { return FStatus; }
  void SetStatus(const QString& AValue) { FStatus = AValue; }
  bool TimedOut() const { return FTimedOut; }
  void SetTimedOut(bool AValue) { FTimedOut = AValue; }
  std::int32_t TotalNodes() const { return FTotalNodes; }
  void SetTotalNodes(std::int32_t AValue) { FTotalNodes = AValue; }
  std::int32_t DataNodes() const { return FDataNodes; }
  void SetDataNodes(std::int32_t AValue) { FDataNodes = AValue; }
  std::int32_t ActiveShards() const { return FActiveShards; }
  void SetActiveShards(std::int32_t AValue) { FActiveShards = AValue; }
  std::int32_t ActivePrimaryShards() const { return FActivePrimaryShards; }
  void SetActivePrimaryShards(std::int32_t AValue) { FActivePrimaryShards = AValue; }
  std::int32_t RelocatingShards() const { return FRelocatingShards; }
  void SetRelocatingShards(std::int32_t AValue) { FRelocatingShards = AValue; }
  std::int32_t InitializingShards() const { return FInitializingShards; }
  void SetInitializingShards(std::int32_t AValue) { FInitializingShards = AValue; }
  std::int32_t UnassignedShards() const { return FUnassignedShards; }
  void SetUnassignedShards(std::int32_t AValue) { FUnassignedShards = AValue; }
  std::int32_t DelayedUnassignedShards() const { return FDelayedUnassignedShards; }
  void SetDelayedUnassignedShards(std::int32_t AValue) { FDelayedUnassignedShards = AValue; }
  std::int32_t PendingTasks() const { return FPendingTasks; }
  void SetPendingTasks(std::int32_t AValue) { FPendingTasks = AValue; }
  // Milliseconds; 64-bit so that a task waiting longer than 24.8 days still reads.
  std::int64_t MaxTaskWaitTime() const { return FMaxTaskWaitTime; }
  void SetMaxTaskWaitTime(std::int64_t AValue) { FMaxTaskWaitTime = AValue; }
  std::int32_t InFlightFetch() const { return FInFlightFetch; }
  void SetInFlightFetch(std::int32_t AValue) { FInFlightFetch = AValue; }
  double ActiveShardsPercent() const { return FActiveShardsPercent; }
  void SetActiveShardsPercent(double AValue) { FActiveShardsPercent = AValue; }

  // Reads a "_cluster/health" response. Major version 1 leaves the last five
  // figures at 0; any other value reads all fifteen. A member that the
  // document lacks leaves its figure at the default. Raises EError (or a
  // subclass) when the text is not a JSON object.
  static std::unique_ptr<TElasticHealth> GetHealth(const QString& AResponseString, int AMajorVersion);

private:
  QString FCluster;
  QString FStatus;
  bool FTimedOut = false;
  std::int32_t FTotalNodes = 0;
  std::int32_t FDataNodes = 0;
  std::int32_t FActiveShards = 0;
  std::int32_t FActivePrimaryShards = 0;
  std::int32_t FRelocatingShards = 0;
  std::int32_t FInitializingShards = 0;
  std::int32_t FUnassignedShards = 0;
  std::int32_t FDelayedUnassignedShards = 0;
  std::int32_t FPendingTasks = 0;
  std::int64_t FMaxTaskWaitTime = 0;
  std::int32_t FInFlightFetch = 0;
  double FActiveShardsPercent = 0;
};

// Owning list of cluster health records; GetAll gives one record.
class TElasticHealthList
{
public:
  explicit TElasticHealthList(const TElasticHealthList* AElasticHealthList = nullptr);

  qsizetype Count() const { return static_cast<qsizetype>(FList.size()); }
  // Raises EArgumentOutOfRange outside 0..Count-1.
  TElasticHealth* Indices(qsizetype AIndex) const { return GetIndex(AIndex); }
  TElasticHealth* GetIndex(qsizetype AIndex) const;
  // Replaces the item at AIndex; the old one is freed.
  void SetIndex(qsizetype AIndex, std::unique_ptr<TElasticHealth> AValue);
  void Add(std::unique_ptr<TElasticHealth> AValue);
  void Clear() { FList.clear(); }

  // A new list holding exactly the one record of GetHealth.
  static std::unique_ptr<TElasticHealthList> GetAll(const QString& AResponseString, int AMajorVersion);

private:
  std::vector<std::unique_ptr<TElasticHealth>> FList;
};

// One shard of an index.
class TElasticShardHealth
{
public:
  explicit TElasticShardHealth(const TElasticShardHealth* AElasticShardHealth = nullptr);

  const QString& IndexName() const { return FIndexName; }
  void SetIndexName(const QString& AValue) { FIndexName = AValue; }
  std::int32_t ShardNumber() const { return FShardNumber; }
  void SetShardNumber(std::int32_t AValue) { FShardNumber = AValue; }
  const QString& Status() const { return FStatus; }
  void SetStatus(const QString& AValue) { FStatus = AValue; }
  bool PrimaryActive() const { return FPrimaryActive; }
  void SetPrimaryActive(bool AValue) { FPrimaryActive = AValue; }
  std::int32_t ActiveShards() const { return FActiveShards; }
  void SetActiveShards(std::int32_t AValue) { FActiveShards = AValue; }
  std::int32_t RelocatingShards() const { return FRelocatingShards; }
  void SetRelocatingShards(std::int32_t AValue) { FRelocatingShards = AValue; }
  std::int32_t InitializingShards() const { return FInitializingShards; }
  void SetInitializingShards(std::int32_t AValue) { FInitializingShards = AValue; }
  std::int32_t UnassignedShards() const { return FUnassignedShards; }
  void SetUnassignedShards(std::int32_t AValue) { FUnassignedShards = AValue; }

private:
  QString FIndexName;
  std::int32_t FShardNumber = 0;
  QString FStatus;
  bool FPrimaryActive = false;
  std::int32_t FActiveShards = 0;
  std::int32_t FRelocatingShards = 0;
  std::int32_t FInitializingShards = 0;
  std::int32_t FUnassignedShards = 0;
};

class TElasticShardHealthList
{
public:
  explicit TElasticShardHealthList(const TElasticShardHealthList* AElasticShardHealthList = nullptr);

  qsizetype Count() const { return static_cast<qsizetype>(FList.size()); }
  TElasticShardHealth* Indices(qsizetype AIndex) const { return GetShardHealth(AIndex); }
  TElasticShardHealth* GetShardHealth(qsizetype AIndex) const;
  void SetShardHealth(qsizetype AIndex, std::unique_ptr<TElasticShardHealth> AValue);
  void Add(std::unique_ptr<TElasticShardHealth> AValue);
  void Clear() { FList.clear(); }
  void Reserve(qsizetype ACount) { FList.reserve(static_cast<std::size_t>(ACount)); }

private:
  std::vector<std::unique_ptr<TElasticShardHealth>> FList;
};

// One index with its shards.
class TElasticIndexHealth
{
public:
  // Copy constructor: nullptr gives empty texts, zeros and an empty Shards
  // list; an instance gives a deep copy (the shards included).
  explicit TElasticIndexHealth(const TElasticIndexHealth* AElasticIndexHealth = nullptr);

  const QString& IndexName() const { return FIndexName; }
  void SetIndexName(const QString& AValue) { FIndexName = AValue; }
  const QString& Status() const { return FStatus; }
  void SetStatus(const QString& AValue) { FStatus = AValue; }
  std::int32_t NumberOfShards() const { return FNumberOfShards; }
  void SetNumberOfShards(std::int32_t AValue) { FNumberOfShards = AValue; }
  std::int32_t NumberOfReplicas() const { return FNumberOfReplicas; }
  void SetNumberOfReplicas(std::int32_t AValue) { FNumberOfReplicas = AValue; }
  std::int32_t ActivePrimaryShards() const { return FActivePrimaryShards; }
  void SetActivePrimaryShards(std::int32_t AValue) { FActivePrimaryShards = AValue; }
  std::int32_t ActiveShards() const { return FActiveShards; }
  void SetActiveShards(std::int32_t AValue) { FActiveShards = AValue; }
  std::int32_t RelocatingShards() const { return FRelocatingShards; }
  void SetRelocatingShards(std::int32_t AValue) { FRelocatingShards = AValue; }
  std::int32_t InitializingShards() const { return FInitializingShards; }
  void SetInitializingShards(std::int32_t AValue) { FInitializingShards = AValue; }
  std::int32_t UnassignedShards() const { return FUnassignedShards; }
  void SetUnassignedShards(std::int32_t AValue) { FUnassignedShards = AValue; }
  // The index's shards in document order (owned; the property is read-only).
  TElasticShardHealthList* Shards() const { return FShards.get(); }

private:
  QString FIndexName;
  QString FStatus;
  std::int32_t FNumberOfShards = 0;
  std::int32_t FNumberOfReplicas = 0;
  std::int32_t FActivePrimaryShards = 0;
  std::int32_t FActiveShards = 0;
  std::int32_t FRelocatingShards = 0;
  std::int32_t FInitializingShards = 0;
  std::int32_t FUnassignedShards = 0;
  std::unique_ptr<TElasticShardHealthList> FShards;
};

class TElasticIndexHealthList
{
public:
  // Copy constructor: a deep copy of every index, shards included.
  explicit TElasticIndexHealthList(const TElasticIndexHealthList* AElasticIndexHealthList = nullptr);

  qsizetype Count() const { return static_cast<qsizetype>(FList.size()); }
  TElasticIndexHealth* Indices(qsizetype AIndex) const { return GetIndexHealth(AIndex); }
  TElasticIndexHealth* GetIndexHealth(qsizetype AIndex) const;
  void SetIndexHealth(qsizetype AIndex, std::unique_ptr<TElasticIndexHealth> AValue);
  void Add(std::unique_ptr<TElasticIndexHealth> AValue);
  void Clear() { FList.clear(); }

  // Reads a "_cluster/health?level=shards" (or "?level=indices") response:
  // one record per member of "indices", in document order, each with its
  // shards in document order. Figures the document lacks stay 0, an index
  // without "shards" has no shards. Raises EError (or a subclass) when the
  // text is not a JSON object, lacks "indices", or when "indices", an index,
  // its "shards" or a shard is not an object.
  static std::unique_ptr<TElasticIndexHealthList> GetAll(const QString& AResponseString);
  // The same from the response's UTF-8 bytes (skips one conversion on large documents).
  static std::unique_ptr<TElasticIndexHealthList> GetAll(const QByteArray& AResponseUtf8);

private:
  std::vector<std::unique_ptr<TElasticIndexHealth>> FList;
};
