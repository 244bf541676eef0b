#include "ui/tools/ClusterHealthDetail.h"

#include "Common/Exceptions.h"
#include "Common/Format.h"
#include "cluster/ClusterInfo.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/BusyCursor.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/CurrentRow.h"
#include "ui/main/PropertyGrid.h"
#include "ui_ClusterHealthDetail.h"

#include <QAbstractProxyModel>
#include <QCloseEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTreeWidget>

namespace
{
using TColumn = TCustomGridDataSource::TColumn;
using TCellKind = TCustomGridDataSource::TCellKind;

const std::array<TColumn, 9> IndexHealthColumns{{
    {QStringLiteral("Status"), TCellKind::Text},
    {QStringLiteral("Index Name"), TCellKind::Text},
    {QStringLiteral("Shards"), TCellKind::Number},
    {QStringLiteral("Replicas"), TCellKind::Number},
    {QStringLiteral("Active Shards"), TCellKind::Number},
    {QStringLiteral("Primary Active Shards"), TCellKind::Number},
    {QStringLiteral("Relocating Shards"), TCellKind::Number},
    {QStringLiteral("Initializing Shards"), TCellKind::Number},
    {QStringLiteral("Unassigned Shards"), TCellKind::Number},
}};

const std::array<TColumn, 7> ShardHealthColumns{{
    {QStringLiteral("Status"), TCellKind::Text},
    {QStringLiteral("Number"), TCellKind::Number},
    {QStringLiteral("Primary Active"), TCellKind::Check},
    {QStringLiteral("Active Shards"), TCellKind::Number},
    {QStringLiteral("Relocating Shards"), TCellKind::Number},
    {QStringLiteral("Initializing Shards"), TCellKind::Number},
    {QStringLiteral("Unassigned Shards"), TCellKind::Number},
}};

QVariant Int(qint64 AValue)
{
  return QVariant(static_cast<qlonglong>(AValue));
}

// The colours of the status styles: styleGreen, styleYellow, styleRed.
const QColor StyleGreen(0x32, 0xcd, 0x32); // lime green
const QColor StyleYellow(Qt::yellow);
const QColor StyleRed(Qt::red);

QIcon StatusPicture(const QColor& AColor)
{
  QPixmap Pixmap(16, 16);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(AColor.darker(160));
  Painter.setBrush(AColor);
  Painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  return QIcon(Pixmap);
}

// A grid of the window: read-only, whole rows, one at a time, the focused
// row still highlighted when the grid loses the focus, sortable by a click
// on a column header (through a proxy that stays while sources are replaced).
void SetUpGrid(QTableView* AView, int AFillColumn)
{
  SetUpSortedGrid(AView, AFillColumn);
  // Short figures under long captions: the captions take two lines.
  WrapCaptions(AView->horizontalHeader());
  AView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AView->setSelectionBehavior(QAbstractItemView::SelectRows);
  AView->setSelectionMode(QAbstractItemView::SingleSelection);
  AView->setContextMenuPolicy(Qt::CustomContextMenu);
  QPalette Palette = AView->palette();
  Palette.setColor(QPalette::Inactive, QPalette::Highlight, Palette.color(QPalette::Active, QPalette::Highlight));
  Palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   Palette.color(QPalette::Active, QPalette::HighlightedText));
  AView->setPalette(Palette);
}

QAbstractProxyModel* ProxyOf(const QTableView* AView)
{
  return qobject_cast<QAbstractProxyModel*>(AView->model());
}

// Makes the row of record ARecordIndex of AView's source the current row
// (the first row when the record is not there); nothing without rows.
void FocusRecord(QTableView* AView, int ARecordIndex)
{
  TCustomGridDataSource* Source = DataSource(AView);
  QAbstractProxyModel* Proxy = ProxyOf(AView);
  if (!Source || !Proxy || Source->rowCount() == 0)
    return;
  if (ARecordIndex < 0 || ARecordIndex >= Source->rowCount())
    ARecordIndex = 0;
  const QModelIndex Row = Proxy->mapFromSource(Source->index(ARecordIndex, 0));
  MakeRowCurrent(AView, Row.isValid() ? Row.row() : 0);
}

// The record of the index named AName in the source's list; -1 when none.
int RecordOfIndex(const TIndexHealthGridDataSource* ASource, const QString& AName)
{
  if (!ASource || AName.isEmpty())
    return -1;
  for (int I = 0; I < ASource->GetRecordCount(); ++I)
    if (ASource->List()->Indices(I)->IndexName() == AName)
      return I;
  return -1;
}
} // namespace

// ---- status pictures ------------------------------------------------------

int THealthStatusImages::ImageIndex(const QString& AStatus)
{
  if (AStatus == u"green")
    return 0;
  if (AStatus == u"yellow")
    return 1;
  if (AStatus == u"red")
    return 2;
  return -1;
}

QIcon THealthStatusImages::Image(const QString& AStatus) const
{
  const int Index = ImageIndex(AStatus);
  if (Index < 0)
    return {};
  QIcon& Image = FImages[static_cast<std::size_t>(Index)];
  if (Image.isNull())
  {
    static const QColor Colours[] = {StyleGreen, StyleYellow, StyleRed};
    Image = StatusPicture(Colours[Index]);
  }
  return Image;
}

// ---- index source -----------------------------------------------------------

QVariant TIndexHealthGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  const TElasticIndexHealth* Index = List()->Indices(ARecordIndex);
  if (!Index)
    return {};
  switch (AItemIndex)
  {
  case colIndexStatus:
    return Index->Status();
  case colIndexIndexName:
    return Index->IndexName();
  case colIndexShards:
    return Int(Index->NumberOfShards());
  case colIndexReplicas:
    return Int(Index->NumberOfReplicas());
  case colIndexActiveShards:
    return Int(Index->ActiveShards());
  case colIndexPrimaryActiveShards:
    return Int(Index->ActivePrimaryShards());
  case colIndexRelocatingShards:
    return Int(Index->RelocatingShards());
  case coIndexInitializingShards:
    return Int(Index->InitializingShards());
  case colUnassignedShards:
    return Int(Index->UnassignedShards());
  default:
    return {};
  }
}

std::span<const TColumn> TIndexHealthGridDataSource::Columns() const
{
  return IndexHealthColumns;
}

QVariant TIndexHealthGridDataSource::data(const QModelIndex& AIndex, int ARole) const
{
  if (ARole == Qt::DecorationRole && AIndex.isValid() && AIndex.column() == colIndexStatus &&
      AIndex.row() < GetRecordCount())
  {
    const QIcon Image = FImages.Image(GetValue(AIndex.row(), colIndexStatus).toString());
    return Image.isNull() ? QVariant() : QVariant(Image);
  }
  return TListGridDataSource::data(AIndex, ARole);
}

// ---- shard source -----------------------------------------------------------

TShardHealthGridDataSource::TShardHealthGridDataSource(TIndexHealthGridDataSource* ADataSource, QObject* AParent)
    : TCustomGridDataSource(AParent), FDataSource(ADataSource)
{
  // Without its master the source has no records: tell the view.
  if (ADataSource)
    connect(ADataSource, &QObject::destroyed, this,
            [this]
            {
              beginResetModel();
              endResetModel();
            });
}

void TShardHealthGridDataSource::SetMasterRecordIndex(int ARecordIndex)
{
  if (ARecordIndex < 0)
    ARecordIndex = -1;
  if (ARecordIndex == FMasterRecordIndex)
    return;
  beginResetModel();
  FMasterRecordIndex = ARecordIndex;
  endResetModel();
}

const TElasticShardHealthList* TShardHealthGridDataSource::MasterShards() const
{
  // The master's list may have fewer records than the index last shown.
  const TIndexHealthGridDataSource* Master = FDataSource.data();
  if (!Master || FMasterRecordIndex < 0 || FMasterRecordIndex >= Master->GetRecordCount())
    return nullptr;
  const TElasticIndexHealth* Index = Master->List()->Indices(FMasterRecordIndex);
  return Index ? Index->Shards() : nullptr;
}

int TShardHealthGridDataSource::GetRecordCount() const
{
  const TElasticShardHealthList* Shards = MasterShards();
  return Shards ? static_cast<int>(Shards->Count()) : 0;
}

QVariant TShardHealthGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  const TElasticShardHealthList* Shards = MasterShards();
  if (!Shards)
    return {};
  const TElasticShardHealth* Shard = Shards->Indices(ARecordIndex);
  if (!Shard)
    return {};
  switch (AItemIndex)
  {
  case colShardStatus:
    return Shard->Status();
  case colShardsShardNum:
    return Int(Shard->ShardNumber());
  case colShardsPrimaryActive:
    return Shard->PrimaryActive();
  case colShardsActiveShards:
    return Int(Shard->ActiveShards());
  case colShardsRelocatingShards:
    return Int(Shard->RelocatingShards());
  case colShardsInitializingShards:
    return Int(Shard->InitializingShards());
  case colShardsUnassignedShards:
    return Int(Shard->UnassignedShards());
  default:
    return {};
  }
}

std::span<const TColumn> TShardHealthGridDataSource::Columns() const
{
  return ShardHealthColumns;
}

QVariant TShardHealthGridDataSource::data(const QModelIndex& AIndex, int ARole) const
{
  if (ARole == Qt::DecorationRole && AIndex.isValid() && AIndex.column() == colShardStatus &&
      AIndex.row() < GetRecordCount())
  {
    const QIcon Image = FImages.Image(GetValue(AIndex.row(), colShardStatus).toString());
    return Image.isNull() ? QVariant() : QVariant(Image);
  }
  return TCustomGridDataSource::data(AIndex, ARole);
}

// ---- the window -------------------------------------------------------------

TfmClusterHealthDetail::TfmClusterHealthDetail(QWidget* AOwner, const TClusterInfo& AClusterInfo)
    : QWidget(AOwner, Qt::Window), FUi(std::make_unique<Ui::TfmClusterHealthDetail>()),
      FClusterInfo(std::make_unique<TClusterInfo>(&AClusterInfo))
{
  FUi->setupUi(this);
  SetUpGrids();

  connect(FUi->btnClose, &QPushButton::clicked, this, &TfmClusterHealthDetail::btnCloseClick);
  connect(FUi->ppmiRefresh, &QAction::triggered, this, &TfmClusterHealthDetail::ppmiRefreshClick);

  try
  {
    LoadClusterHealth();
    std::unique_ptr<TElasticIndexHealthList> List = LoadIndexHealth();
    if (List)
      ShowIndexHealth(List.get());
  }
  catch (...)
  {
    // No destructor runs for a constructor that fails.
    ReleaseGrids();
    throw;
  }
}

TfmClusterHealthDetail::~TfmClusterHealthDetail()
{
  ReleaseGrids();
}

void TfmClusterHealthDetail::ReleaseGrids() noexcept
{
  // Before the views go: nothing may reach this window while they are
  // destroyed, and the shard source (which reads the index source's list)
  // goes first.
  QObject::disconnect(FMasterLink);
  ClearDataSource(FUi->tvShards);
  ClearDataSource(FUi->tvIndexHealth);
}

void TfmClusterHealthDetail::SetUpGrids()
{
  PropertyGrid::SetUp(FUi->vgCluster, 147);

  SetUpGrid(FUi->tvIndexHealth, TIndexHealthGridDataSource::colIndexIndexName);
  SetUpGrid(FUi->tvShards, -1);
  FUi->gClusterhealth->setStretchFactor(0, 3);
  FUi->gClusterhealth->setStretchFactor(1, 2);

  // Empty sources give the views their columns before the first load.
  ReplaceDataSource(FUi->tvIndexHealth, std::make_unique<TIndexHealthGridDataSource>(nullptr));
  ReplaceDataSource(FUi->tvShards, std::make_unique<TShardHealthGridDataSource>(
                                       DataSource<TIndexHealthGridDataSource>(FUi->tvIndexHealth)));

  // The index the user is on is the index table's current row; the shard
  // table shows its shards.
  KeepSelectionOnCurrent(FUi->tvIndexHealth);
  FMasterLink =
      connect(FUi->tvIndexHealth->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
              [this](const QModelIndex& ACurrent, const QModelIndex&) { tvIndexHealthFocusedRecordChanged(ACurrent); });

  FGridMenu = new QMenu(this);
  FGridMenu->setObjectName(QStringLiteral("oomGrid"));
  FGridMenu->addAction(FUi->ppmiRefresh);
  for (QTableView* View : {FUi->tvIndexHealth, FUi->tvShards})
    connect(View, &QWidget::customContextMenuRequested, this,
            [this, View](const QPoint& APosition) { ShowPopup(View, APosition); });
}

void TfmClusterHealthDetail::ShowPopup(QTableView* AView, const QPoint& APosition)
{
  FGridMenu->popup(AView->viewport()->mapToGlobal(APosition));
}

void TfmClusterHealthDetail::closeEvent(QCloseEvent* AEvent)
{
  FormClose();
  QWidget::closeEvent(AEvent);
}

void TfmClusterHealthDetail::FormClose()
{
  // Once closed the window frees itself (after the close has finished).
  setAttribute(Qt::WA_DeleteOnClose, true);
}

void TfmClusterHealthDetail::btnCloseClick()
{
  close();
}

void TfmClusterHealthDetail::ppmiRefreshClick()
{
  // A failure is reported and leaves the tables as they were.
  RunCommand(this,
             [this]
             {
               std::unique_ptr<TElasticIndexHealthList> List = LoadIndexHealth();
               if (List)
                 ShowIndexHealth(List.get());
             });
}

void TfmClusterHealthDetail::tvIndexHealthFocusedRecordChanged(const QModelIndex& ACurrent)
{
  if (auto* Shards = DataSource<TShardHealthGridDataSource>(FUi->tvShards))
    Shards->SetMasterRecordIndex(RecordIndex(FUi->tvIndexHealth, ACurrent));
}

void TfmClusterHealthDetail::LoadClusterHealth()
{
  std::unique_ptr<TElasticHealthList> List;
  try
  {
    TClusterRequest Request(*FClusterInfo, QStringLiteral("_cluster/health"));
    List = TElasticHealthList::GetAll(Request.Get(), FClusterInfo->VersionInfo()->MajorVersion());
  }
  catch (const std::exception& E)
  {
    throw EError(TClusterRequest::FailureText(*FClusterInfo, QStringLiteral("read the health"), E));
  }
  if (List)
    ShowClusterHealth(*List);
  // The pane shows every caption and value of the cluster's figures.
  FitPaneWidth(FUi->gbCluster, {FUi->vgCluster}, 240);
}

void TfmClusterHealthDetail::ShowClusterHealth(const TElasticHealthList& AList)
{
  QTreeWidget* Grid = FUi->vgCluster;
  const PropertyGrid::TRebuild Rebuild(Grid);
  if (AList.Count() == 1)
  {
    const TElasticHealth& Health = *AList.Indices(0);
    QTreeWidgetItem* Category = PropertyGrid::AddCategory(Grid, Health.Cluster());
    PropertyGrid::AddRow(Grid, QStringLiteral("Timed Out"),
                         Health.TimedOut() ? QStringLiteral("True") : QStringLiteral("False"));
    PropertyGrid::AddRow(Grid, QStringLiteral("Data Nodes"), Health.DataNodes());
    PropertyGrid::AddRow(Grid, QStringLiteral("Total Nodes"), Health.TotalNodes());
    PropertyGrid::AddRow(Grid, QStringLiteral("Active Primary Shards"), Health.ActivePrimaryShards());
    PropertyGrid::AddRow(Grid, QStringLiteral("Relocating Shards"), Health.RelocatingShards());
    PropertyGrid::AddRow(Grid, QStringLiteral("Initializing Shards"), Health.InitializingShards());
    PropertyGrid::AddRow(Grid, QStringLiteral("Unassigned Shards"), Health.UnassignedShards());
    PropertyGrid::AddRow(Grid, QStringLiteral("Delayed Unassigned Shards"), Health.DelayedUnassignedShards());
    PropertyGrid::AddRow(Grid, QStringLiteral("Total Active Shards"), Health.ActiveShards());
    PropertyGrid::AddRow(Grid, QStringLiteral("Pending Tasks"), Health.PendingTasks());
    PropertyGrid::AddRow(Grid, QStringLiteral("Max Task Wait Time"),
                         QString::number(Health.MaxTaskWaitTime()) + QStringLiteral("ms"));
    PropertyGrid::AddRow(Grid, QStringLiteral("In Flight Fetch"), Health.InFlightFetch());
    QLocale Locale;
    Locale.setNumberOptions(QLocale::OmitGroupSeparator);
    PropertyGrid::AddRow(Grid, QStringLiteral("Active Shards Pct"),
                         Locale.toString(Health.ActiveShardsPercent(), 'f', 2));

    // The title row in the colour of the status; another status keeps the plain style.
    const QString& Status = Health.Status();
    if (Status == u"red")
    {
      Category->setBackground(0, StyleRed);
      Category->setBackground(1, StyleRed);
      Category->setForeground(0, QColor(Qt::white));
      Category->setForeground(1, QColor(Qt::white));
    }
    else if (Status == u"yellow")
    {
      Category->setBackground(0, StyleYellow);
      Category->setBackground(1, StyleYellow);
    }
    else if (Status == u"green")
    {
      Category->setBackground(0, StyleGreen);
      Category->setBackground(1, StyleGreen);
    }
  }
}

std::unique_ptr<TElasticIndexHealthList> TfmClusterHealthDetail::LoadIndexHealth()
{
  try
  {
    TClusterRequest Request(*FClusterInfo, QStringLiteral("_cluster/health?level=shards"));
    return TElasticIndexHealthList::GetAll(Request.Get());
  }
  catch (const std::exception& E)
  {
    throw EError(TClusterRequest::FailureText(*FClusterInfo, QStringLiteral("read the health"), E));
  }
}

void TfmClusterHealthDetail::ShowIndexHealth(const TElasticIndexHealthList* AList)
{
  if (!AList)
    return;
  TBusyCursor Busy;
  // The index the user is on, by name: a refresh may bring indices that were
  // created or deleted meanwhile, and the row at the same place would then be
  // another index.
  QString FocusedName;
  if (const auto* Old = DataSource<TIndexHealthGridDataSource>(FUi->tvIndexHealth))
  {
    const int Focused = RecordIndex(FUi->tvIndexHealth, FUi->tvIndexHealth->currentIndex());
    if (Focused >= 0 && Focused < Old->GetRecordCount())
      FocusedName = Old->List()->Indices(Focused)->IndexName();
  }
  // The shard source reads the index source's list, so it never outlives it:
  // detach and free it first, then give the index view its new source.
  ClearDataSource(FUi->tvShards);
  ReplaceDataSource(FUi->tvIndexHealth, std::make_unique<TIndexHealthGridDataSource>(AList));
  ReplaceDataSource(FUi->tvShards, std::make_unique<TShardHealthGridDataSource>(
                                       DataSource<TIndexHealthGridDataSource>(FUi->tvIndexHealth)));
  // The same index stays the current one (the first one after the first
  // load, or when that index is gone); the shard view follows it.
  FocusRecord(FUi->tvIndexHealth,
              RecordOfIndex(DataSource<TIndexHealthGridDataSource>(FUi->tvIndexHealth), FocusedName));
  tvIndexHealthFocusedRecordChanged(FUi->tvIndexHealth->currentIndex());
}
