// The main window's index pages: the detail grid of the selected index or
// alias, its mappings with the fields of the chosen mapping, and the shards
// of the selected cluster, grouped by a column with store sums.

#include "ui/main/CorvantisMain.h"

#include "Common/FileLogger.h"
#include "cluster/Alias.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticIndex.h"
#include "cluster/ElasticMapping.h"
#include "cluster/Shard.h"
#include "Common/Forms/BusyCursor.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/CurrentRow.h"
#include "ui/models/GridDataSources.h"
#include "ui/main/PropertyGrid.h"
#include "ui/models/ShardsGrouping.h"
#include "ui/seams/UiText.h"
#include "ui_CorvantisMain.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>

namespace
{
// A size in kilobytes with two decimals and the user's decimal separator
// (no thousands separators), as "12.50 kB".
QString KiloBytes(double AValue)
{
  QLocale Locale;
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return Locale.toString(AValue, 'f', 2) + QStringLiteral(" kB");
}
} // namespace

void TfmMain::SetUpIndexPages()
{
  PropertyGrid::SetUp(FUi->vgIndexDetail, 153);

  SetUpSortedGrid(FUi->tvMappings, TMappingGridDataSource::colMappingName);
  SetUpSortedGrid(FUi->tvFields, TFieldsGridDataSource::colFieldName);
  // Empty, the grids still show their columns.
  ClearIndexViews();
  // The fields grid shows its selection only while it has the focus.
  QPalette FieldsPalette = FUi->tvFields->palette();
  FieldsPalette.setColor(QPalette::Inactive, QPalette::Highlight, FieldsPalette.color(QPalette::Inactive, QPalette::Base));
  FieldsPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         FieldsPalette.color(QPalette::Inactive, QPalette::Text));
  FUi->tvFields->setPalette(FieldsPalette);

  // The mapping the user is on is the grid's current row: its fields are
  // shown, and "Add Property" adds to it.
  KeepSelectionOnCurrent(FUi->tvMappings);
  connect(FUi->tvMappings->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& ACurrent, const QModelIndex&) { tvMappingsFocusedRecordChanged(ACurrent); });

  // Shards: a tree over the grouping proxy (groups as parent rows), the
  // group-by chooser above it and the footer with the store total below.
  FShardsModel = new TGroupingProxyModel(FUi->tvShards);
  FShardsModel->SetSumColumn(TShardsGridDataSource::colShardsStore);
  FUi->tvShards->setModel(FShardsModel);
  FUi->tvShards->setRootIsDecorated(false);
  FUi->tvShards->header()->setSortIndicator(-1, Qt::AscendingOrder);
  FUi->tvShards->setSortingEnabled(true);

  auto* GroupBar = new QWidget(FUi->gShards);
  GroupBar->setObjectName(QStringLiteral("pnShardsGroupBy"));
  auto* GroupLayout = new QHBoxLayout(GroupBar);
  GroupLayout->setContentsMargins(2, 2, 2, 2);
  auto* GroupLabel = new QLabel(QStringLiteral("Group By:"), GroupBar);
  auto* GroupBy = new QComboBox(GroupBar);
  GroupBy->setObjectName(QStringLiteral("cbShardsGroupBy"));
  GroupLabel->setBuddy(GroupBy);
  GroupBy->addItem(QStringLiteral("(None)"), -1);
  const TShardsGridDataSource Columns(nullptr);
  for (int Column = 0; Column < Columns.columnCount(); ++Column)
    GroupBy->addItem(Columns.headerData(Column, Qt::Horizontal).toString(), Column);
  GroupLayout->addWidget(GroupLabel);
  GroupLayout->addWidget(GroupBy);
  GroupLayout->addStretch(1);
  FUi->lay_gShards->insertWidget(0, GroupBar);
  connect(GroupBy, &QComboBox::currentIndexChanged, this, &TfmMain::cbShardsGroupByChange);

  auto* Footer = new TGridFooter(FUi->tvShards, FShardsModel, FUi->gShards);
  Footer->setObjectName(QStringLiteral("tvShardsFooter"));
  FUi->lay_gShards->addWidget(Footer);
}

void TfmMain::ClearIndexViews()
{
  PropertyGrid::Clear(FUi->vgIndexDetail);
  // Empty sources in place of none: a grid without columns shows no
  // captions at all, so a new user would not know what goes there.
  ReplaceDataSource(FUi->tvMappings, std::make_unique<TMappingGridDataSource>(nullptr));
  ReplaceDataSource(FUi->tvFields, std::make_unique<TFieldsGridDataSource>(nullptr));
}

void TfmMain::ShowMappings(const TElasticMappingList& AList)
{
  ReplaceDataSource(FUi->tvMappings, std::make_unique<TMappingGridDataSource>(&AList));
}

void TfmMain::ShowFields(const TElasticMapping& AMapping)
{
  ReplaceDataSource(FUi->tvFields, std::make_unique<TFieldsGridDataSource>(AMapping.Fields()));
}

void TfmMain::ShowShards(const TShardList& AList, const QString& ABaseURL)
{
  ReplaceDataSource(FUi->tvShards, std::make_unique<TShardsGridDataSource>(&AList));
  FShardsBaseURL = ABaseURL;
}

void TfmMain::ShowIndexDetail(const TElasticIndex& AIndex)
{
  QTreeWidget* Grid = FUi->vgIndexDetail;
  const PropertyGrid::TRebuild Rebuild(Grid);
  PropertyGrid::AddCategory(Grid, AIndex.IndexName());
  PropertyGrid::AddRow(Grid, QStringLiteral("Status"), AIndex.Status());
  PropertyGrid::AddRow(Grid, QStringLiteral("UUID"), AIndex.UUID());
  PropertyGrid::AddRow(Grid, QStringLiteral("Primary"), qint64(AIndex.PRI()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Rep"), qint64(AIndex.Rep()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Document Count"), AIndex.DocCount());
  PropertyGrid::AddRow(Grid, QStringLiteral("Deleted Document Count"), AIndex.DeletedDocCount());
  PropertyGrid::AddRow(Grid, QStringLiteral("Store Size"), KiloBytes(AIndex.StoreSize()));
  PropertyGrid::AddRow(Grid, QStringLiteral("Primary Store Size"), KiloBytes(AIndex.PrimaryStoreSize()));
}

void TfmMain::ShowAliasDetail(const TAlias& AAlias)
{
  QTreeWidget* Grid = FUi->vgIndexDetail;
  const PropertyGrid::TRebuild Rebuild(Grid);
  PropertyGrid::AddCategory(Grid, AAlias.AliasName());
  PropertyGrid::AddRow(Grid, QStringLiteral("Indices"), AAlias.Indices().join(QLatin1Char(',')));
  PropertyGrid::AddRow(Grid, QStringLiteral("Filtered"),
                       IsBlank(AAlias.Filter()) ? QStringLiteral("False") : QStringLiteral("True"));
  PropertyGrid::AddRow(Grid, QStringLiteral("Routing.Index"), AAlias.RoutingIndex());
  PropertyGrid::AddRow(Grid, QStringLiteral("Routing.Search"), AAlias.RoutingSearch());
}

std::unique_ptr<TElasticMappingList> TfmMain::GetMappings(const TClusterInfo& ACluster, const QString& AName)
{
  // The name of an index or alias node comes from the cluster: it is sent as
  // one encoded path segment, so no character of it can change the request.
  try
  {
    TClusterRequest Request(ACluster, TClusterRequest::Segment(AName) + QStringLiteral("/_mapping"));
    return TElasticMappingList::GetMappings(Request.Get());
  }
  catch (const std::exception& E)
  {
    LogErrorFmt(QStringLiteral("Exception getting mappings for index %s: %s"), {AName, ExceptionMessage(E)});
  }
  return nullptr;
}

void TfmMain::LoadIndexMappings(const TClusterInfo& ACluster, const QString& AIndexName, const TElasticIndex& AIndex)
{
  TBusyCursor Busy;
  const std::unique_ptr<TElasticMappingList> Mappings = GetMappings(ACluster, AIndexName);
  ShowIndexDetail(AIndex);
  if (Mappings)
    ShowMappings(*Mappings);
}

void TfmMain::LoadAliasMappings(const TClusterInfo& ACluster, const QString& AAliasName, const TAlias& AAlias)
{
  TBusyCursor Busy;
  const std::unique_ptr<TElasticMappingList> Mappings = GetMappings(ACluster, AAliasName);
  ShowAliasDetail(AAlias);
  if (Mappings)
    ShowMappings(*Mappings);
}

void TfmMain::LoadShards(const TClusterInfo& ACluster)
{
  TBusyCursor Busy;
  try
  {
    TClusterRequest Request(ACluster, TShardList::CatResource());
    const std::unique_ptr<TShardList> Shards = TShardList::GetAll(Request.Get());
    ShowShards(*Shards, ACluster.BaseURL());
  }
  catch (const std::exception& E)
  {
    LogErrorFmt(QStringLiteral("Exception getting shards %s"), {ExceptionMessage(E)});
    // The page may keep this cluster's last shards, but never another
    // cluster's: they would pass for the shards of the selected one.
    if (FShardsBaseURL != ACluster.BaseURL())
    {
      ClearDataSource(FUi->tvShards);
      FShardsBaseURL.clear();
    }
  }
}

void TfmMain::ShowFieldsOfRecord(int ARecordIndex)
{
  const auto* Source = DataSource<TMappingGridDataSource>(FUi->tvMappings);
  if (!Source || ARecordIndex < 0 || ARecordIndex >= Source->GetRecordCount())
    return;
  ShowFields(*Source->List()->Mappings(ARecordIndex));
}

void TfmMain::tvMappingsFocusedRecordChanged(const QModelIndex& ACurrent)
{
  RunCommand(this,
             [this, ACurrent]()
             {
               if (!ACurrent.isValid())
                 return;
               ShowFieldsOfRecord(RecordIndex(FUi->tvMappings, ACurrent));
             });
}

void TfmMain::cbShardsGroupByChange(int AItem)
{
  RunCommand(this,
             [this, AItem]()
             {
               const auto* GroupBy = findChild<QComboBox*>(QStringLiteral("cbShardsGroupBy"));
               const int Column = GroupBy ? GroupBy->itemData(AItem).toInt() : -1;
               TBusyCursor Busy;
               FShardsModel->SetGroupColumn(Column);
               FUi->tvShards->setRootIsDecorated(Column >= 0);
             });
}
