#pragma once

#include "Common/JsonValue.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The in-memory content of the test cluster. Every route of the test cluster
// answers from this state, and tests arrange it before (or between) requests.
//
// Locking: the server's threads and the test share one state. Hold Lock()
// while reading or changing the data members directly; the member functions
// below take the lock themselves (the mutex is recursive, so they may be
// called while Lock() is held). Pointers and references that a function
// returns stay valid only while the caller holds Lock() and changes nothing
// else.

// One document of an index.
struct TTestDocument
{
  QString Id;
  QString Type;      // the mapping type; "_doc" on typeless clusters (major 7 and 8)
  TJsonValue Source; // the document's _source (an object)
  qint64 Version = 1;
};

// One mapping of an index: a type name with its mapping body (the object
// holding "properties" and the like). Type is empty on typeless clusters.
struct TTestMapping
{
  QString Type;
  TJsonValue Body = TJsonValue::MakeObject();
};

struct TTestIndex
{
  QString Name;
  QString UUID; // made by AddIndex when empty
  QString Health = QStringLiteral("green");
  bool Open = true;
  int NumberOfShards = 1;
  int NumberOfReplicas = 1;
  // Further index settings by name without the "index." prefix, values as
  // the server writes them (strings): {"max_result_window": "10000"}.
  TJsonValue Settings = TJsonValue::MakeObject();
  std::vector<TTestMapping> Mappings;
  std::vector<TTestDocument> Documents;
  qint64 DeletedDocuments = 0;
  // The last version of each deleted document (what the servers keep of it
  // for a while): a later write of that id goes on from there.
  QHash<QString, qint64> DeletedVersions;
  qint64 NextSeqNo = 0; // the sequence number of the next write (from 6 on)
  // Documents someone else changes while a Delete By Query runs: it meets a
  // version conflict on each of them.
  QSet<QString> ChangingDocuments;
  // Documents the index counts without holding them (large states for benchmarks).
  qint64 UnheldDocuments = 0;
  qint64 StoreSizeBytes = -1; // -1: derived from the documents (StoreBytes())
  qint64 CreationDate = 0;    // milliseconds since 1970-01-01 UTC; AddIndex sets "now" when 0

  // The mapping of that type (empty type: the first mapping), or nullptr.
  const TTestMapping* FindMapping(QStringView AType) const;
  TTestMapping* FindMapping(QStringView AType);
  const TTestDocument* FindDocument(QStringView AId) const;
  // The documents the index reports: those it holds and the unheld ones.
  qint64 DocumentCount() const { return qint64(Documents.size()) + UnheldDocuments; }
  // Store size in bytes: StoreSizeBytes, or the size of the documents' JSON.
  qint64 StoreBytes() const;
};

struct TTestAlias
{
  QString Alias;
  QString Index;
  TJsonValue Filter; // null when the alias has no filter, else the filter object
  QString IndexRouting;
  QString SearchRouting;
  std::optional<bool> IsWriteIndex; // unset: the server prints "-"
};

// A shard state set by a test: Copy 0 is the primary, 1.. the replicas.
struct TTestShardState
{
  QString Index;
  int Shard = 0;
  int Copy = 0;
  QString State; // "STARTED", "RELOCATING", "INITIALIZING", "UNASSIGNED"
};

// One shard copy as the cluster reports it (see TTestClusterState::Shards).
struct TTestShard
{
  QString Index;
  int Shard = 0;
  int Copy = 0; // 0 = primary
  bool Primary = true;
  bool IndexOpen = true; // the index's state: a closed index's copies have no statistics
  QString State;        // "STARTED" unless set otherwise
  qint64 Documents = 0; // the index's documents spread over its primaries
  qint64 StoreBytes = 0;
  QString NodeId; // empty when unassigned
  QString NodeName;
  QString Ip;
  QString RelocatingNodeId; // RELOCATING only: the target node
  QString RelocatingNodeName;
  QString RelocatingIp;
};

struct TTestNode
{
  QString Id; // made by AddNode when empty
  QString Name;
  QString Host = QStringLiteral("127.0.0.1");
  QString Ip = QStringLiteral("127.0.0.1");
  int TransportPort = 9300;
  int HttpPort = 9200;
  QStringList Roles{QStringLiteral("master"), QStringLiteral("data"), QStringLiteral("ingest")};
  QString Version; // empty: the cluster's version number
  QString BuildHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
  qint64 TotalIndexingBufferBytes = 107374182;
  QString HomePath = QStringLiteral("/usr/share/elasticsearch");
  QString ConfigPath = QStringLiteral("/usr/share/elasticsearch/config");
  QString DataPath = QStringLiteral("/usr/share/elasticsearch/data");
  QString LogPath = QStringLiteral("/usr/share/elasticsearch/logs");
  // Operating system
  QString OsName = QStringLiteral("Linux");
  QString OsArch = QStringLiteral("amd64");
  QString OsVersion = QStringLiteral("6.1.0-18-amd64");
  int AvailableProcessors = 4;
  int AllocatedProcessors = 4;
  double CpuPercent = 3;
  double LoadAverage = 0.42;
  qint64 MemTotalBytes = 16LL * 1024 * 1024 * 1024;
  qint64 MemFreeBytes = 6LL * 1024 * 1024 * 1024;
  qint64 SwapTotalBytes = 2LL * 1024 * 1024 * 1024;
  qint64 SwapFreeBytes = 2LL * 1024 * 1024 * 1024;
  // JVM
  int Pid = 4242;
  QString JvmVersion = QStringLiteral("17.0.9");
  QString VmName = QStringLiteral("OpenJDK 64-Bit Server VM");
  QString VmVersion = QStringLiteral("17.0.9+9");
  QString VmVendor = QStringLiteral("Eclipse Adoptium");
  qint64 JvmStartTime = 1700000000000; // milliseconds since 1970-01-01 UTC
  qint64 HeapInitBytes = 1073741824;
  qint64 HeapMaxBytes = 1073741824;
  qint64 HeapUsedBytes = 402653184;
  qint64 NonHeapInitBytes = 7667712;
  qint64 NonHeapMaxBytes = 0;
  qint64 DirectMaxBytes = 1073741824;
  // File system totals
  qint64 FsTotalBytes = 100LL * 1000 * 1000 * 1000;
  qint64 FsFreeBytes = 60LL * 1000 * 1000 * 1000;
  qint64 FsAvailableBytes = 55LL * 1000 * 1000 * 1000;
};

struct TTestUser
{
  QString UserName;
  QString Password; // test data only; checked against Basic authentication, never recorded
  QStringList Roles;
  QString FullName;
  QString Email;
  TJsonValue Metadata = TJsonValue::MakeObject();
  bool Enabled = true;
};

struct TTestTemplate
{
  QString Name;
  TJsonValue Body = TJsonValue::MakeObject(); // the template as the server returns it under its name
};

// The size of a large state for benchmarks (TTestClusterState::LoadScaleData).
struct TTestScale
{
  int Indices = 100000;
  int Shards = 250000; // shard copies, primaries and replicas together
  int Nodes = 200;
  int Aliases = 10000; // each on two indices
};

struct TTestClusterState
{
  // Set by TTestCluster from its options; routes read it to pick the
  // document forms of that major version (1, 2, 5, 6, 7, 8).
  int MajorVersion = 7;
  QString VersionNumber; // empty: DefaultVersionNumber(MajorVersion)
  QString ClusterName = QStringLiteral("corvantis-test");
  QString ClusterUUID; // made by the constructor
  // When true every request needs Basic authentication of an enabled user.
  bool SecurityEnabled = false;

  std::deque<TTestIndex> Indices; // a deque: adding an index moves no other
  std::vector<TTestAlias> Aliases;
  std::vector<TTestNode> Nodes; // the first node answers the root document
  std::vector<TTestUser> Users;
  std::vector<TTestTemplate> Templates;
  std::vector<TTestShardState> ShardStates;

  // One node ("node-1"), no index, no user, security off.
  TTestClusterState();
  TTestClusterState(const TTestClusterState&) = delete;
  TTestClusterState& operator=(const TTestClusterState&) = delete;

  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(FMutex); }

  // The version number the cluster reports ("7.17.27" for major 7).
  QString EffectiveVersionNumber() const;
  static QString DefaultVersionNumber(int AMajorVersion);
  // Whether the cluster's version is AMajor.AMinor or later.
  bool VersionAtLeast(int AMajor, int AMinor) const;
  // A new random identifier in the servers' form (22 characters, URL-safe base64).
  static QString NewUUID();

  // Indices. AddIndex replaces an index of the same name (in place); it
  // fills UUID and CreationDate when empty. The index it returns stays where
  // it is while further indices are added, so a test may hold on to it across
  // AddIndex calls; RemoveIndex and Clear end that. RemoveIndex also drops
  // the index's aliases and shard states. Names are looked up through a table
  // that follows what is appended to Indices; other direct changes to Indices
  // (erasing, renaming or reordering) go through these functions.
  TTestIndex& AddIndex(TTestIndex AIndex);
  TTestIndex& AddIndex(const QString& AName, int AShards = 1, int AReplicas = 1);
  bool RemoveIndex(QStringView AName);
  TTestIndex* FindIndex(QStringView AName);
  const TTestIndex* FindIndex(QStringView AName) const;
  QStringList IndexNames() const;
  // Adds (or replaces, by id) a document; false when the index does not exist.
  bool AddDocument(QStringView AIndex, TTestDocument ADocument);
  // Sets (or replaces) the mapping of a type; false when the index does not exist.
  bool SetMapping(QStringView AIndex, const QString& AType, const TJsonValue& ABody);

  // Aliases. AddAlias replaces an alias of the same name on the same index.
  void AddAlias(TTestAlias AAlias);
  bool RemoveAlias(QStringView AIndex, QStringView AAlias);
  std::vector<TTestAlias> AliasesOf(QStringView AIndex) const;

  // Shards: derived from the indices (NumberOfShards primaries, each with
  // NumberOfReplicas replicas, in index order). Copy c of shard s lives on
  // node (s + c) mod node count; a copy beyond the node count is UNASSIGNED,
  // as a real cluster never puts two copies of a shard on one node.
  // SetShardState overrides the state of one copy (UNASSIGNED also clears its node).
  std::vector<TTestShard> Shards() const;
  // Calls AVisit with every shard copy of Shards(), in that order, without
  // holding them all (the copy it gets is reused for the next one).
  void ForEachShard(const std::function<void(const TTestShard&)>& AVisit) const;
  void SetShardState(const QString& AIndex, int AShard, int ACopy, const QString& AState);

  // Nodes. AddNode makes an id when it has none and replaces a node of the same id.
  TTestNode& AddNode(TTestNode ANode);
  const TTestNode* FindNode(QStringView AIdOrName) const;

  // Users. AddUser replaces a user of the same name.
  TTestUser& AddUser(TTestUser AUser);
  bool RemoveUser(QStringView AUserName);
  const TTestUser* FindUser(QStringView AUserName) const;
  bool SetUserPassword(QStringView AUserName, const QString& APassword);
  // True when the user exists, is enabled and the password matches.
  bool CheckCredentials(QStringView AUserName, const QString& APassword) const;

  // Templates. SetTemplate replaces a template of the same name.
  void SetTemplate(const QString& AName, const TJsonValue& ABody);
  bool RemoveTemplate(QStringView AName);
  const TTestTemplate* FindTemplate(QStringView AName) const;

  // Drops indices, aliases, users, templates and shard states; keeps the
  // cluster's identity, version and nodes.
  void Clear();

  // A small demonstration data set for manual runs and screenshots: a few
  // indices of the cluster's major version with mappings and documents,
  // aliases (one filtered), a template and a second node. Extend it here.
  void LoadDemoData();

  // A large state for benchmarks, made in linear time: replaces indices,
  // aliases, shard states and nodes with AScale.Indices indices
  // ("index-000000" on, every tenth yellow) whose primaries, each with one
  // replica, add up to about AScale.Shards shard copies, AScale.Nodes nodes
  // and AScale.Aliases aliases on two indices each.
  void LoadScaleData(const TTestScale& AScale = TTestScale());

private:
  void SyncIndexPositions() const;
  void RebuildIndexPositions() const;

  mutable std::recursive_mutex FMutex;
  mutable QHash<QString, std::size_t> FIndexPositions; // name -> position in Indices
  mutable std::size_t FIndexedCount = 0;               // Indices[0, FIndexedCount) are in FIndexPositions
};
