/*
 * Turns a cluster's JSON answers about its nodes and their statistics into lists of records.
 * GetAll of either list hands the text and the server's major version to ReadVersion, which picks
 * a reader, and each reader is one call of ReadNodes with its own rule tables and functions.
 * ReadNodes parses the document, creates a record per node and runs those steps on it, each
 * writing through the record's setters. This works because a record's constructor creates its
 * sub-objects and SetPart refuses to empty them, so a rule can write to them without a null test.
 * Records belong to their list, and lookups lend out plain pointers.
 */
#include "cluster/ElasticNode.h"

#include "Common/Exceptions.h"
#include "Common/JsonValue.h"
#include "cluster/EndPointClient.h"
#include "cluster/JsonPath.h"
#include "cluster/ModelList.h"

namespace
{
// Both node documents have one reader for major 1, one for major 2 and one
// for majors 5 to 8; any other major raises "Invalid version: %d" before the
// text is looked at.
template <class TList> using TVersionReader = std::unique_ptr<TList> (*)(const QString&);

// TList is named by the caller, and the three readers share one signature, so node and statistics
// lists use the same dispatch. The version alone decides: the text is not inspected to guess its
// format. Majors 3 and 4 have no case, so 3 raises "Invalid version: 3".
template <class TList>
std::unique_ptr<TList> ReadVersion(const QString& AResponseString, int AMajorVersion, TVersionReader<TList> AVersion1,
                                   TVersionReader<TList> AVersion2, TVersionReader<TList> AVersion5To8)
{
  switch (AMajorVersion)
  {
  case 1:
    return AVersion1(AResponseString);
  case 2:
    return AVersion2(AResponseString);
  // The four labels share one return. A further major raises until it gets a label here, and its
  // document must then fit the rules of the 5 to 8 readers.
  case 5:
  case 6:
  case 7:
  case 8:
    return AVersion5To8(AResponseString);
  default:
    throw EError(QStringLiteral("Invalid version: %1").arg(AMajorVersion));
  }
}

// A node record always owns its parts: AValue replaces AField, nullptr is refused.
template <class T> void SetPart(std::unique_ptr<T>& AField, std::unique_ptr<T> AValue, const QString& AMessage)
{
  // The test comes before the move, so a refused call leaves the present part in place.
  if (!AValue)
    throw EError(AMessage);
  // The assignment frees the former part. A plain pointer to it that a caller still holds is
  // dangling from here on.
  AField = std::move(AValue);
}

// This helper and the four after it keep the rule tables to one short call per value kind. The
// table entry, not the document, decides which conversion a member gets.
QString Text(const TJsonValue& AValue)
{
  return AValue.Text();
}
// Used for the process ID and the processor counts; byte counts go through Int64.
std::int32_t Int32(const TJsonValue& AValue)
{
  return TJsonPath::ToInt32(AValue);
}
// Byte counts need 64 bits: a 4 GiB heap is 4294967296, while a 32-bit signed integer ends at
// 2147483647.
std::int64_t Int64(const TJsonValue& AValue)
{
  return TJsonPath::ToInt64(AValue);
}
// Used for percentages and load averages, which can have a fraction.
double Decimal(const TJsonValue& AValue)
{
  return TJsonPath::ToDouble(AValue);
}
QDateTime DateTime(const TJsonValue& AValue)
{
  return TJsonPath::ToDateTime(AValue);
}

// One step of filling a record from its node's object: a table of rules, or
// a function for what a table cannot say.
template <class T> void ReadStep(const TJsonValue& ANode, T& ATarget, std::span<const TJsonPathRule<T>> ARules)
{
  // T is deduced from both the target and the span, so a table written for another record type
  // does not compile as a step.
  ApplyJsonPathRules(ANode, ARules, ATarget);
}
// Overload resolution picks this form when the step is a function pointer. That lets ReadNodes
// take tables and functions mixed in one argument list.
template <class T> void ReadStep(const TJsonValue& ANode, T& ATarget, void (*ARead)(const TJsonValue&, T&))
{
  ARead(ANode, ATarget);
}

// The steps every node document shares: the root object, its "cluster_name",
// and one record per member of "nodes" in document order, each filled from
// the member's object by ASteps in the order given.
template <class TList, class TItem, class... TSteps>
std::unique_ptr<TList> ReadNodes(const QString& AResponseString, const TSteps&... ASteps)
{
  // LRoot has to live until the end of the function, since the pointers found below refer to
  // values inside it.
  const TJsonValue LRoot = TJsonValue::ParseObject(AResponseString);
  auto LResult = std::make_unique<TList>();
  // The cluster name is optional: without it the list keeps the name it was created with. A
  // missing "nodes", in contrast, is an error.
  if (const TJsonValue* LName = LRoot.Find(u"cluster_name"))
    LResult->SetClusterName(LName->Text());
  const TJsonValue* LNodes = LRoot.Find(u"nodes");
  if (!LNodes)
    throw EError(QStringLiteral("Member \"nodes\" is missing"));
  TJsonPath::RequireObject(*LNodes, u"nodes");
  for (const TJsonValue::TMember& LMember : LNodes->Members())
  {
    // The member's name is passed along so that the check can say which node is meant. One bad
    // node ends the whole read: the exception frees LResult with the records added so far, and the
    // caller gets no partial list.
    TJsonPath::RequireObject(LMember.second, LMember.first);
    // The constructor also creates the record's sub-objects, which the rules reach without testing
    // for null.
    auto LItem = std::make_unique<TItem>();
    // A node's ID is the name of its member in "nodes", not a value inside its object. The fold
    // expression that follows runs the steps from left to right, so if two steps set the same
    // property the later one would win.
    LItem->SetNodeID(LMember.first);
    (ReadStep(LMember.second, *LItem, ASteps), ...);
    LResult->Add(std::move(LItem));
  }
  return LResult;
}

// ---------------------------------------------------------------------------
// "_nodes": what each major version reads below a node's object.

using TNodeRule = TJsonPathRule<TElasticNode>;

// Members every version reads the same way.
const TNodeRule CNodeCommonRules[] = {
    {{u"name"}, [](TElasticNode& N, const TJsonValue& V) { N.SetNodeName(Text(V)); }},
    {{u"transport_address"}, [](TElasticNode& N, const TJsonValue& V) { N.SetTransportAddress(Text(V)); }},
    {{u"host"}, [](TElasticNode& N, const TJsonValue& V) { N.SetHost(Text(V)); }},
    {{u"ip"}, [](TElasticNode& N, const TJsonValue& V) { N.SetIPAddress(Text(V)); }},
    {{u"version"}, [](TElasticNode& N, const TJsonValue& V) { N.SetVersion(Text(V)); }},
};

// The JVM, read the same way by every version.
const TNodeRule CNodeJVMRules[] = {
    {{u"jvm", u"pid"}, [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetPID(Int32(V)); }},
    {{u"jvm", u"version"}, [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetVersion(Text(V)); }},
    {{u"jvm", u"vm_name"}, [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetVMName(Text(V)); }},
    {{u"jvm", u"vm_version"}, [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetVMVersion(Text(V)); }},
    {{u"jvm", u"vm_vendor"}, [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetVMVendor(Text(V)); }},
    {{u"jvm", u"start_time_in_millis"},
     [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetStartTime(DateTime(V)); }},
    {{u"jvm", u"mem", u"heap_init_in_bytes"},
     [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetMemHeapInitBytes(Int64(V)); }},
    {{u"jvm", u"mem", u"heap_max_in_bytes"},
     [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetMemHeapMaxBytes(Int64(V)); }},
    {{u"jvm", u"mem", u"non_heap_init_in_bytes"},
     [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetMemNonHeapInitBytes(Int64(V)); }},
    {{u"jvm", u"mem", u"non_heap_max_in_bytes"},
     [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetMemNonHeapMaxBytes(Int64(V)); }},
    {{u"jvm", u"mem", u"direct_max_in_bytes"},
     [](TElasticNode& N, const TJsonValue& V) { N.JVM()->SetMemDirectMaxBytes(Int64(V)); }},
};

// Majors 1 and 2: build, HTTP address and the four paths, read without a presence test of "path".
const TNodeRule CNodeRulesVersion1And2[] = {
    {{u"build"}, [](TElasticNode& N, const TJsonValue& V) { N.SetBuild(Text(V)); }},
    {{u"http_address"}, [](TElasticNode& N, const TJsonValue& V) { N.SetHttpAddress(Text(V)); }},
    {{u"settings", u"path", u"home"}, [](TElasticNode& N, const TJsonValue& V) { N.SetHomePath(Text(V)); }},
    {{u"settings", u"path", u"conf"}, [](TElasticNode& N, const TJsonValue& V) { N.SetConfigPath(Text(V)); }},
    {{u"settings", u"path", u"data"}, [](TElasticNode& N, const TJsonValue& V) { N.SetDataPath(Text(V)); }},
    {{u"settings", u"path", u"logs"}, [](TElasticNode& N, const TJsonValue& V) { N.SetLogPath(Text(V)); }},
};

// Major 1 knows only the number of processors of the operating system.
const TNodeRule CNodeOSRulesVersion1[] = {
    {{u"os", u"available_processors"},
     [](TElasticNode& N, const TJsonValue& V) { N.OS()->SetAvailableProcessors(Int32(V)); }},
};

// Majors 2 to 8: the operating system's five facts.
const TNodeRule CNodeOSRules[] = {
    {{u"os", u"name"}, [](TElasticNode& N, const TJsonValue& V) { N.OS()->SetName(Text(V)); }},
    {{u"os", u"arch"}, [](TElasticNode& N, const TJsonValue& V) { N.OS()->SetArchitecture(Text(V)); }},
    {{u"os", u"version"}, [](TElasticNode& N, const TJsonValue& V) { N.OS()->SetVersion(Text(V)); }},
    {{u"os", u"available_processors"},
     [](TElasticNode& N, const TJsonValue& V) { N.OS()->SetAvailableProcessors(Int32(V)); }},
    {{u"os", u"allocated_processors"},
     [](TElasticNode& N, const TJsonValue& V) { N.OS()->SetAllocatedProcessors(Int32(V)); }},
};

// Majors 5 to 8: build hash, indexing buffer and the roles array as text.
const TNodeRule CNodeRulesVersion5To8[] = {
    {{u"build_hash"}, [](TElasticNode& N, const TJsonValue& V) { N.SetBuild(Text(V)); }},
    {{u"total_indexing_buffer"}, [](TElasticNode& N, const TJsonValue& V) { N.SetTotalIndexingBuffer(Int64(V)); }},
    {{u"roles"}, [](TElasticNode& N, const TJsonValue& V) { N.SetAttributes(Text(V)); }},
};

// Majors 1 and 2: "[master]" when "attributes"."master" reads TRUE, else "[]".
void ReadMasterAttribute(const TJsonValue& ANode, TElasticNode& ATarget)
{
  // The null test has to come first, because the attribute may be absent. With "master" as "true"
  // or "True" the result is "[master]"; with "false" or no such attribute it is "[]".
  const TJsonValue* LMaster = TJsonPath::Resolve(ANode, {u"attributes", u"master"});
  ATarget.SetAttributes(LMaster && LMaster->Text().toUpper() == QLatin1String("TRUE") ? QStringLiteral("[master]")
                                                                                      : QStringLiteral("[]"));
}

// Majors 5 to 8: only when "settings" holds "path", each path is its member
// or, when that member is absent, the operating system's default.
void ReadPathsVersion5To8(const TJsonValue& ANode, TElasticNode& ATarget)
{
  // No "path" at all leaves the four paths as the record was created. That differs from a "path"
  // that lacks a member: with only "home" given, the other three get the text "Default. OS
  // Dependent".
  const TJsonValue* LPath = TJsonPath::Resolve(ANode, {u"settings", u"path"});
  if (!LPath)
    return;
  // Has to precede the lookups below, which search LPath for named members.
  TJsonPath::RequireObject(*LPath, u"path");
  auto PathOf = [&](QStringView AName)
  {
    // Find gives a null pointer for an absent member, and that is what selects the default text. A
    // member that is present is taken as it is, even when its text is empty.
    const TJsonValue* LValue = LPath->Find(AName);
    return LValue ? LValue->Text() : QStringLiteral("Default. OS Dependent");
  };
  ATarget.SetHomePath(PathOf(u"home"));
  ATarget.SetConfigPath(PathOf(u"conf"));
  ATarget.SetDataPath(PathOf(u"data"));
  ATarget.SetLogPath(PathOf(u"logs"));
}

// ---------------------------------------------------------------------------
// Node statistics: what each major version reads below a node's object.

using TStatsRule = TJsonPathRule<TNodeStats>;

// Every version: the name, the file-system totals, the time stamp of the
// operating-system figures and the memory and swap figures all servers send.
const TStatsRule CStatsCommonRules[] = {
    {{u"name"}, [](TNodeStats& S, const TJsonValue& V) { S.SetNodeName(Text(V)); }},
    {{u"fs", u"timestamp"}, [](TNodeStats& S, const TJsonValue& V) { S.FileStystem()->SetTimeStamp(DateTime(V)); }},
    {{u"fs", u"total", u"total_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.FileStystem()->SetTotalInBytes(Int64(V)); }},
    {{u"fs", u"total", u"free_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.FileStystem()->SetFreeInBytes(Int64(V)); }},
    {{u"fs", u"total", u"available_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.FileStystem()->SetAvailableInBytes(Int64(V)); }},
    {{u"os", u"timestamp"}, [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetTimeStamp(DateTime(V)); }},
    {{u"os", u"mem", u"free_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetMemFreeInBytes(Int64(V)); }},
    {{u"os", u"mem", u"used_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetMemUsedInBytes(Int64(V)); }},
    {{u"os", u"mem", u"free_percent"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetMemFreePercent(Decimal(V)); }},
    {{u"os", u"mem", u"used_percent"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetMemUsedPercent(Decimal(V)); }},
    {{u"os", u"swap", u"used_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetSwapUsedInBytes(Int64(V)); }},
    {{u"os", u"swap", u"free_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetSwapFreeInBytes(Int64(V)); }},
};

// Majors 2 to 8: the memory and swap totals.
const TStatsRule CStatsTotalRules[] = {
    {{u"os", u"mem", u"total_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetMemTotalInBytes(Int64(V)); }},
    {{u"os", u"swap", u"total_in_bytes"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetSwapTotalInBytes(Int64(V)); }},
};

// Major 2: processor use and load average are single numbers under "os".
const TStatsRule CStatsCPURulesVersion2[] = {
    {{u"os", u"cpu_percent"}, [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetCPUPercent(Decimal(V)); }},
    {{u"os", u"load_average"}, [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetLoadAverage(Decimal(V)); }},
};

// Majors 5 to 8: both under "os"."cpu"; of the load averages only the 15-minute one.
const TStatsRule CStatsCPURulesVersion5To8[] = {
    {{u"os", u"cpu", u"percent"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetCPUPercent(Decimal(V)); }},
    {{u"os", u"cpu", u"load_average", u"15m"},
     [](TNodeStats& S, const TJsonValue& V) { S.NodeOSInfo()->SetLoadAverage(Decimal(V)); }},
};

// ReadStep cannot deduce T from a plain array, because template deduction does not consider the
// conversion to a span. This function makes the span first and takes N from the array's type, so a
// rule added to a table needs no count changed elsewhere. The span does not own the rules; it
// refers to the tables above, which live as long as the program.
template <class T, std::size_t N> std::span<const TJsonPathRule<T>> Rules(const TJsonPathRule<T> (&ARules)[N])
{
  return std::span<const TJsonPathRule<T>>(ARules, N);
}
} // namespace

// ---------------------------------------------------------------------------
// TNodeOSInfo, TJVMInfo

TNodeOSInfo::TNodeOSInfo(const TNodeOSInfo* ANodeOSInfo)
{
  // Nullptr leaves the members at their initial values. Otherwise the class's own assignment does
  // the copying, so no member has to be listed here.
  if (ANodeOSInfo)
    *this = *ANodeOSInfo;
}

// Built like TNodeOSInfo: the pointer is optional, and the copy goes through the assignment
// operator.
TJVMInfo::TJVMInfo(const TJVMInfo* AJVMInfo)
{
  if (AJVMInfo)
    *this = *AJVMInfo;
}

// ---------------------------------------------------------------------------
// TElasticNode

TElasticNode::TElasticNode(const TElasticNode* AElasticNode)
{
  // The members are copied one by one because the class owns its parts through unique_ptr and so
  // has no implicit copy assignment. A member added to the class has to be added here too, or
  // copies lose it.
  if (AElasticNode)
  {
    FNodeID = AElasticNode->FNodeID;
    FNodeName = AElasticNode->FNodeName;
    FTransportAddress = AElasticNode->FTransportAddress;
    FHost = AElasticNode->FHost;
    FIPAddress = AElasticNode->FIPAddress;
    FVersion = AElasticNode->FVersion;
    FBuild = AElasticNode->FBuild;
    FHttpAddress = AElasticNode->FHttpAddress;
    FTotalIndexingBuffer = AElasticNode->FTotalIndexingBuffer;
    FAttributes = AElasticNode->FAttributes;
    FHomePath = AElasticNode->FHomePath;
    FConfigPath = AElasticNode->FConfigPath;
    FDataPath = AElasticNode->FDataPath;
    FLogPath = AElasticNode->FLogPath;
  }
  // Both parts are created in either case: as copies of the source's parts, or with initial values
  // when there is no source. This sets up the rule that SetPart keeps, that a node is never
  // without them, and a copy shares nothing with its source.
  FOS = std::make_unique<TNodeOSInfo>(AElasticNode ? AElasticNode->FOS.get() : nullptr);
  FJVMInfo = std::make_unique<TJVMInfo>(AElasticNode ? AElasticNode->FJVMInfo.get() : nullptr);
}

// Derived from the version text on each call, so it follows a later SetVersion without anything to
// update.
int TElasticNode::MajorVersion() const
{
  return TJsonPath::ToMajorVersion(FVersion);
}

// Takes ownership of the new object and frees the former one. Nullptr raises EError and changes
// nothing.
void TElasticNode::SetOS(std::unique_ptr<TNodeOSInfo> AValue)
{
  SetPart(FOS, std::move(AValue), QStringLiteral("A node needs an OS object"));
}

void TElasticNode::SetJVM(std::unique_ptr<TJVMInfo> AValue)
{
  SetPart(FJVMInfo, std::move(AValue), QStringLiteral("A node needs a JVM object"));
}

// ---------------------------------------------------------------------------
// TElasticNodeList

TElasticNodeList::TElasticNodeList(const TElasticNodeList* AElasticNodeList)
{
  // Nullptr gives a list without nodes and without a copied cluster name.
  if (!AElasticNodeList)
    return;
  FClusterName = AElasticNodeList->FClusterName;
  // The list holds unique_ptrs, so it needs records of its own; it cannot share those of the
  // source.
  AppendCopies(AElasticNodeList->FList, FList);
}

// The list keeps ownership. The pointer becomes invalid when SetNodes replaces that record or the
// list is destroyed, and it allows changes to the record even through a const list.
TElasticNode* TElasticNodeList::Nodes(qsizetype AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticNodeList::SetNodes(qsizetype AIndex, std::unique_ptr<TElasticNode> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

// Appends at the end, which is how ReadNodes keeps the document's order.
void TElasticNodeList::Add(std::unique_ptr<TElasticNode> AValue)
{
  FList.push_back(std::move(AValue));
}

std::unique_ptr<TElasticNodeList> TElasticNodeList::GetAll(const QString& AResponseString, int AMajorVersion)
{
  return ReadVersion<TElasticNodeList>(AResponseString, AMajorVersion, &GetAllVersion1, &GetAllVersion2,
                                       &GetAllVersion5To8);
}

// The steps of each node reader set different properties, so their order does not affect the
// result. Version 1 has no rule for the indexing buffer, nor for the name, architecture, version
// or allocated processors of the operating system.
std::unique_ptr<TElasticNodeList> TElasticNodeList::GetAllVersion1(const QString& AResponseString)
{
  return ReadNodes<TElasticNodeList, TElasticNode>(AResponseString, Rules(CNodeCommonRules),
                                                   Rules(CNodeRulesVersion1And2), &ReadMasterAttribute,
                                                   Rules(CNodeOSRulesVersion1), Rules(CNodeJVMRules));
}

// Differs from the version 1 reader in one step: the full operating-system table replaces the one
// that holds just the available processors.
std::unique_ptr<TElasticNodeList> TElasticNodeList::GetAllVersion2(const QString& AResponseString)
{
  return ReadNodes<TElasticNodeList, TElasticNode>(AResponseString, Rules(CNodeCommonRules),
                                                   Rules(CNodeRulesVersion1And2), &ReadMasterAttribute,
                                                   Rules(CNodeOSRules), Rules(CNodeJVMRules));
}

// The roles array fills the attributes that ReadMasterAttribute fills for the older majors. The
// paths need a function here because a table cannot supply a text for an absent member.
// HttpAddress has no rule, so it keeps its initial value.
std::unique_ptr<TElasticNodeList> TElasticNodeList::GetAllVersion5To8(const QString& AResponseString)
{
  return ReadNodes<TElasticNodeList, TElasticNode>(AResponseString, Rules(CNodeCommonRules),
                                                   Rules(CNodeRulesVersion5To8), &ReadPathsVersion5To8,
                                                   Rules(CNodeOSRules), Rules(CNodeJVMRules));
}

// ---------------------------------------------------------------------------
// TNodeFSInfo, TNodeOSInfoDetail, TNodeStats

TNodeFSInfo::TNodeFSInfo(const TNodeFSInfo* ANodeFSInfo)
{
  if (ANodeFSInfo)
    *this = *ANodeFSInfo;
}

TNodeOSInfoDetail::TNodeOSInfoDetail(const TNodeOSInfoDetail* ANodeOSInfo)
{
  if (ANodeOSInfo)
    *this = *ANodeOSInfo;
}

// Copies by the same scheme as TElasticNode: plain members one by one, then the two owned parts,
// which exist even without a source. A new plain member has to be added to the list here.
TNodeStats::TNodeStats(const TNodeStats* ANodeStats)
{
  if (ANodeStats)
  {
    FNodeID = ANodeStats->FNodeID;
    FNodeName = ANodeStats->FNodeName;
  }
  FNodeFSInfo = std::make_unique<TNodeFSInfo>(ANodeStats ? ANodeStats->FNodeFSInfo.get() : nullptr);
  FNodeOSInfo = std::make_unique<TNodeOSInfoDetail>(ANodeStats ? ANodeStats->FNodeOSInfo.get() : nullptr);
}

// CStatsCommonRules writes through this part without testing it, which is why nullptr is refused.
void TNodeStats::SetFileStystem(std::unique_ptr<TNodeFSInfo> AValue)
{
  SetPart(FNodeFSInfo, std::move(AValue), QStringLiteral("Node statistics need a file-system object"));
}

void TNodeStats::SetNodeOSInfo(std::unique_ptr<TNodeOSInfoDetail> AValue)
{
  SetPart(FNodeOSInfo, std::move(AValue), QStringLiteral("Node statistics need an OS object"));
}

// ---------------------------------------------------------------------------
// TNodeStatsList

TNodeStatsList::TNodeStatsList(const TNodeStatsList* ANodeStatsList)
{
  if (!ANodeStatsList)
    return;
  FClusterName = ANodeStatsList->FClusterName;
  AppendCopies(ANodeStatsList->FList, FList);
}

// Lends out the record; the list still owns it, and SetNodeStats on the same index invalidates the
// pointer.
TNodeStats* TNodeStatsList::NodeStats(qsizetype AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TNodeStatsList::SetNodeStats(qsizetype AIndex, std::unique_ptr<TNodeStats> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

// AValue must not be nullptr: it is stored without a test, and FindNodeID dereferences each entry.
void TNodeStatsList::Add(std::unique_ptr<TNodeStats> AValue)
{
  FList.push_back(std::move(AValue));
}

// Searches from the front and compares the ID exactly, including case. The result stays owned by
// the list and is nullptr when no record matches, so callers have to test it. Since both documents
// use the node ID as member name, an ID from a TElasticNode finds that node's statistics.
TNodeStats* TNodeStatsList::FindNodeID(const QString& ANodeID) const
{
  for (const auto& LStats : FList)
  {
    if (LStats->NodeID() == ANodeID)
      return LStats.get();
  }
  return nullptr;
}

QString TNodeStatsList::StatsResource(const QString& ANodeID, int AMajorVersion)
{
  // The ID is encoded so that it stays a single path segment. It goes in with the one and only
  // arg() call: an encoded sequence such as "%20" would look like a place marker to a second one.
  QString LResource = QStringLiteral("_nodes/%1/stats?pretty=true").arg(TEndpointClient::EncodeSegment(ANodeID));
  // The "&" relies on the query having been opened by "?pretty=true". For ID "abc", major 2 gives
  // "_nodes/abc/stats?pretty=true&detail" and major 7 gives "_nodes/abc/stats?pretty=true".
  if (AMajorVersion < 5)
    LResource += QStringLiteral("&detail");
  return LResource;
}

// AMajorVersion should be the one given to StatsResource for the request, as both the resource and
// the reader depend on it.
std::unique_ptr<TNodeStatsList> TNodeStatsList::GetAll(const QString& AResponseString, int AMajorVersion)
{
  return ReadVersion<TNodeStatsList>(AResponseString, AMajorVersion, &GetAllVersion1, &GetAllVersion2,
                                     &GetAllVersion5To8);
}

// Just the common table applies, so the memory and swap totals, the processor use and the load
// average keep their initial values.
std::unique_ptr<TNodeStatsList> TNodeStatsList::GetAllVersion1(const QString& AResponseString)
{
  return ReadNodes<TNodeStatsList, TNodeStats>(AResponseString, Rules(CStatsCommonRules));
}

// Adds the totals and the processor figures. CPUPercent comes from "os"."cpu_percent" here, where
// the 5 to 8 reader takes it from "os"."cpu"."percent".
std::unique_ptr<TNodeStatsList> TNodeStatsList::GetAllVersion2(const QString& AResponseString)
{
  return ReadNodes<TNodeStatsList, TNodeStats>(AResponseString, Rules(CStatsCommonRules), Rules(CStatsTotalRules),
                                               Rules(CStatsCPURulesVersion2));
}

// Fills the same properties as the version 2 reader from the newer layout, so users of TNodeStats
// need not know the version. With a "load_average" of {"1m": 2.0, "15m": 0.5} the value stored is
// 0.5.
std::unique_ptr<TNodeStatsList> TNodeStatsList::GetAllVersion5To8(const QString& AResponseString)
{
  return ReadNodes<TNodeStatsList, TNodeStats>(AResponseString, Rules(CStatsCommonRules), Rules(CStatsTotalRules),
                                               Rules(CStatsCPURulesVersion5To8));
}
