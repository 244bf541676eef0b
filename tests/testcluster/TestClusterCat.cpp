#include "TestClusterRoutes.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The _cat text tables: indices, aliases and shards, rendered from the state
// in each major version's fixed-width layout.
//
// The layout is the server's: every column is as wide as its widest cell
// (and, with "?v", its title), counted in UTF-16 code units as Java's
// String.length() counts them; cells are joined by one blank; numeric
// columns are right-aligned; a left-aligned last cell is not padded on
// servers from version 5 on, while 1.x and 2.x pad every cell and end every
// line with a blank. Empty cells (a closed index's figures, an unassigned
// shard's node) are blanks of the column's width.

namespace
{
struct TColumn
{
  QString Title;
  bool RightAligned = false;
};

QString RenderTable(const std::vector<TColumn>& AColumns, const std::vector<QStringList>& ARows, bool AVerbose, int AMajorVersion)
{
  std::vector<qsizetype> LWidths(AColumns.size(), 0);
  if (AVerbose)
  {
    for (std::size_t LCol = 0; LCol < AColumns.size(); ++LCol)
      LWidths[LCol] = AColumns[LCol].Title.size();
  }
  for (const QStringList& LRow : ARows)
  {
    for (std::size_t LCol = 0; LCol < AColumns.size() && LCol < std::size_t(LRow.size()); ++LCol)
      LWidths[LCol] = std::max(LWidths[LCol], LRow[qsizetype(LCol)].size());
  }
  const bool LLegacy = AMajorVersion <= 2;
  QString LText;
  auto LAppendLine = [&](const QStringList& ACells, bool AHeader) {
    for (std::size_t LCol = 0; LCol < AColumns.size(); ++LCol)
    {
      const QString LCell = LCol < std::size_t(ACells.size()) ? ACells[qsizetype(LCol)] : QString();
      const bool LLast = LCol + 1 == AColumns.size();
      const qsizetype LPad = LWidths[LCol] - LCell.size();
      if (AColumns[LCol].RightAligned && !AHeader)
        LText += QString(LPad, u' ') + LCell;
      else
      {
        LText += LCell;
        if (!LLast || LLegacy)
          LText += QString(LPad, u' ');
      }
      if (!LLast || LLegacy)
        LText += u' ';
    }
    LText += u'\n';
  };
  if (AVerbose)
  {
    QStringList LTitles;
    for (const TColumn& LColumn : AColumns)
      LTitles << LColumn.Title;
    LAppendLine(LTitles, true);
  }
  for (const QStringList& LRow : ARows)
    LAppendLine(LRow, false);
  return LText;
}

// A byte count as the server writes it: the largest binary unit the value
// reaches, the fraction cut (not rounded) to one decimal, ".0" dropped.
QString FormatBytes(qint64 ABytes)
{
  static const char* const CUnits[] = {"b", "kb", "mb", "gb", "tb", "pb"};
  int LUnit = 0;
  double LValue = double(ABytes);
  while (LUnit < 5 && std::fabs(LValue) >= 1024.0)
  {
    LValue /= 1024.0;
    ++LUnit;
  }
  if (LUnit == 0)
    return QString::number(ABytes) + QLatin1String("b");
  const double LTenths = std::trunc(LValue * 10.0);
  const qint64 LWhole = qint64(LTenths) / 10;
  const qint64 LFraction = qint64(LTenths) % 10;
  QString LText = QString::number(LWhole);
  if (LFraction != 0)
    LText += u'.' + QString::number(LFraction);
  return LText + QLatin1String(CUnits[LUnit]);
}

// Whether a shard copy holds statistics: placed and started (or moving).
bool HasStatistics(const TTestShard& AShard)
{
  return AShard.State == u"STARTED" || AShard.State == u"RELOCATING";
}

QString CatIndices(const TTestClusterState& AState, bool AVerbose)
{
  const int LMajor = AState.MajorVersion;
  std::vector<TColumn> LColumns = {{QStringLiteral("health")}, {QStringLiteral("status")}, {QStringLiteral("index")}};
  if (LMajor >= 5)
    LColumns.push_back({QStringLiteral("uuid")});
  for (const char* LTitle : {"pri", "rep", "docs.count", "docs.deleted", "store.size", "pri.store.size"})
    LColumns.push_back({QString::fromLatin1(LTitle), true});
  if (LMajor >= 8)
    LColumns.push_back({QStringLiteral("dataset.size"), true});

  std::vector<QStringList> LRows;
  for (const TTestIndex& LIndex : AState.Indices)
  {
    QStringList LRow;
    // A closed index has no health before 7 (from 7 on closed indices are
    // replicated and report it) and never any statistics; an open index
    // whose primaries are all unassigned ("red") has no statistics either.
    const bool LHealth = LIndex.Open || LMajor >= 7;
    const bool LShards = LIndex.Open || LMajor >= 7;
    const bool LStatistics = LIndex.Open && LIndex.Health != u"red";
    LRow << (LHealth ? LIndex.Health : QString()) << (LIndex.Open ? QStringLiteral("open") : QStringLiteral("close")) << LIndex.Name;
    if (LMajor >= 5)
      LRow << LIndex.UUID;
    LRow << (LShards ? QString::number(LIndex.NumberOfShards) : QString()) << (LShards ? QString::number(LIndex.NumberOfReplicas) : QString());
    if (LStatistics)
    {
      const qint64 LPrimaryBytes = LIndex.StoreBytes();
      const qint64 LTotalBytes = LPrimaryBytes * (1 + std::max(LIndex.NumberOfReplicas, 0));
      LRow << QString::number(qint64(LIndex.Documents.size())) << QString::number(LIndex.DeletedDocuments) << FormatBytes(LTotalBytes)
           << FormatBytes(LPrimaryBytes);
      if (LMajor >= 8)
        LRow << FormatBytes(LTotalBytes);
    }
    LRows.push_back(LRow);
  }
  return RenderTable(LColumns, LRows, AVerbose, LMajor);
}

QString CatAliases(const TTestClusterState& AState, bool AVerbose)
{
  const int LMajor = AState.MajorVersion;
  std::vector<TColumn> LColumns = {{QStringLiteral("alias")},         {QStringLiteral("index")},
                                   {QStringLiteral("filter")},        {QStringLiteral("routing.index")},
                                   {QStringLiteral("routing.search")}};
  const bool LWriteIndex = LMajor >= 6;  // printed from 6.4 on; the cluster reports 6.8
  if (LWriteIndex)
    LColumns.push_back({QStringLiteral("is_write_index")});
  auto LOrDash = [](const QString& AText) { return AText.isEmpty() ? QStringLiteral("-") : AText; };
  std::vector<QStringList> LRows;
  for (const TTestAlias& LAlias : AState.Aliases)
  {
    QStringList LRow;
    LRow << LAlias.Alias << LAlias.Index << (LAlias.Filter.IsNull() ? QStringLiteral("-") : QStringLiteral("*")) << LOrDash(LAlias.IndexRouting)
         << LOrDash(LAlias.SearchRouting);
    if (LWriteIndex)
      LRow << (LAlias.IsWriteIndex ? (*LAlias.IsWriteIndex ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-"));
    LRows.push_back(LRow);
  }
  return RenderTable(LColumns, LRows, AVerbose, LMajor);
}

QString CatShards(const TTestClusterState& AState, bool AVerbose)
{
  const std::vector<TColumn> LColumns = {{QStringLiteral("index")}, {QStringLiteral("shard"), true}, {QStringLiteral("prirep")},
                                         {QStringLiteral("state")}, {QStringLiteral("docs"), true},  {QStringLiteral("store"), true},
                                         {QStringLiteral("ip")},    {QStringLiteral("node")}};
  std::vector<QStringList> LRows;
  const std::vector<TTestShard> LShards = AState.Shards();
  for (const TTestShard& LShard : LShards)
  {
    const TTestIndex* LIndex = AState.FindIndex(LShard.Index);
    if (LIndex && !LIndex->Open && AState.MajorVersion < 7)
      continue;  // closed indices have no shard copies before 7
    QStringList LRow;
    LRow << LShard.Index << QString::number(LShard.Shard) << (LShard.Primary ? QStringLiteral("p") : QStringLiteral("r")) << LShard.State;
    const bool LPlaced = LShard.State != u"UNASSIGNED" && !LShard.NodeName.isEmpty();
    // The copies of a closed index (listed from 7 on) have no statistics.
    if (HasStatistics(LShard) && LPlaced && (!LIndex || LIndex->Open))
      LRow << QString::number(LShard.Documents) << FormatBytes(LShard.StoreBytes);
    else
      LRow << QString() << QString();
    if (LPlaced)
    {
      QString LNode = LShard.NodeName;
      if (LShard.State == u"RELOCATING")
      {
        // "source -> target address, target id, target name", the target
        // being the test's choice or the next node.
        QString LTargetId = LShard.RelocatingNodeId;
        QString LTargetName = LShard.RelocatingNodeName;
        QString LTargetIp = LShard.RelocatingIp;
        if (LTargetId.isEmpty() && !AState.Nodes.empty())
        {
          std::size_t LPos = 0;
          while (LPos < AState.Nodes.size() && AState.Nodes[LPos].Id != LShard.NodeId)
            ++LPos;
          const TTestNode& LTarget = AState.Nodes[(LPos + 1) % AState.Nodes.size()];
          LTargetId = LTarget.Id;
          LTargetName = LTarget.Name;
          LTargetIp = LTarget.Ip;
        }
        LNode += QStringLiteral(" -> %1 %2 %3").arg(LTargetIp, LTargetId, LTargetName);
      }
      LRow << LShard.Ip << LNode;
    }
    LRows.push_back(LRow);
  }
  return RenderTable(LColumns, LRows, AVerbose, AState.MajorVersion);
}

bool Verbose(const httplib::Request& AReq)
{
  if (!TestClusterHttp::HasQueryParam(AReq, "v"))
    return false;
  const QString LValue = TestClusterHttp::QueryParam(AReq, "v");
  return LValue.isEmpty() || LValue.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}
}  // namespace

void RegisterCatRoutes(TTestCluster& ACluster, httplib::Server& AServer)
{
  TTestCluster* LCluster = &ACluster;
  AServer.Get("/_cat/indices", [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    const TTestClusterState& LState = LCluster->State();
    auto LGuard = LState.Lock();
    TestClusterHttp::SendText(ARes, CatIndices(LState, Verbose(AReq)));
  });
  AServer.Get("/_cat/aliases", [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    const TTestClusterState& LState = LCluster->State();
    auto LGuard = LState.Lock();
    TestClusterHttp::SendText(ARes, CatAliases(LState, Verbose(AReq)));
  });
  AServer.Get("/_cat/shards", [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    const TTestClusterState& LState = LCluster->State();
    auto LGuard = LState.Lock();
    TestClusterHttp::SendText(ARes, CatShards(LState, Verbose(AReq)));
  });
}
