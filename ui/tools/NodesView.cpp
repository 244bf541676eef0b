#include "ui/tools/NodesView.h"

#include "Common/Exceptions.h"
#include "Common/Format.h"
#include "Common/Utilities.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticNode.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/CurrentRow.h"
#include "Common/Forms/GridColumns.h"
#include "ui/main/PropertyGrid.h"
#include "ui_NodesView.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace
{
// An item of the node list: it owns a copy of its node, freed with the item
// (when the list is rebuilt and when the window is destroyed).
class TNodeItem : public QTreeWidgetItem
{
public:
  explicit TNodeItem(std::unique_ptr<TElasticNode> ANode) : FNode(std::move(ANode))
  {
    setText(0, FNode->Host());
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
  }
  const TElasticNode* Node() const { return FNode.get(); }

private:
  std::unique_ptr<TElasticNode> FNode;
};

// A byte count as "1,073,741,824 Bytes".
QString BytesText(qint64 AValue)
{
  return Format(QStringLiteral("%s Bytes"), {TUtilities::IntToStrWithSeperators(AValue)});
}

// A decimal with two places in the user's notation.
QString DecimalText(double AValue)
{
  return QLocale().toString(AValue, 'f', 2);
}

// The same, followed by "%".
QString PercentText(double AValue)
{
  return DecimalText(AValue) + QLatin1Char('%');
}

// A date-time row: the value is kept as it came (UTC) and shown in the
// user's short format without conversion to local time; no value when the
// document gave none.
void AddDateTimeRow(QTreeWidget* AGrid, const QString& ACaption, const QDateTime& AValue)
{
  const QString Text = AValue.isValid() ? QLocale().toString(AValue, QLocale::ShortFormat) : QString();
  QTreeWidgetItem* Row = PropertyGrid::AddRow(AGrid, ACaption, Text);
  Row->setData(1, PropertyGrid::ValueRole, AValue);
}

} // namespace

TfmNodesView::TfmNodesView(QWidget* AOwner, const TClusterInfo& AClusterInfo, int AMajorVersion)
    : QWidget(AOwner, Qt::Window), FUi(std::make_unique<Ui::TfmNodesView>())
{
  FUi->setupUi(this);
  // A tool window: it never keeps the program running once the main window is closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  FUi->pcNodeDetail->setCurrentWidget(FUi->tsNodeDetail);
  PropertyGrid::SetUp(FUi->vgNodeDetial, 186);
  PropertyGrid::SetUp(FUi->vgFileSystem, 129);
  PropertyGrid::SetUp(FUi->vgOS, 131);
  PropertyGrid::SetUp(FUi->vgJVM, 158);

  auto* ppmNodes = new QMenu(this);
  ppmNodes->setObjectName(QStringLiteral("ppmNodes"));
  ppmNodes->addAction(FUi->ppmiRefresh);
  connect(FUi->tvNodes, &QWidget::customContextMenuRequested, this,
          [this, ppmNodes](const QPoint& APosition)
          { ppmNodes->popup(FUi->tvNodes->viewport()->mapToGlobal(APosition)); });

  // The node the user is on is the list's current node, by mouse or by key;
  // both pages follow it.
  KeepSelectionOnCurrent(FUi->tvNodes);
  connect(FUi->tvNodes, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* ACurrent, QTreeWidgetItem*) { tvNodesClick(ACurrent); });
  connect(FUi->btnClose, &QPushButton::clicked, this, &TfmNodesView::btnCloseClick);
  connect(FUi->ppmiRefresh, &QAction::triggered, this, &TfmNodesView::ppmiRefreshClick);

  FClusterInfo = std::make_unique<TClusterInfo>(&AClusterInfo);
  FMajorVersion = AMajorVersion;
  LoadNodes();
}

TfmNodesView::~TfmNodesView() = default;

const TElasticNode* TfmNodesView::NodeOf(const QTreeWidgetItem* AItem)
{
  const auto* Item = dynamic_cast<const TNodeItem*>(AItem);
  return Item ? Item->Node() : nullptr;
}

void TfmNodesView::closeEvent(QCloseEvent* AEvent)
{
  FormClose();
  QWidget::closeEvent(AEvent);
}

void TfmNodesView::FormClose()
{
  // Every way of closing the window (the button, the title bar) frees it.
  setAttribute(Qt::WA_DeleteOnClose, true);
}

void TfmNodesView::btnCloseClick()
{
  close();
}

void TfmNodesView::ppmiRefreshClick()
{
  RunCommand(this, [this] { LoadNodes(); });
}

void TfmNodesView::tvNodesClick(QTreeWidgetItem* AItem)
{
  const TElasticNode* Node = NodeOf(AItem);
  if (!Node)
    return;
  RunCommand(this,
             [this, Node]
             {
               ShowNodeDetail(*Node);
               LoadNodeStats(*Node);
             });
}

void TfmNodesView::LoadNodes()
{
  std::unique_ptr<TElasticNodeList> List;
  try
  {
    TClusterRequest Request(*FClusterInfo, QStringLiteral("_nodes"));
    List = TElasticNodeList::GetAll(Request.Get(), FMajorVersion);
  }
  catch (const std::exception& E)
  {
    throw EError(TClusterRequest::FailureText(*FClusterInfo, QStringLiteral("read the nodes"), E));
  }
  ShowNodes(*List);
}

void TfmNodesView::ShowNodes(const TElasticNodeList& AList)
{
  QTreeWidget* Tree = FUi->tvNodes;
  {
    // The first node is loaded below, so that a failure leaves this
    // operation rather than being reported as the user's choice.
    const QSignalBlocker Block(Tree);
    Tree->clear();
    for (qsizetype I = 0; I < AList.Count(); ++I)
      Tree->addTopLevelItem(new TNodeItem(std::make_unique<TElasticNode>(AList.Nodes(I))));
    if (Tree->topLevelItemCount() == 0)
      return;
    Tree->setCurrentItem(Tree->topLevelItem(0));
  }
  const TElasticNode* Node = NodeOf(Tree->topLevelItem(0));
  ShowNodeDetail(*Node);
  LoadNodeStats(*Node);
}

void TfmNodesView::LoadNodeStats(const TElasticNode& ANode)
{
  // By the node's id: its name need not be unique, and the server reads that
  // path segment as a node filter, so a name could select other nodes too.
  // The page shows this node's figures or none: never those of the node
  // shown before, also when its statistics cannot be read.
  for (QTreeWidget* Grid : {FUi->vgFileSystem, FUi->vgOS, FUi->vgJVM})
    PropertyGrid::Clear(Grid);
  std::unique_ptr<TNodeStatsList> List;
  try
  {
    TClusterRequest Request(*FClusterInfo, TNodeStatsList::StatsResource(ANode.NodeID(), FMajorVersion));
    List = TNodeStatsList::GetAll(Request.Get(), ANode.MajorVersion());
  }
  catch (const std::exception& E)
  {
    throw EError(TClusterRequest::FailureText(
        *FClusterInfo, Format(QStringLiteral("read the statistics of node %s"), {ANode.NodeName()}), E));
  }
  const TNodeStats* Stats = List->FindNodeID(ANode.NodeID());
  if (!Stats)
    return;
  ShowFileSystemInfo(*Stats);
  ShowOSInfo(ANode, *Stats);
  ShowJVMInfo(ANode);
  // The left column of the page shows every caption and value of both grids.
  FitPaneWidth(FUi->RzPanel4, {FUi->vgFileSystem, FUi->vgOS}, 329);
}

void TfmNodesView::ShowNodeDetail(const TElasticNode& ANode)
{
  QTreeWidget* Grid = FUi->vgNodeDetial;
  const PropertyGrid::TRebuild Rebuild(Grid);
  PropertyGrid::AddCategory(Grid, ANode.Host());
  PropertyGrid::AddRow(Grid, QStringLiteral("Node ID"), ANode.NodeID());
  PropertyGrid::AddRow(Grid, QStringLiteral("Name"), ANode.NodeName());
  PropertyGrid::AddRow(Grid, QStringLiteral("Transport Address"), ANode.TransportAddress());
  PropertyGrid::AddRow(Grid, QStringLiteral("IP Address"), ANode.IPAddress());
  PropertyGrid::AddRow(Grid, QStringLiteral("HTTP Address"), ANode.HttpAddress());
  PropertyGrid::AddRow(Grid, QStringLiteral("Version"), ANode.Version());
  PropertyGrid::AddRow(Grid, QStringLiteral("Build"), ANode.Build());
  PropertyGrid::AddRow(Grid, QStringLiteral("Total Indexing Buffer"), static_cast<qint64>(ANode.TotalIndexingBuffer()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Roles"), ANode.Attributes());
  PropertyGrid::AddRow(Grid, QStringLiteral("Home Path"), ANode.HomePath());
  PropertyGrid::AddRow(Grid, QStringLiteral("Config Path"), ANode.ConfigPath());
  PropertyGrid::AddRow(Grid, QStringLiteral("Data Path"), ANode.DataPath());
  PropertyGrid::AddRow(Grid, QStringLiteral("Log Path"), ANode.LogPath());
}

void TfmNodesView::ShowFileSystemInfo(const TNodeStats& AStats)
{
  const TNodeFSInfo& FS = *AStats.FileStystem();
  QTreeWidget* Grid = FUi->vgFileSystem;
  const PropertyGrid::TRebuild Rebuild(Grid);
  PropertyGrid::AddCategory(Grid, QStringLiteral("File System"));
  AddDateTimeRow(Grid, QStringLiteral("Timestamp"), FS.TimeStamp());
  PropertyGrid::AddRow(Grid, QStringLiteral("Total Bytes"), BytesText(FS.TotalInBytes()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Available Bytes"), BytesText(FS.AvailableInBytes()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Free Bytes"), BytesText(FS.FreeInBytes()));
}

void TfmNodesView::ShowOSInfo(const TElasticNode& ANode, const TNodeStats& AStats)
{
  const TNodeOSInfo& OS = *ANode.OS();
  const TNodeOSInfoDetail& Figures = *AStats.NodeOSInfo();
  QTreeWidget* Grid = FUi->vgOS;
  const PropertyGrid::TRebuild Rebuild(Grid);
  PropertyGrid::AddCategory(Grid, QStringLiteral("Operating System"));
  PropertyGrid::AddRow(Grid, QStringLiteral("Name"), OS.Name());
  PropertyGrid::AddRow(Grid, QStringLiteral("Architecture"), OS.Architecture());
  PropertyGrid::AddRow(Grid, QStringLiteral("Version"), OS.Version());
  PropertyGrid::AddRow(Grid, QStringLiteral("Available Processors"), static_cast<qint64>(OS.AvailableProcessors()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Allocated Processors"), static_cast<qint64>(OS.AllocatedProcessors()));
  PropertyGrid::AddRow(Grid, QStringLiteral("CPU %"), PercentText(Figures.CPUPercent()));
  // A load (the number of processes waiting to run), not a share.
  PropertyGrid::AddRow(Grid, QStringLiteral("Load Average"), DecimalText(Figures.LoadAverage()));
}

void TfmNodesView::ShowJVMInfo(const TElasticNode& ANode)
{
  const TJVMInfo& JVM = *ANode.JVM();
  QTreeWidget* Grid = FUi->vgJVM;
  const PropertyGrid::TRebuild Rebuild(Grid);
  PropertyGrid::AddCategory(Grid, QStringLiteral("JVM Info"));
  PropertyGrid::AddRow(Grid, QStringLiteral("Process ID"), static_cast<qint64>(JVM.PID()));
  AddDateTimeRow(Grid, QStringLiteral("Start Time"), JVM.StartTime());
  PropertyGrid::AddRow(Grid, QStringLiteral("Version"), JVM.Version());
  PropertyGrid::AddRow(Grid, QStringLiteral("VM Name"), JVM.VMName());
  PropertyGrid::AddRow(Grid, QStringLiteral("VM Version"), JVM.VMVersion());
  PropertyGrid::AddRow(Grid, QStringLiteral("Vendor"), JVM.VMVendor());
  PropertyGrid::AddRow(Grid, QStringLiteral("Initial Heap Mem"), BytesText(JVM.MemHeapInitBytes()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Max Heap Mem"), BytesText(JVM.MemHeapMaxBytes()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Initial Non Heap Mem"), BytesText(JVM.MemNonHeapInitBytes()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Max Non Heap Mem"), BytesText(JVM.MemNonHeapMaxBytes()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Max Direct Mem"), BytesText(JVM.MemDirectMaxBytes()));
}
