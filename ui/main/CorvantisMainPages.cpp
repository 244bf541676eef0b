// The main window's index pages: the detail grid of the selected index or
// alias, its mappings with the fields of the chosen mapping, and the shards
// of the selected cluster, grouped by a column with store sums.

#include "ui/main/CorvantisMain.h"

#include "Common/FileLogger.h"
#include "Common/Format.h"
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
#include <QVBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <vector>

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
  // A line above the pages for what a load could not show.
  {
    auto* Pane = new QWidget(FUi->splIndices);
    Pane->setObjectName(QStringLiteral("pnIndexPages"));
    auto* Layout = new QVBoxLayout(Pane);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(2);
    FPageNotice = new QLabel(Pane);
    FPageNotice->setObjectName(QStringLiteral("lbPageNotice"));
    FPageNotice->setWordWrap(true);
    FPageNotice->setTextFormat(Qt::PlainText);
    FPageNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FPageNotice->setMargin(4);
    FPageNotice->setStyleSheet(
        QStringLiteral("QLabel { background: #fdecea; color: #8a1c14; border: 1px solid #e6a29b; }"));
    FPageNotice->hide();
    const int At = FUi->splIndices->indexOf(FUi->pcIndex);
    Layout->addWidget(FPageNotice);
    Layout->addWidget(FUi->pcIndex, 1);
    FUi->splIndices->insertWidget(At, Pane);
  }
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

  // Shards: the flat table tvShards and, while the rows are grouped, the
  // tree of groups tvShardsGrouped, one of them shown at a time over the one
  // grouping model; the group-by chooser above and the store total below.
  FShardsModel = new TGroupingProxyModel(this);
  FShardsModel->SetSumColumn(TShardsGridDataSource::colShardsStore);
  QTableView* Flat = FUi->tvShards;
  Flat->setModel(FShardsModel);
  Flat->setWordWrap(false);
  Flat->verticalHeader()->hide();
  // Rows of one height: the view never measures 250,000 of them.
  Flat->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Flat->verticalHeader()->setDefaultSectionSize(Flat->fontMetrics().height() + 6);
  Flat->horizontalHeader()->setHighlightSections(false);
  Flat->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  Flat->setSortingEnabled(true);

  FShardsGrouped = new TGroupedTreeView(FUi->gShards);
  FShardsGrouped->setObjectName(QStringLiteral("tvShardsGrouped"));
  FShardsGrouped->setUniformRowHeights(true);
  FShardsGrouped->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FShardsGrouped->setSelectionBehavior(QAbstractItemView::SelectRows);
  FShardsGrouped->setSelectionMode(QAbstractItemView::SingleSelection);
  FShardsGrouped->setAlternatingRowColors(true);
  FShardsGrouped->header()->setSortIndicator(-1, Qt::AscendingOrder);
  FShardsGrouped->setSortingEnabled(true);
  FShardsGrouped->hide();
  FUi->lay_gShards->insertWidget(FUi->lay_gShards->indexOf(Flat) + 1, FShardsGrouped);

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

  // Each view's columns fit the rows of each new source, the view on the page
  // after each change of grouping.
  FitColumns(Flat, Flat->horizontalHeader(), -1, [this, Flat](int AColumn)
             { return ShardsColumnWidth(Flat, Flat->horizontalHeader(), AColumn); });
  FitColumns(FShardsGrouped, FShardsGrouped->header(), -1, [this](int AColumn)
             { return ShardsColumnWidth(FShardsGrouped, FShardsGrouped->header(), AColumn); });

  FShardsFooter = new TGridFooter(Flat, Flat->horizontalHeader(), FShardsModel, FUi->gShards);
  FShardsFooter->setObjectName(QStringLiteral("tvShardsFooter"));
  FUi->lay_gShards->addWidget(FShardsFooter);
}

QAbstractItemView* TfmMain::ShardsView() const
{
  return FShardsModel->GroupColumn() >= 0 ? static_cast<QAbstractItemView*>(FShardsGrouped) : FUi->tvShards;
}

void TfmMain::ShowShardsView()
{
  QAbstractItemView* Shown = ShardsView();
  QAbstractItemView* Other = Shown == FUi->tvShards ? static_cast<QAbstractItemView*>(FShardsGrouped) : FUi->tvShards;
  if (Shown->model() == FShardsModel)
    return;
  QHeaderView* const OtherHeader = Other == FUi->tvShards ? FUi->tvShards->horizontalHeader() : FShardsGrouped->header();
  QHeaderView* const ShownHeader = Shown == FUi->tvShards ? FUi->tvShards->horizontalHeader() : FShardsGrouped->header();
  // Only the view on the page is given the model: a hidden view would lay
  // out every row of each new source as well.
  std::vector<int> Widths;
  for (int Column = 0; Column < OtherHeader->count(); ++Column)
    Widths.push_back(OtherHeader->sectionSize(Column));
  for (QAbstractItemView* View : {Other, Shown})
  {
    QItemSelectionModel* OldSelection = View->selectionModel();
    View->setModel(View == Shown ? FShardsModel : nullptr);
    if (OldSelection && OldSelection != View->selectionModel())
      delete OldSelection;
  }
  {
    // The order the rows are sorted in stays; setting it sorts nothing again.
    const QSignalBlocker Block(ShownHeader);
    ShownHeader->setSortIndicator(FShardsModel->SortColumn(), FShardsModel->SortOrder());
  }
  for (int Column = 0; Column < static_cast<int>(Widths.size()) && Column < ShownHeader->count(); ++Column)
    ShownHeader->resizeSection(Column, Widths[static_cast<size_t>(Column)]);
  Other->hide();
  Shown->show();
  FShardsFooter->SetView(Shown, ShownHeader);
}

int TfmMain::ShardsColumnWidth(QAbstractItemView* AView, QHeaderView* AHeader, int AColumn) const
{
  const auto* Source = dynamic_cast<const TShardsGridDataSource*>(FShardsModel->sourceModel());
  if (!Source)
    return CaptionWidth(AHeader, AColumn);
  const TShardTable& Table = Source->Table();
  const QFontMetrics Metrics(AView->font());
  const int Margin = 2 * (AView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, AView) + 1) + 8;
  // The widest of a column's texts: every distinct text when there are not
  // too many, else the longest ones by their number of characters.
  auto WidestText = [&Metrics](const TTextColumn& AText)
  {
    constexpr int AllUpTo = 2000;
    constexpr int Longest = 200;
    std::vector<const QString*> Texts;
    Texts.reserve(static_cast<size_t>(AText.DistinctCount()));
    for (int Code = 0; Code < AText.DistinctCount(); ++Code)
      Texts.push_back(&AText.Distinct(static_cast<quint32>(Code)));
    if (Texts.size() > AllUpTo)
    {
      std::partial_sort(Texts.begin(), Texts.begin() + Longest, Texts.end(),
                        [](const QString* A, const QString* B) { return A->size() > B->size(); });
      Texts.resize(Longest);
    }
    int Widest = 0;
    for (const QString* Text : Texts)
      Widest = std::max(Widest, Metrics.horizontalAdvance(*Text));
    return Widest;
  };
  auto Widest = [&]() -> int
  {
    if (const TTextColumn* Text = Source->TextColumn(AColumn))
      return WidestText(*Text);
    switch (AColumn)
    {
    case TShardsGridDataSource::colShardsPrimary:
      return AView->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, AView);
    case TShardsGridDataSource::colShardsStore:
    {
      double Largest = 0;
      for (int Row = 0; Row < Table.Count(); ++Row)
        Largest = std::max(Largest, Table.Store(Row));
      // The total in the footer and the group sums (in bold) are the widest figures.
      QFont Bold = AView->font();
      Bold.setBold(true);
      return std::max(Metrics.horizontalAdvance(QLocale().toString(Largest, 'f', 0)),
                      QFontMetrics(Bold).horizontalAdvance(FShardsModel->WidestSumText()));
    }
    default:
    {
      qint64 Largest = 0;
      for (int Row = 0; Row < Table.Count(); ++Row)
        Largest = std::max<qint64>(Largest, AColumn == TShardsGridDataSource::colShardsShardNum
                                                ? Table.ShardNumber(Row)
                                                : Table.Documents(Row));
      return Metrics.horizontalAdvance(QString::number(Largest));
    }
    }
  };
  constexpr int MostWidth = 640;
  int Width = std::min(Widest() + Margin, MostWidth);
  // A record of a group stands one level in, behind the groups' arrows.
  if (AColumn == 0 && AView == FShardsGrouped)
    Width += 2 * FShardsGrouped->indentation();
  return std::max(Width, CaptionWidth(AHeader, AColumn));
}

void TfmMain::ClearPageNotices()
{
  FPageNotices.clear();
  FPageNotice->clear();
  FPageNotice->hide();
}

void TfmMain::ShowPageNotice(const QString& AText)
{
  FPageNotices.append(AText);
  FPageNotice->setText(FPageNotices.join(QLatin1Char('\n')));
  FPageNotice->show();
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

void TfmMain::ShowShards(TShardTable ATable, const QString& ABaseURL)
{
  ReplaceDataSource(FShardsModel, std::make_unique<TShardsGridDataSource>(std::move(ATable)), ShardsView());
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
    return TElasticMappingList::GetMappings(Request.Get(), ACluster.VersionInfo()->MajorVersion());
  }
  catch (const std::exception& E)
  {
    LogErrorFmt(QStringLiteral("Exception getting mappings for index %s: %s"), {AName, ExceptionMessage(E)});
    ShowPageNotice(TClusterRequest::FailureText(ACluster, Format(QStringLiteral("read the mappings of %s"), {AName}), E));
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
    ShowShards(TShardTable::Parse(Request.GetUtf8()), ACluster.BaseURL());
  }
  catch (const std::exception& E)
  {
    LogErrorFmt(QStringLiteral("Exception getting shards %s"), {ExceptionMessage(E)});
    ShowPageNotice(TClusterRequest::FailureText(ACluster, QStringLiteral("read the shards"), E));
    // The page may keep this cluster's last shards, but never another
    // cluster's: they would pass for the shards of the selected one.
    if (FShardsBaseURL != ACluster.BaseURL())
    {
      ReplaceDataSource(FShardsModel, nullptr, ShardsView());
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
               ShowShardsView();
               RefitColumns(ShardsView());
             });
}
