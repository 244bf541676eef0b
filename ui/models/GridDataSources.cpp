#include "ui/models/GridDataSources.h"

#include "Common/Forms/PaintLock.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <array>

namespace
{

using TColumn = TCustomGridDataSource::TColumn;
using TCellKind = TCustomGridDataSource::TCellKind;

const std::array<TColumn, 3> MappingColumns{{
  {QStringLiteral("Name"), TCellKind::Text},
  {QStringLiteral("All"), TCellKind::Check},
  {QStringLiteral("Source"), TCellKind::Check},
}};

const std::array<TColumn, 6> FieldColumns{{
  {QStringLiteral("Name"), TCellKind::Text},
  {QStringLiteral("Type"), TCellKind::Text},
  {QStringLiteral("Stored"), TCellKind::Check},
  {QStringLiteral("Ignore Above"), TCellKind::Number},
  {QStringLiteral("Analyzer"), TCellKind::Text},
  {QStringLiteral("Format"), TCellKind::Text},
}};

const std::array<TColumn, 8> ShardColumns{{
  {QStringLiteral("Index Name"), TCellKind::Text},
  {QStringLiteral("Shard"), TCellKind::Number},
  {QStringLiteral("Primary"), TCellKind::Check},
  {QStringLiteral("State"), TCellKind::Text},
  {QStringLiteral("Documents"), TCellKind::Number},
  {QStringLiteral("Store (Bytes)"), TCellKind::Bytes},
  {QStringLiteral("IP"), TCellKind::Text},
  {QStringLiteral("Node"), TCellKind::Text},
}};

const std::array<TColumn, 3> ResultColumns{{
  {QStringLiteral("Type"), TCellKind::Text},
  {QStringLiteral("ID"), TCellKind::Text},
  {QStringLiteral("Score"), TCellKind::Score},
}};

const std::array<TColumn, 2> DocumentColumns{{
  {QStringLiteral("Field Name"), TCellKind::Text},
  {QStringLiteral("Field Value"), TCellKind::Text},
}};

QVariant Int(qint64 AValue)
{
  return QVariant(static_cast<qlonglong>(AValue));
}

// The model the view is given: the source itself, or the proxy in front of it.
QAbstractProxyModel* ProxyOf(const QAbstractItemView* AView)
{
  return qobject_cast<QAbstractProxyModel*>(AView->model());
}

}  // namespace

TCustomGridDataSource::TCustomGridDataSource(QObject* AParent) : QAbstractTableModel(AParent) {}

int TCustomGridDataSource::rowCount(const QModelIndex& AParent) const
{
  return AParent.isValid() ? 0 : GetRecordCount();
}

int TCustomGridDataSource::columnCount(const QModelIndex& AParent) const
{
  return AParent.isValid() ? 0 : static_cast<int>(Columns().size());
}

QVariant TCustomGridDataSource::data(const QModelIndex& AIndex, int ARole) const
{
  // The view may ask for any index it holds; answer only those of the copy.
  if (!AIndex.isValid() || AIndex.row() >= GetRecordCount() || AIndex.column() >= columnCount())
    return {};
  const TCellKind LKind = Columns()[AIndex.column()].Kind;
  switch (ARole)
  {
  case ValueRole:
    return GetValue(AIndex.row(), AIndex.column());
  case Qt::DisplayRole:
  {
    const QVariant LValue = GetValue(AIndex.row(), AIndex.column());
    if (LValue.isNull())
      return {};
    switch (LKind)
    {
    case TCellKind::Text:
      return LValue;
    case TCellKind::Check:
      return {};
    case TCellKind::Number:
      return QString::number(LValue.toLongLong());
    case TCellKind::Bytes:
      return QLocale().toString(LValue.toDouble(), 'f', 0);
    case TCellKind::Score:
      return QLocale().toString(LValue.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    return {};
  }
  case Qt::CheckStateRole:
    if (LKind != TCellKind::Check)
      return {};
    return GetValue(AIndex.row(), AIndex.column()).toBool() ? Qt::Checked : Qt::Unchecked;
  case Qt::TextAlignmentRole:
    if (LKind == TCellKind::Number || LKind == TCellKind::Bytes || LKind == TCellKind::Score)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
  default:
    return {};
  }
}

QVariant TCustomGridDataSource::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
  if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= columnCount())
    return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
  return Columns()[ASection].Caption;
}

Qt::ItemFlags TCustomGridDataSource::flags(const QModelIndex& AIndex) const
{
  if (!AIndex.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant TMappingGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  const TElasticMapping* LMapping = List()->Mappings(ARecordIndex);
  if (!LMapping)
    return {};
  switch (AItemIndex)
  {
  case colMappingName:
    return LMapping->MappingName();
  case collMappingAll:
    return LMapping->All();
  case colMappingSource:
    return LMapping->Source();
  default:
    return {};
  }
}

std::span<const TColumn> TMappingGridDataSource::Columns() const
{
  return MappingColumns;
}

QVariant TFieldsGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  const TElasticField* LField = List()->Fields(ARecordIndex);
  if (!LField)
    return {};
  switch (AItemIndex)
  {
  case colFieldName:
    return LField->FieldName();
  case colFieldType:
    return LField->FieldType();
  case colFieldStored:
    return LField->FieldStored();
  case colFieldIgnoreAbove:
    // A limit of 0 or less is no limit: an empty cell, not "0".
    return LField->IgnoreAbove() > 0 ? Int(LField->IgnoreAbove()) : QVariant();
  case colFieldAnalyzer:
    return LField->Analyser();
  case colFieldFormat:
    return LField->Format();
  default:
    return {};
  }
}

std::span<const TColumn> TFieldsGridDataSource::Columns() const
{
  return FieldColumns;
}

QVariant TShardsGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  const TShard* LShard = List()->Shards(ARecordIndex);
  if (!LShard)
    return {};
  switch (AItemIndex)
  {
  case colShardsIndexName:
    return LShard->IndexName();
  case colShardsShardNum:
    return Int(LShard->ShardNumber());
  case colShardsPrimary:
    return LShard->Primary();
  case colShardsState:
    return LShard->State();
  case colShardDocuments:
    return Int(LShard->Documents());
  case colShardsStore:
    return LShard->Store();
  case colShardsIP:
    return LShard->IP();
  case colShardsNode:
    return LShard->Node();
  default:
    return {};
  }
}

std::span<const TColumn> TShardsGridDataSource::Columns() const
{
  return ShardColumns;
}

QVariant TResultGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  const TElasticSearchResult* LHit = List()->SearchResults(ARecordIndex);
  if (!LHit)
    return {};
  switch (AItemIndex)
  {
  case colResultsType:
    return LHit->TypeName();
  case colResultsID:
    return LHit->ID();
  case colResultsScore:
    return LHit->Score();
  default:
    return {};
  }
}

std::span<const TColumn> TResultGridDataSource::Columns() const
{
  return ResultColumns;
}

QVariant TDocumentGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  const TDocumentProperty* LProperty = Document()->Properties(ARecordIndex);
  if (!LProperty)
    return {};
  switch (AItemIndex)
  {
  case colDocumentFieldName:
    return LProperty->PropertyName();
  case colDocumentFieldValue:
    return LProperty->PropertyValue();
  default:
    return {};
  }
}

std::span<const TColumn> TDocumentGridDataSource::Columns() const
{
  return DocumentColumns;
}

TCustomGridDataSource* DataSource(const QAbstractItemView* AView)
{
  if (QAbstractProxyModel* LProxy = ProxyOf(AView))
    return qobject_cast<TCustomGridDataSource*>(LProxy->sourceModel());
  return qobject_cast<TCustomGridDataSource*>(AView->model());
}

void SetUpGridColumns(QTableView* AView, int AFillColumn, TColumnMeasure AMeasure)
{
  AView->verticalHeader()->hide();
  AView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  AView->verticalHeader()->setDefaultSectionSize(AView->fontMetrics().height() + 6);
  // Captions stay in the same weight whatever is selected, so that a
  // selection never makes a caption wider than the column fitted to it.
  AView->horizontalHeader()->setHighlightSections(false);
  FitColumns(AView, AView->horizontalHeader(), AFillColumn, std::move(AMeasure));
}

void SetUpSortedGrid(QTableView* AView, int AFillColumn)
{
  auto* LSorter = new QSortFilterProxyModel(AView);
  LSorter->setSortRole(TCustomGridDataSource::ValueRole);
  LSorter->setSortCaseSensitivity(Qt::CaseInsensitive);
  AView->setModel(LSorter);
  AView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  AView->setSortingEnabled(true);
  SetUpGridColumns(AView, AFillColumn);
}

void ReplaceDataSource(QAbstractItemView* AView, std::unique_ptr<TCustomGridDataSource> ASource)
{
  const TPaintLock LLock(AView);
  TCustomGridDataSource* LOld = DataSource(AView);
  if (QAbstractProxyModel* LProxy = ProxyOf(AView))
  {
    if (ASource)
      ASource->setParent(LProxy);
    LProxy->setSourceModel(ASource.release());
  }
  else
  {
    // The view makes a selection model for every model it is given and
    // keeps the old one; free it with its model.
    QItemSelectionModel* LOldSelection = AView->selectionModel();
    if (ASource)
      ASource->setParent(AView);
    AView->setModel(ASource.release());
    if (LOldSelection && LOldSelection != AView->selectionModel())
      delete LOldSelection;
  }
  delete LOld;
  // A grid whose columns fit their contents fits them to the new rows.
  RefitColumns(AView);
}

void ClearDataSource(QAbstractItemView* AView)
{
  ReplaceDataSource(AView, nullptr);
}

int RecordIndex(const QAbstractItemView* AView, const QModelIndex& AViewIndex)
{
  if (!AViewIndex.isValid())
    return -1;
  if (QAbstractProxyModel* LProxy = ProxyOf(AView))
  {
    const QModelIndex LSource = LProxy->mapToSource(AViewIndex);
    return LSource.isValid() ? LSource.row() : -1;
  }
  return AViewIndex.row();
}
