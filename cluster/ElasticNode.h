#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Node information ("_nodes") and node statistics ("_nodes/<id>/stats") for
// the nodes window. The documents differ between major versions: the parsers
// know majors 1, 2 and 5 to 8 and raise "Invalid version: %d" for any other.
//
// Date-times are UTC. A date-time that no document filled is a null QDateTime
// (the zero date-time); a member that is present but not an integer count of
// milliseconds gives 1970-01-01 00:00:00 UTC.

// The static facts of a node's operating system.
class TNodeOSInfo
{
public:
  explicit TNodeOSInfo(const TNodeOSInfo* ANodeOSInfo = nullptr);

  const QString& Name() const { return FName; }
  void SetName(const QString& AValue) { FName = AValue; }
  const QString& Architecture() const { return FArchitecture; }
  void SetArchitecture(const QString& AValue) { FArchitecture = AValue; }
  const QString& Version() const { return FVersion; }
  void SetVersion(const QString& AValue) { FVersion = AValue; }
  std::int32_t AvailableProcessors() const { return FAvailableProcessors; }
  void SetAvailableProcessors(std::int32_t AValue) { FAvailableProcessors = AValue; }
  std::int32_t AllocatedProcessors() const { return FAllocatedProcessors; }
  void SetAllocatedProcessors(std::int32_t AValue) { FAllocatedProcessors = AValue; }

private:
  QString FName;
  QString FArchitecture;
  QString FVersion;
  std::int32_t FAvailableProcessors = 0;
  std::int32_t FAllocatedProcessors = 0;
};

// The facts of a node's JVM.
class TJVMInfo
{
public:
  explicit TJVMInfo(const TJVMInfo* AJVMInfo = nullptr);

  std::int32_t PID() const { return FPID; }
  void SetPID(std::int32_t AValue) { FPID = AValue; }
  const QString& Version() const { return FVersion; }
  void SetVersion(const QString& AValue) { FVersion = AValue; }
  const QString& VMName() const { return FVMName; }
  void SetVMName(const QString& AValue) { FVMName = AValue; }
  const QString& VMVersion() const { return FVMVersion; }
  void SetVMVersion(const QString& AValue) { FVMVersion = AValue; }
  const QString& VMVendor() const { return FVMVendor; }
  void SetVMVendor(const QString& AValue) { FVMVendor = AValue; }
  const QDateTime& StartTime() const { return FStartTime; }
  void SetStartTime(const QDateTime& AValue) { FStartTime = AValue; }
  std::int64_t MemHeapInitBytes() const { return FMemHeapInitBytes; }
  void SetMemHeapInitBytes(std::int64_t AValue) { FMemHeapInitBytes = AValue; }
  std::int64_t MemHeapMaxBytes() const { return FMemHeapMaxBytes; }
  void SetMemHeapMaxBytes(std::int64_t AValue) { FMemHeapMaxBytes = AValue; }
  std::int64_t MemNonHeapInitBytes() const { return FMemNonHeapInitBytes; }
  void SetMemNonHeapInitBytes(std::int64_t AValue) { FMemNonHeapInitBytes = AValue; }
  std::int64_t MemNonHeapMaxBytes() const { return FMemNonHeapMaxBytes; }
  void SetMemNonHeapMaxBytes(std::int64_t AValue) { FMemNonHeapMaxBytes = AValue; }
  std::int64_t MemDirectMaxBytes() const { return FMemDirectMaxBytes; }
  void SetMemDirectMaxBytes(std::int64_t AValue) { FMemDirectMaxBytes = AValue; }
  // No parser fills it; it is only copied.
  const QString& GarbageCollectors() const { return FGarbageCollectors; }
  void SetGarbageCollectors(const QString& AValue) { FGarbageCollectors = AValue; }

private:
  std::int32_t FPID = 0;
  QString FVersion;
  QString FVMName;
  QString FVMVersion;
  QString FVMVendor;
  QDateTime FStartTime;
  std::int64_t FMemHeapInitBytes = 0;
  std::int64_t FMemHeapMaxBytes = 0;
  std::int64_t FMemNonHeapInitBytes = 0;
  std::int64_t FMemNonHeapMaxBytes = 0;
  std::int64_t FMemDirectMaxBytes = 0;
  QString FGarbageCollectors;
};

// One node of "_nodes". It always owns an OS and a JVM object.
class TElasticNode
{
public:
  // Copy constructor: nullptr gives empty texts, zeros and new empty OS and
  // JVM objects; an instance gives a copy that shares nothing with it.
  explicit TElasticNode(const TElasticNode* AElasticNode = nullptr);

  // The node's id: its member name in "nodes". Unique in the cluster, unlike
  // the name; the statistics of one node are fetched by it (StatsResource).
  const QString& NodeID() const { return FNodeID; }
  void SetNodeID(const QString& AValue) { FNodeID = AValue; }
  const QString& NodeName() const { return FNodeName; }
  void SetNodeName(const QString& AValue) { FNodeName = AValue; }
  const QString& TransportAddress() const { return FTransportAddress; }
  void SetTransportAddress(const QString& AValue) { FTransportAddress = AValue; }
  const QString& Host() const { return FHost; }
  void SetHost(const QString& AValue) { FHost = AValue; }
  const QString& IPAddress() const { return FIPAddress; }
  void SetIPAddress(const QString& AValue) { FIPAddress = AValue; }
  const QString& Version() const { return FVersion; }
  void SetVersion(const QString& AValue) { FVersion = AValue; }
  const QString& Build() const { return FBuild; }
  void SetBuild(const QString& AValue) { FBuild = AValue; }
  const QString& HttpAddress() const { return FHttpAddress; }
  void SetHttpAddress(const QString& AValue) { FHttpAddress = AValue; }
  // Bytes; 64-bit, as a node with a large heap has a buffer above 2 GB.
  std::int64_t TotalIndexingBuffer() const { return FTotalIndexingBuffer; }
  void SetTotalIndexingBuffer(std::int64_t AValue) { FTotalIndexingBuffer = AValue; }
  // The role text the window shows under "Roles".
  const QString& Attributes() const { return FAttributes; }
  void SetAttributes(const QString& AValue) { FAttributes = AValue; }
  const QString& HomePath() const { return FHomePath; }
  void SetHomePath(const QString& AValue) { FHomePath = AValue; }
  const QString& ConfigPath() const { return FConfigPath; }
  void SetConfigPath(const QString& AValue) { FConfigPath = AValue; }
  const QString& DataPath() const { return FDataPath; }
  void SetDataPath(const QString& AValue) { FDataPath = AValue; }
  const QString& LogPath() const { return FLogPath; }
  void SetLogPath(const QString& AValue) { FLogPath = AValue; }
  // The integer before the first "." of Version; 0 when there is no "." or
  // that text is not an integer.
  int MajorVersion() const;
  TNodeOSInfo* OS() const { return FOS.get(); }
  // Takes ownership; the object held before is freed. nullptr is refused.
  void SetOS(std::unique_ptr<TNodeOSInfo> AValue);
  TJVMInfo* JVM() const { return FJVMInfo.get(); }
  void SetJVM(std::unique_ptr<TJVMInfo> AValue);

private:
  QString FNodeID;
  QString FNodeName;
  QString FTransportAddress;
  QString FHost;
  QString FIPAddress;
  QString FVersion;
  QString FBuild;
  QString FHttpAddress;
  std::int64_t FTotalIndexingBuffer = 0;
  QString FAttributes;
  QString FHomePath;
  QString FConfigPath;
  QString FDataPath;
  QString FLogPath;
  std::unique_ptr<TNodeOSInfo> FOS;
  std::unique_ptr<TJVMInfo> FJVMInfo;
};

class TElasticNodeList
{
public:
  // Copy constructor: the source's ClusterName and a copy of every node.
  explicit TElasticNodeList(const TElasticNodeList* AElasticNodeList = nullptr);

  const QString& ClusterName() const { return FClusterName; }
  void SetClusterName(const QString& AValue) { FClusterName = AValue; }
  qsizetype Count() const { return static_cast<qsizetype>(FList.size()); }
  // Raises EArgumentOutOfRange outside 0..Count-1.
  TElasticNode* Nodes(qsizetype AIndex) const;
  // Replaces the node at AIndex; the old one is freed.
  void SetNodes(qsizetype AIndex, std::unique_ptr<TElasticNode> AValue);
  void Add(std::unique_ptr<TElasticNode> AValue);
  void Clear() { FList.clear(); }

  // Reads a "_nodes" response of the given major version (1, 2, 5, 6, 7 or
  // 8); raises EError "Invalid version: %d" for any other, before the text
  // is looked at. Raises EError (or a subclass) when the text is not a JSON
  // object, lacks "nodes", or holds a non-object where a path descends.
  static std::unique_ptr<TElasticNodeList> GetAll(const QString& AResponseString, int AMajorVersion);

private:
  static std::unique_ptr<TElasticNodeList> GetAllVersion1(const QString& AResponseString);
  static std::unique_ptr<TElasticNodeList> GetAllVersion2(const QString& AResponseString);
  static std::unique_ptr<TElasticNodeList> GetAllVersion5To8(const QString& AResponseString);

  QString FClusterName;
  std::vector<std::unique_ptr<TElasticNode>> FList;
};

// The file-system totals of a node's statistics.
class TNodeFSInfo
{
public:
  explicit TNodeFSInfo(const TNodeFSInfo* ANodeFSInfo = nullptr);

  const QDateTime& TimeStamp() const { return FTimeStamp; }
  void SetTimeStamp(const QDateTime& AValue) { FTimeStamp = AValue; }
  std::int64_t TotalInBytes() const { return FTotalInBytes; }
  void SetTotalInBytes(std::int64_t AValue) { FTotalInBytes = AValue; }
  std::int64_t FreeInBytes() const { return FFreeInBytes; }
  void SetFreeInBytes(std::int64_t AValue) { FFreeInBytes = AValue; }
  std::int64_t AvailableInBytes() const { return FAvailableInBytes; }
  void SetAvailableInBytes(std::int64_t AValue) { FAvailableInBytes = AValue; }

private:
  QDateTime FTimeStamp;
  std::int64_t FTotalInBytes = 0;
  std::int64_t FFreeInBytes = 0;
  std::int64_t FAvailableInBytes = 0;
};

// The operating-system figures of a node's statistics.
class TNodeOSInfoDetail
{
public:
  explicit TNodeOSInfoDetail(const TNodeOSInfoDetail* ANodeOSInfo = nullptr);

  const QDateTime& TimeStamp() const { return FTimeStamp; }
  void SetTimeStamp(const QDateTime& AValue) { FTimeStamp = AValue; }
  double CPUPercent() const { return FCPUPercent; }
  void SetCPUPercent(double AValue) { FCPUPercent = AValue; }
  double LoadAverage() const { return FLoadAverage; }
  void SetLoadAverage(double AValue) { FLoadAverage = AValue; }
  std::int64_t MemTotalInBytes() const { return FMemTotalInBytes; }
  void SetMemTotalInBytes(std::int64_t AValue) { FMemTotalInBytes = AValue; }
  std::int64_t MemFreeInBytes() const { return FMemFreeInBytes; }
  void SetMemFreeInBytes(std::int64_t AValue) { FMemFreeInBytes = AValue; }
  std::int64_t MemUsedInBytes() const { return FMemUsedInBytes; }
  void SetMemUsedInBytes(std::int64_t AValue) { FMemUsedInBytes = AValue; }
  double MemFreePercent() const { return FMemFreePercent; }
  void SetMemFreePercent(double AValue) { FMemFreePercent = AValue; }
  double MemUsedPercent() const { return FMemUsedPercent; }
  void SetMemUsedPercent(double AValue) { FMemUsedPercent = AValue; }
  std::int64_t SwapTotalInBytes() const { return FSwapTotalInBytes; }
  void SetSwapTotalInBytes(std::int64_t AValue) { FSwapTotalInBytes = AValue; }
  std::int64_t SwapFreeInBytes() const { return FSwapFreeInBytes; }
  void SetSwapFreeInBytes(std::int64_t AValue) { FSwapFreeInBytes = AValue; }
  std::int64_t SwapUsedInBytes() const { return FSwapUsedInBytes; }
  void SetSwapUsedInBytes(std::int64_t AValue) { FSwapUsedInBytes = AValue; }

private:
  QDateTime FTimeStamp;
  double FCPUPercent = 0;
  double FLoadAverage = 0;
  std::int64_t FMemTotalInBytes = 0;
  std::int64_t FMemFreeInBytes = 0;
  std::int64_t FMemUsedInBytes = 0;
  double FMemFreePercent = 0;
  double FMemUsedPercent = 0;
  std::int64_t FSwapTotalInBytes = 0;
  std::int64_t FSwapFreeInBytes = 0;
  std::int64_t FSwapUsedInBytes = 0;
};

// The statistics of one node. It always owns a FileStystem and a NodeOSInfo object.
class TNodeStats
{
public:
  explicit TNodeStats(const TNodeStats* ANodeStats = nullptr);

  const QString& NodeID() const { return FNodeID; }
  void SetNodeID(const QString& AValue) { FNodeID = AValue; }
  const QString& NodeName() const { return FNodeName; }
  void SetNodeName(const QString& AValue) { FNodeName = AValue; }
  TNodeFSInfo* FileStystem() const { return FNodeFSInfo.get(); }
  // Takes ownership; the object held before is freed. nullptr is refused.
  void SetFileStystem(std::unique_ptr<TNodeFSInfo> AValue);
  TNodeOSInfoDetail* NodeOSInfo() const { return FNodeOSInfo.get(); }
  void SetNodeOSInfo(std::unique_ptr<TNodeOSInfoDetail> AValue);

private:
  QString FNodeID;
  QString FNodeName;
  std::unique_ptr<TNodeFSInfo> FNodeFSInfo;
  std::unique_ptr<TNodeOSInfoDetail> FNodeOSInfo;
};

class TNodeStatsList
{
public:
  // Copy constructor: the source's ClusterName and a copy of every record.
  explicit TNodeStatsList(const TNodeStatsList* ANodeStatsList = nullptr);

  const QString& ClusterName() const { return FClusterName; }
  void SetClusterName(const QString& AValue) { FClusterName = AValue; }
  qsizetype Count() const { return static_cast<qsizetype>(FList.size()); }
  // Raises EArgumentOutOfRange outside 0..Count-1.
  TNodeStats* NodeStats(qsizetype AIndex) const;
  void SetNodeStats(qsizetype AIndex, std::unique_ptr<TNodeStats> AValue);
  void Add(std::unique_ptr<TNodeStats> AValue);
  void Clear() { FList.clear(); }
  // The record of the node with that id, or nullptr when the response has none.
  TNodeStats* FindNodeID(const QString& ANodeID) const;

  // The statistics resource of one node: "_nodes/%s/stats?pretty=true" with
  // the node's id (not its name: a name need not be unique, and the server
  // reads that segment as a node filter where "*", "," or "attr:value" would
  // select other nodes) percent-encoded as one path segment; "&detail" is
  // appended for clusters before major version 5.
  static QString StatsResource(const QString& ANodeID, int AMajorVersion);

  // Reads a node statistics response of the given major version (1, 2, 5,
  // 6, 7 or 8); raises EError "Invalid version: %d" for any other, before
  // the text is looked at.
  static std::unique_ptr<TNodeStatsList> GetAll(const QString& AResponseString, int AMajorVersion);

private:
  static std::unique_ptr<TNodeStatsList> GetAllVersion1(const QString& AResponseString);
  static std::unique_ptr<TNodeStatsList> GetAllVersion2(const QString& AResponseString);
  static std::unique_ptr<TNodeStatsList> GetAllVersion5To8(const QString& AResponseString);

  QString FClusterName;
  std::vector<std::unique_ptr<TNodeStats>> FList;
};
