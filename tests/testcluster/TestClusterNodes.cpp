/*
 * Answers requests for node information and node statistics with JSON whose shape follows the
 * major version of the cluster state. A handler takes the state's lock, ResolveNodes turns the
 * filter text into a list of node pointers, and NodesDocument calls NodeInfo or NodeStats for each
 * node in that list. The pointers lead into the state's own node list, so the lock has to stay
 * held until the document is built. Figures that the state does not hold are fixed or derived from
 * those it does, which keeps replies repeatable for an unchanged state.
 */
#include "TestClusterRoutes.h"

#include <algorithm>
#include <cmath>

// Node information ("_nodes") and node statistics ("_nodes/stats",
// "_nodes/<filter>/stats") in the shape of each major version:
// - 1.x: "build", "http_address", "inet[/ip:port]" addresses, roles only as
//   "attributes" when they differ from the default (master and data), stats
//   "os" with "load_average" as an array and no totals;
// - 2.x: plain addresses, the whole "os", stats "os"."cpu_percent" and a single
//   "load_average";
// - 5.x to 8.x: "build_hash", "roles", "total_indexing_buffer", the "_nodes"
//   header, stats "os"."cpu" with "percent" and "load_average" 1m/5m/15m.
// Only non-empty paths appear under "settings"."path", and "conf" only up
// to 5 (6.0 took the setting away).
//
// The filter segment is read the way the server reads it: split at ",",
// each part "_all", "_local", "_master", a node id, "role:true|false" for
// master, data and ingest, or a pattern ("*" wildcards) matched against id,
// name, host and IP. A name therefore selects every node of that name.
// "?pretty" answers indented JSON; "&detail" is accepted before major 5 and
// refused as an unrecognized parameter from 5 on, as the servers do.

namespace
{
using TestClusterHttp::SendError;

TJsonValue Str(const QString& AText)
{
  return TJsonValue::MakeString(AText);
}
TJsonValue Int(qint64 AValue)
{
  return TJsonValue::MakeInt(AValue);
}
// A decimal as the server prints it: rounded to two places (0.92, not 0.9199999999999999).
TJsonValue Dbl(double AValue)
{
  return TJsonValue::MakeDouble(std::round(AValue * 100) / 100);
}
TJsonValue Bool(bool AValue)
{
  return TJsonValue::MakeBool(AValue);
}
// Adds the members in the order written. The elements of an initializer_list are const, so LValue
// cannot be moved from here, even where the caller passed a temporary.
TJsonValue Obj(std::initializer_list<std::pair<const char*, TJsonValue>> AMembers)
{
  TJsonValue LResult = TJsonValue::MakeObject();
  for (const auto& [LName, LValue] : AMembers)
    LResult.Add(QString::fromLatin1(LName), LValue);
  return LResult;
}
TJsonValue StrArray(const QStringList& AItems)
{
  TJsonValue LResult = TJsonValue::MakeArray();
  for (const QString& LItem : AItems)
    LResult.Append(Str(LItem));
  return LResult;
}

// --- node filters ----------------------------------------------------------------

bool HasRole(const TTestNode& ANode, QStringView ARole)
{
  for (const QString& LRole : ANode.Roles)
  {
    if (LRole == ARole || (ARole == u"data" && LRole.startsWith(u"data_")))
      return true;
  }
  return false;
}

// Returns pointers into AState.Nodes, valid only while that list stays unchanged. Nodes come in
// the order in which the filter parts first select them, not in cluster order. A part that matches
// nothing adds nothing, and an empty filter gives an empty result.
std::vector<const TTestNode*> ResolveNodes(const TTestClusterState& AState, const QString& AFilter)
{
  std::vector<const TTestNode*> LResult;
  auto Add = [&](const TTestNode& ANode)
  {
    // Compares addresses, so a node selected by several parts, as in "_all,_master", appears once,
    // while two nodes of the same name both stay.
    if (std::find(LResult.begin(), LResult.end(), &ANode) == LResult.end())
      LResult.push_back(&ANode);
  };
  for (const QString& LPart : AFilter.split(u',', Qt::SkipEmptyParts))
  {
    if (LPart == u"_all")
    {
      for (const TTestNode& LNode : AState.Nodes)
        Add(LNode);
      continue;
    }
    if (LPart == u"_local")
    {
      // The first node of the state plays the one that answers the request.
      if (!AState.Nodes.empty())
        Add(AState.Nodes.front());
      continue;
    }
    if (LPart == u"_master")
    {
      for (const TTestNode& LNode : AState.Nodes)
      {
        // The first node with the master role counts as the elected master. The break keeps other
        // master-eligible nodes out.
        if (HasRole(LNode, u"master"))
        {
          Add(LNode);
          break;
        }
      }
      continue;
    }
    // An exact id is tried before roles and patterns and settles the part: a node that merely has
    // this text as its name is not added as well.
    const auto LById = std::find_if(AState.Nodes.begin(), AState.Nodes.end(),
                                    [&](const TTestNode& ANode) { return ANode.Id == LPart; });
    if (LById != AState.Nodes.end())
    {
      Add(*LById);
      continue;
    }
    const qsizetype LColon = LPart.indexOf(u':');
    // The colon must have text before it; a part that starts with one goes on to the pattern
    // match. "ingest:true" picks the nodes with that role, "ingest:false" those without it.
    if (LColon > 0)
    {
      const QString LRole = LPart.left(LColon);
      const bool LWanted = LPart.mid(LColon + 1) == u"true";
      for (const TTestNode& LNode : AState.Nodes)
      {
        if (HasRole(LNode, LRole) == LWanted)
          Add(LNode);
      }
      continue;
    }
    // One pattern can select many nodes, and a node needs to match in only one of the four fields.
    for (const TTestNode& LNode : AState.Nodes)
    {
      if (TestClusterHttp::MatchesWildcard(LPart, LNode.Id) || TestClusterHttp::MatchesWildcard(LPart, LNode.Name) ||
          TestClusterHttp::MatchesWildcard(LPart, LNode.Host) || TestClusterHttp::MatchesWildcard(LPart, LNode.Ip))
        Add(LNode);
    }
  }
  return LResult;
}

// --- documents ---------------------------------------------------------------------

QString Address(int AMajor, const TTestNode& ANode, int APort)
{
  const QString LAddress = QStringLiteral("%1:%2").arg(ANode.Ip).arg(APort);
  return AMajor == 1 ? QStringLiteral("inet[/%1]").arg(LAddress) : LAddress;
}

// ACount is the number of selected nodes, not the size of the cluster. No node ever fails here, so
// total and successful are equal.
TJsonValue Header(qint64 ACount)
{
  return Obj({{"total", Int(ACount)}, {"successful", Int(ACount)}, {"failed", Int(0)}});
}

// Builds the entry of one node for "/_nodes". The shape follows the cluster's major version even
// when the node reports a version of its own.
TJsonValue NodeInfo(const TTestClusterState& AState, const TTestNode& ANode)
{
  const int LMajor = AState.MajorVersion;
  // A node's own version takes precedence, which lets a state show a cluster of mixed versions; an
  // empty one falls back to the cluster's.
  const QString LVersion = ANode.Version.isEmpty() ? AState.EffectiveVersionNumber() : ANode.Version;
  TJsonValue LNode = TJsonValue::MakeObject();
  LNode.Add(QStringLiteral("name"), Str(ANode.Name));
  LNode.Add(QStringLiteral("transport_address"), Str(Address(LMajor, ANode, ANode.TransportPort)));
  LNode.Add(QStringLiteral("host"), Str(ANode.Host));
  LNode.Add(QStringLiteral("ip"), Str(ANode.Ip));
  LNode.Add(QStringLiteral("version"), Str(LVersion));
  if (LMajor <= 2)
  {
    LNode.Add(QStringLiteral("build"), Str(ANode.BuildHash.left(7)));
    LNode.Add(QStringLiteral("http_address"), Str(Address(LMajor, ANode, ANode.HttpPort)));
    const bool LMaster = HasRole(ANode, u"master");
    const bool LData = HasRole(ANode, u"data");
    // Both attributes are written as soon as one role is missing, and as strings, not booleans: a
    // node with only the data role gets data "true" and master "false".
    if (!LMaster || !LData)
    {
      LNode.Add(QStringLiteral("attributes"),
                Obj({{"data", Str(LData ? QStringLiteral("true") : QStringLiteral("false"))},
                     {"master", Str(LMaster ? QStringLiteral("true") : QStringLiteral("false"))}}));
    }
  }
  else
  {
    if (LMajor >= 6)
    {
      LNode.Add(QStringLiteral("build_flavor"), Str(QStringLiteral("default")));
      LNode.Add(QStringLiteral("build_type"), Str(QStringLiteral("tar")));
    }
    // Up to 6 the hash is cut to its first seven characters; from 7 on it is given in full.
    LNode.Add(QStringLiteral("build_hash"), Str(LMajor >= 7 ? ANode.BuildHash : ANode.BuildHash.left(7)));
    LNode.Add(QStringLiteral("total_indexing_buffer"), Int(ANode.TotalIndexingBufferBytes));
    LNode.Add(QStringLiteral("roles"), StrArray(ANode.Roles));
    // The attribute x-pack sets from 6 on.
    if (LMajor >= 6)
      LNode.Add(QStringLiteral("attributes"), Obj({{"xpack.installed", Str(QStringLiteral("true"))}}));
  }

  // The paths a node was given; "path.conf" is no setting any more from 6 on.
  TJsonValue LPath = TJsonValue::MakeObject();
  // The table holds pointers to the node's strings and is used only within this call. Its order is
  // the order of the members in the reply.
  const std::pair<const char*, const QString*> LPaths[] = {
      {"conf", &ANode.ConfigPath}, {"data", &ANode.DataPath}, {"logs", &ANode.LogPath}, {"home", &ANode.HomePath}};
  for (const auto& [LName, LValue] : LPaths)
  {
    if (LValue->isEmpty() || (LMajor >= 6 && qstrcmp(LName, "conf") == 0))
      continue;
    // 5.x and 6.x list the data paths in an array.
    const bool LList = qstrcmp(LName, "data") == 0 && (LMajor == 5 || LMajor == 6);
    LPath.Add(QString::fromLatin1(LName), LList ? StrArray({*LValue}) : Str(*LValue));
  }
  TJsonValue LSettings = TJsonValue::MakeObject();
  // Major 1 puts "path" before "cluster", later majors put it after "node". The two conditions
  // exclude each other, so it is added at most once, and the move in the second one cannot empty
  // it for the first.
  if (LMajor == 1 && LPath.Count() > 0)
    LSettings.Add(QStringLiteral("path"), LPath);
  LSettings.Add(QStringLiteral("cluster"), Obj({{"name", Str(AState.ClusterName)}}));
  LSettings.Add(QStringLiteral("node"), Obj({{"name", Str(ANode.Name)}}));
  if (LMajor >= 2 && LPath.Count() > 0)
    LSettings.Add(QStringLiteral("path"), std::move(LPath));
  LNode.Add(QStringLiteral("settings"), std::move(LSettings));

  TJsonValue LOs = Obj({{"refresh_interval_in_millis", Int(1000)}});
  if (LMajor >= 2)
  {
    LOs.Add(QStringLiteral("name"), Str(ANode.OsName));
    LOs.Add(QStringLiteral("arch"), Str(ANode.OsArch));
    LOs.Add(QStringLiteral("version"), Str(ANode.OsVersion));
  }
  LOs.Add(QStringLiteral("available_processors"), Int(ANode.AvailableProcessors));
  if (LMajor >= 2)
    LOs.Add(QStringLiteral("allocated_processors"), Int(ANode.AllocatedProcessors));
  else
  {
    // For major 1 these are the only memory and swap totals a client gets, since NodeStats leaves
    // them out there.
    LOs.Add(QStringLiteral("mem"), Obj({{"total_in_bytes", Int(ANode.MemTotalBytes)}}));
    LOs.Add(QStringLiteral("swap"), Obj({{"total_in_bytes", Int(ANode.SwapTotalBytes)}}));
  }
  LNode.Add(QStringLiteral("os"), std::move(LOs));
  LNode.Add(QStringLiteral("process"),
            Obj({{"refresh_interval_in_millis", Int(1000)}, {"id", Int(ANode.Pid)}, {"mlockall", Bool(false)}}));
  // The process id here is the same as in "process" above. The collector names are fixed and do
  // not depend on VmName or JvmVersion.
  TJsonValue LJvm =
      Obj({{"pid", Int(ANode.Pid)},
           {"version", Str(ANode.JvmVersion)},
           {"vm_name", Str(ANode.VmName)},
           {"vm_version", Str(ANode.VmVersion)},
           {"vm_vendor", Str(ANode.VmVendor)},
           {"start_time_in_millis", Int(ANode.JvmStartTime)},
           {"mem", Obj({{"heap_init_in_bytes", Int(ANode.HeapInitBytes)},
                        {"heap_max_in_bytes", Int(ANode.HeapMaxBytes)},
                        {"non_heap_init_in_bytes", Int(ANode.NonHeapInitBytes)},
                        {"non_heap_max_in_bytes", Int(ANode.NonHeapMaxBytes)},
                        {"direct_max_in_bytes", Int(ANode.DirectMaxBytes)}})},
           {"gc_collectors", StrArray({QStringLiteral("G1 Young Generation"), QStringLiteral("G1 Old Generation")})}});
  LNode.Add(QStringLiteral("jvm"), std::move(LJvm));
  LNode.Add(QStringLiteral("transport"), Obj({{"publish_address", Str(Address(LMajor, ANode, ANode.TransportPort))}}));
  // 104857600 is 100 * 1024 * 1024, that is 100 MiB.
  LNode.Add(QStringLiteral("http"), Obj({{"publish_address", Str(Address(LMajor, ANode, ANode.HttpPort))},
                                         {"max_content_length_in_bytes", Int(104857600)}}));
  LNode.Add(QStringLiteral("plugins"), TJsonValue::MakeArray());
  return LNode;
}

// Rounds to the nearest whole percent in integers by adding half the total before dividing: 2 of 3
// gives (200 + 1) / 3 = 67, and 1 of 8 gives (100 + 4) / 8 = 13. A total of zero or less gives 0
// instead of a division by zero.
int Percent(qint64 APart, qint64 ATotal)
{
  return ATotal <= 0 ? 0 : static_cast<int>((100 * APart + ATotal / 2) / ATotal);
}

// Builds the entry of one node for the statistics routes. It reads no clock and no real system
// figures: everything comes from the node's fields, from LNow or from constants.
TJsonValue NodeStats(const TTestClusterState& AState, const TTestNode& ANode)
{
  const int LMajor = AState.MajorVersion;
  const qint64 LNow = 1733000500000; // fixed, so that documents repeat exactly
  TJsonValue LNode = TJsonValue::MakeObject();
  LNode.Add(QStringLiteral("timestamp"), Int(LNow));
  LNode.Add(QStringLiteral("name"), Str(ANode.Name));
  LNode.Add(QStringLiteral("transport_address"), Str(Address(LMajor, ANode, ANode.TransportPort)));
  LNode.Add(QStringLiteral("host"), Str(ANode.Host));
  // Unlike "ip" in NodeInfo, this one carries the transport port. Up to major 2 it is an array
  // with "NONE" as its second item, later a plain string.
  if (LMajor <= 2)
    LNode.Add(QStringLiteral("ip"), StrArray({Address(LMajor, ANode, ANode.TransportPort), QStringLiteral("NONE")}));
  else
  {
    LNode.Add(QStringLiteral("ip"), Str(Address(LMajor, ANode, ANode.TransportPort)));
    LNode.Add(QStringLiteral("roles"), StrArray(ANode.Roles));
  }

  const qint64 LMemUsed = ANode.MemTotalBytes - ANode.MemFreeBytes;
  // The used percentage is taken as 100 minus this one, so that the two add up to 100. Rounded
  // separately, 1 of 8 free would give 13 and 88.
  const int LFreePercent = Percent(ANode.MemFreeBytes, ANode.MemTotalBytes);
  TJsonValue LOs = Obj({{"timestamp", Int(LNow + 1)}});
  if (LMajor == 1)
  {
    LOs.Add(QStringLiteral("uptime_in_millis"), Int(3600000));
    TJsonValue LLoad = TJsonValue::MakeArray();
    // The state holds one load figure, used for 15 minutes; the 1 and 5 minute values are made
    // from it by adding 1 and 0.5. A load of 0.92 gives 1.92, 1.42 and 0.92, in that order.
    LLoad.Append(Dbl(ANode.LoadAverage + 1));
    LLoad.Append(Dbl(ANode.LoadAverage + 0.5));
    LLoad.Append(Dbl(ANode.LoadAverage));
    LOs.Add(QStringLiteral("load_average"), std::move(LLoad));
    // "usage" is the sum of "user" and the fixed 1 of "sys". "idle" stays at 90 whatever
    // CpuPercent says.
    LOs.Add(QStringLiteral("cpu"), Obj({{"sys", Int(1)},
                                        {"user", Dbl(ANode.CpuPercent)},
                                        {"idle", Int(90)},
                                        {"usage", Dbl(ANode.CpuPercent + 1)},
                                        {"stolen", Int(0)}}));
    LOs.Add(QStringLiteral("mem"), Obj({{"free_in_bytes", Int(ANode.MemFreeBytes)},
                                        {"used_in_bytes", Int(LMemUsed)},
                                        {"free_percent", Int(LFreePercent)},
                                        {"used_percent", Int(100 - LFreePercent)},
                                        {"actual_free_in_bytes", Int(ANode.MemFreeBytes)},
                                        {"actual_used_in_bytes", Int(LMemUsed)}}));
    LOs.Add(QStringLiteral("swap"), Obj({{"used_in_bytes", Int(ANode.SwapTotalBytes - ANode.SwapFreeBytes)},
                                         {"free_in_bytes", Int(ANode.SwapFreeBytes)}}));
  }
  else
  {
    if (LMajor == 2)
    {
      LOs.Add(QStringLiteral("cpu_percent"), Dbl(ANode.CpuPercent));
      LOs.Add(QStringLiteral("load_average"), Dbl(ANode.LoadAverage));
    }
    else
    {
      LOs.Add(QStringLiteral("cpu"), Obj({{"percent", Dbl(ANode.CpuPercent)},
                                          {"load_average", Obj({{"1m", Dbl(ANode.LoadAverage + 1)},
                                                                {"5m", Dbl(ANode.LoadAverage + 0.5)},
                                                                {"15m", Dbl(ANode.LoadAverage)}})}}));
    }
    TJsonValue LMem = Obj({{"total_in_bytes", Int(ANode.MemTotalBytes)}});
    // The adjusted total repeats the real one, as the state has no separate figure for it.
    if (LMajor >= 8)
      LMem.Add(QStringLiteral("adjusted_total_in_bytes"), Int(ANode.MemTotalBytes));
    LMem.Add(QStringLiteral("free_in_bytes"), Int(ANode.MemFreeBytes));
    LMem.Add(QStringLiteral("used_in_bytes"), Int(LMemUsed));
    LMem.Add(QStringLiteral("free_percent"), Int(LFreePercent));
    LMem.Add(QStringLiteral("used_percent"), Int(100 - LFreePercent));
    LOs.Add(QStringLiteral("mem"), std::move(LMem));
    LOs.Add(QStringLiteral("swap"), Obj({{"total_in_bytes", Int(ANode.SwapTotalBytes)},
                                         {"free_in_bytes", Int(ANode.SwapFreeBytes)},
                                         {"used_in_bytes", Int(ANode.SwapTotalBytes - ANode.SwapFreeBytes)}}));
  }
  LNode.Add(QStringLiteral("os"), std::move(LOs));

  // The uptime counts from the fixed LNow, so JvmStartTime has to lie before it for a positive
  // value. The committed heap is reported as the initial heap size.
  LNode.Add(QStringLiteral("jvm"),
            Obj({{"timestamp", Int(LNow + 1)},
                 {"uptime_in_millis", Int(LNow - ANode.JvmStartTime)},
                 {"mem", Obj({{"heap_used_in_bytes", Int(ANode.HeapUsedBytes)},
                              {"heap_used_percent", Int(Percent(ANode.HeapUsedBytes, ANode.HeapMaxBytes))},
                              {"heap_committed_in_bytes", Int(ANode.HeapInitBytes)},
                              {"heap_max_in_bytes", Int(ANode.HeapMaxBytes)}})}}));

  // A node has a single data path, so the total and the one entry in "data" carry the same
  // figures.
  TJsonValue LTotal = Obj({{"total_in_bytes", Int(ANode.FsTotalBytes)},
                           {"free_in_bytes", Int(ANode.FsFreeBytes)},
                           {"available_in_bytes", Int(ANode.FsAvailableBytes)}});
  TJsonValue LData = Obj({{"path", Str(ANode.DataPath)},
                          {"mount", Str(QStringLiteral("/ (/dev/sda1)"))},
                          {"type", Str(QStringLiteral("ext4"))},
                          {"total_in_bytes", Int(ANode.FsTotalBytes)},
                          {"free_in_bytes", Int(ANode.FsFreeBytes)},
                          {"available_in_bytes", Int(ANode.FsAvailableBytes)}});
  // Added after LData was built from its own members, so only the total has "spins".
  if (LMajor == 2)
    LTotal.Add(QStringLiteral("spins"), Str(QStringLiteral("true")));
  TJsonValue LDataList = TJsonValue::MakeArray();
  LDataList.Append(std::move(LData));
  LNode.Add(QStringLiteral("fs"), Obj({{"timestamp", Int(LNow + 2)}, {"total", LTotal}, {"data", LDataList}}));
  return LNode;
}

// ANodeDocument chooses the content, NodeInfo or NodeStats; the frame around it is the same.
// Entries are keyed by node id, so ids have to be unique within the state. An empty selection
// still gives a full document, with counts of 0 and an empty "nodes" object.
TJsonValue NodesDocument(const TTestClusterState& AState, const std::vector<const TTestNode*>& ANodes,
                         TJsonValue (*ANodeDocument)(const TTestClusterState&, const TTestNode&))
{
  TJsonValue LDoc = TJsonValue::MakeObject();
  if (AState.MajorVersion >= 5)
    LDoc.Add(QStringLiteral("_nodes"), Header(static_cast<qint64>(ANodes.size())));
  LDoc.Add(QStringLiteral("cluster_name"), Str(AState.ClusterName));
  TJsonValue LNodes = TJsonValue::MakeObject();
  for (const TTestNode* LNode : ANodes)
    LNodes.Add(LNode->Id, ANodeDocument(AState, *LNode));
  LDoc.Add(QStringLiteral("nodes"), std::move(LNodes));
  return LDoc;
}

void Stats(TTestCluster* ACluster, const httplib::Request& AReq, httplib::Response& ARes, const QString& AFilter)
{
  // Taken before the state is read and held to the end of the function, because ResolveNodes hands
  // out pointers into the node list.
  auto LGuard = ACluster->State().Lock();
  const TTestClusterState& LState = ACluster->State();
  // Before major 5 the parameter passes without any effect on the reply.
  if (LState.MajorVersion >= 5 && TestClusterHttp::HasQueryParam(AReq, "detail"))
  {
    SendError(*ACluster, ARes, 400, QStringLiteral("illegal_argument_exception"),
              QStringLiteral("request [%1] contains unrecognized parameter: [detail]")
                  .arg(QString::fromStdString(AReq.path)));
    return;
  }
  TestClusterHttp::SendJsonOrPretty(AReq, ARes, NodesDocument(LState, ResolveNodes(LState, AFilter), NodeStats));
}
} // namespace

void RegisterNodeRoutes(TTestCluster& ACluster, TTestRoutes& AServer)
{
  // The handlers copy this pointer and run later, on requests, so the cluster has to outlive the
  // routes registered here.
  TTestCluster* LCluster = &ACluster;
  AServer.Get("/_nodes",
              [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
              {
                // Covers both the choice of nodes and the building of the document, as in Stats.
                auto LGuard = LCluster->State().Lock();
                const TTestClusterState& LState = LCluster->State();
                TestClusterHttp::SendJsonOrPretty(
                    AReq, ARes, NodesDocument(LState, ResolveNodes(LState, QStringLiteral("_all")), NodeInfo));
              });
  AServer.Get("/_nodes/stats", [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
              { Stats(LCluster, AReq, ARes, QStringLiteral("_all")); });
  // "(.+)" also matches text with slashes, such as "a/b", so the pattern alone does not prove that
  // there is a single filter segment; SegmentsOrNoHandler checks the path. Plain "/_nodes/stats"
  // does not match here, as it has nothing between the two fixed parts.
  AServer.Get(
      "/_nodes/(.+)/stats",
      [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
      {
        // Without a value the handler does nothing more, and Stats is not called. Index 2 is the
        // filter segment, between "_nodes" and "stats".
        if (const std::optional<QStringList> LSegments = TestClusterHttp::SegmentsOrNoHandler(*LCluster, AReq, ARes, 4))
          Stats(LCluster, AReq, ARes, (*LSegments)[2]);
      });
}
