/*
 * Answers table views from records that each source holds itself, and attaches those sources to
 * views and frees them. A view's request reaches data(), which takes the column's kind from
 * Columns() and the cell's value from the virtual GetValue(), and turns the pair into text, a
 * check state or an alignment. SortKeys() maps the same values to unsigned integers for sorting.
 * ReplaceDataSource() works on the view's proxy if it has one, else on the view itself; in both
 * cases the new source is attached before the old one is deleted, so the view is not left pointing
 * at freed memory.
 */
#include "ui/models/GridDataSources.h"

#include "Common/Exceptions.h"
#include "Common/Forms/PaintLock.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <array>
#include <bit>
#include <optional>

namespace
{

using TColumn = TCustomGridDataSource::TColumn;
using TCellKind = TCustomGridDataSource::TCellKind;

// The order must match the enum in TMappingGridDataSource: data() uses one column number both to
// pick the kind here and to select the case in GetValue(). A new column needs an entry in both.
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

// Makes the variant's type LongLong, one of the types SortKeys() accepts as an integer.
QVariant Int(qint64 AValue)
{
  return QVariant(static_cast<qlonglong>(AValue));
}

// The model the view is given: the source itself, or the proxy in front of it.
QAbstractProxyModel* ProxyOf(const QAbstractItemView* AView)
{
  // Gives nullptr both for a view without a model and for one whose model is no proxy; callers
  // then deal with the view's model directly.
  return qobject_cast<QAbstractProxyModel*>(AView->model());
}

}  // namespace

TCustomGridDataSource::TCustomGridDataSource(QObject* AParent) : QAbstractTableModel(AParent) {}

int TCustomGridDataSource::rowCount(const QModelIndex& AParent) const
{
  // A valid parent is a cell, and cells of a table have no rows beneath them, so only the invalid
  // root index reports records.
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
  // Indexing Columns() relies on the column check above.
  const TCellKind LKind = Columns()[AIndex.column()].Kind;
  switch (ARole)
  {
  case ValueRole:
    return GetValue(AIndex.row(), AIndex.column());
  case Qt::DisplayRole:
  {
    const QVariant LValue = GetValue(AIndex.row(), AIndex.column());
    // Must come before the conversions: a null turned into a number would show as "0" instead of
    // an empty cell.
    if (LValue.isNull())
      return {};
    switch (LKind)
    {
    case TCellKind::Text:
      return LValue;
    // Without this the view would draw the word "true" or "false" beside the check box.
    case TCellKind::Check:
      return {};
    case TCellKind::Number:
      return QString::number(LValue.toLongLong());
    case TCellKind::Bytes:
      // Uses the default locale's group separators and no decimals: 1234567 shows as 1,234,567 in
      // a US English locale, where the Number case would give 1234567.
      return QLocale().toString(LValue.toDouble(), 'f', 0);
    case TCellKind::Score:
      return QLocale().toString(LValue.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    return {};
  }
  case Qt::CheckStateRole:
    if (LKind != TCellKind::Check)
      return {};
    // A null value converts to false, so it shows as an unchecked box.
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
  // Sections outside the column range go to the base class too, which keeps Columns() from being
  // indexed out of bounds.
  if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= columnCount())
    return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
  return Columns()[ASection].Caption;
}

const TTextColumn* TCustomGridDataSource::TextColumn(int) const
{
  return nullptr;
}

Qt::ItemFlags TCustomGridDataSource::flags(const QModelIndex& AIndex) const
{
  if (!AIndex.isValid())
    return Qt::NoItemFlags;
  // Neither user-checkable nor editable, so check box cells show their state but a click does not
  // change it.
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
  // A limit of 256 gives the integer 256; a limit of 0 gives a null, which SortKeys() flags as
  // null rather than ranking it as zero.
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

quint64 TCustomGridDataSource::DoubleKey(double AValue)
{
  // The bits of a double ordered as unsigned integers: negative values
  // turned around below the positive ones; -0 is 0.
  const auto LBits = std::bit_cast<quint64>(AValue == 0 ? 0.0 : AValue);
  // 1.0 (0x3FF0000000000000) gets its top bit set and becomes 0xBFF0000000000000. -1.0
  // (0xBFF0000000000000) is inverted to 0x400FFFFFFFFFFFFF, and -2.0 to 0x3FFFFFFFFFFFFFFF, so the
  // keys rise from -2 through -1 to 1.
  return LBits >> 63 ? ~LBits : LBits | (quint64(1) << 63);
}

// On false the two vectors may be partly filled and must not be used. A null row keeps key 0,
// which is also the key of false, so callers have to read ANull before the key.
bool TCustomGridDataSource::SortKeys(int AItemIndex, std::vector<quint64>& AKeys, std::vector<bool>& ANull) const
{
  enum class TKind
  {
    None,
    Integer,
    Double,
    Bool
  };
  const int LCount = GetRecordCount();
  AKeys.assign(static_cast<size_t>(LCount), 0);
  ANull.assign(static_cast<size_t>(LCount), false);
  TKind LKind = TKind::None;
  for (int LRow = 0; LRow < LCount; ++LRow)
  {
    const QVariant LValue = GetValue(LRow, AItemIndex);
    if (LValue.isNull())
    {
      // Nulls leave LKind alone, so they may stand among values of one kind without making the
      // column unsortable.
      ANull[static_cast<size_t>(LRow)] = true;
      continue;
    }
    TKind LValueKind;
    switch (LValue.typeId())
    {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      LValueKind = TKind::Integer;
      // IntegerKey() flips the sign bit: -1 becomes 0x7FFFFFFFFFFFFFFF and 0 becomes
      // 0x8000000000000000, so negatives come first.
      AKeys[static_cast<size_t>(LRow)] = IntegerKey(LValue.toLongLong());
      break;
    case QMetaType::Double:
      LValueKind = TKind::Double;
      AKeys[static_cast<size_t>(LRow)] = DoubleKey(LValue.toDouble());
      break;
    case QMetaType::Bool:
      LValueKind = TKind::Bool;
      AKeys[static_cast<size_t>(LRow)] = LValue.toBool() ? 1 : 0;
      break;
    default:
      return false;
    }
    // Keys of different kinds are not comparable: integer 2 gives 0x8000000000000002, below the
    // 0xBFF8000000000000 of the double 1.5.
    if (LKind != TKind::None && LKind != LValueKind)
      return false;
    LKind = LValueKind;
  }
  // Also reached by a column with no rows or with nulls only.
  return true;
}

TShardsGridDataSource::TShardsGridDataSource(TShardTable ATable, QObject* AParent)
    : TCustomGridDataSource(AParent), FTable(std::move(ATable))
{
}

TShardsGridDataSource::TShardsGridDataSource(const TShardList* AList, QObject* AParent)
    : TShardsGridDataSource(AList ? TShardTable::FromList(*AList) : TShardTable(), AParent)
{
}

QVariant TShardsGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  // A bad row raises an exception, while an unknown column gives null. data() filters out rows
  // past the end before it calls here.
  if (ARecordIndex < 0 || ARecordIndex >= FTable.Count())
    throw EArgumentOutOfRange::ForIndex(ARecordIndex, FTable.Count());
  switch (AItemIndex)
  {
  case colShardsIndexName:
    return FTable.IndexName(ARecordIndex);
  case colShardsShardNum:
    return Int(FTable.ShardNumber(ARecordIndex));
  case colShardsPrimary:
    return FTable.Primary(ARecordIndex);
  case colShardsState:
    return FTable.State(ARecordIndex);
  case colShardDocuments:
    return Int(FTable.Documents(ARecordIndex));
  case colShardsStore:
    return FTable.Store(ARecordIndex);
  case colShardsIP:
    return FTable.IP(ARecordIndex);
  case colShardsNode:
    return FTable.Node(ARecordIndex);
  default:
    return {};
  }
}

// The pointers lead into FTable, so they must not be used after this source is replaced or freed.
const TTextColumn* TShardsGridDataSource::TextColumn(int AItemIndex) const
{
  switch (AItemIndex)
  {
  case colShardsIndexName:
    return &FTable.IndexColumn();
  case colShardsState:
    return &FTable.StateColumn();
  case colShardsIP:
    return &FTable.IPColumn();
  case colShardsNode:
    return &FTable.NodeColumn();
  default:
    return nullptr;
  }
}

// Reads numbers and Booleans straight from the table, which spares a QVariant per cell; the keys
// are ordered as in the base method.
bool TShardsGridDataSource::SortKeys(int AItemIndex, std::vector<quint64>& AKeys, std::vector<bool>& ANull) const
{
  const int LCount = FTable.Count();
  auto LFill = [&](auto AKeyOf)
  {
    // Resizing is enough because the loop writes each key; the null flags are reset in full since
    // the caller's vector may hold those of another column.
    AKeys.resize(static_cast<size_t>(LCount));
    ANull.assign(static_cast<size_t>(LCount), false);
    for (int LRow = 0; LRow < LCount; ++LRow)
      AKeys[static_cast<size_t>(LRow)] = AKeyOf(LRow);
    return true;
  };
  switch (AItemIndex)
  {
  case colShardsShardNum:
    return LFill([this](int ARow) { return IntegerKey(FTable.ShardNumber(ARow)); });
  case colShardsPrimary:
    return LFill([this](int ARow) { return quint64(FTable.Primary(ARow)); });
  case colShardDocuments:
    return LFill([this](int ARow) { return IntegerKey(FTable.Documents(ARow)); });
  case colShardsStore:
    return LFill([this](int ARow) { return DoubleKey(FTable.Store(ARow)); });
  default:
    // For the text columns the base method returns false at the first string it meets.
    return TCustomGridDataSource::SortKeys(AItemIndex, AKeys, ANull);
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
  // Looks through one proxy only; if that proxy's source is itself a proxy, the result is nullptr.
  if (QAbstractProxyModel* LProxy = ProxyOf(AView))
    return qobject_cast<TCustomGridDataSource*>(LProxy->sourceModel());
  return qobject_cast<TCustomGridDataSource*>(AView->model());
}

void SetUpGridColumns(QTableView* AView, int AFillColumn, TColumnMeasure AMeasure)
{
  AView->verticalHeader()->hide();
  AView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed rows are not measured by content: a font height of 16 gives rows of 22 pixels.
  AView->verticalHeader()->setDefaultSectionSize(AView->fontMetrics().height() + 6);
  // Captions stay in the same weight whatever is selected, so that a
  // selection never makes a caption wider than the column fitted to it.
  AView->horizontalHeader()->setHighlightSections(false);
  FitColumns(AView, AView->horizontalHeader(), AFillColumn, std::move(AMeasure));
}

void SetUpSortedGrid(QTableView* AView, int AFillColumn)
{
  auto* LSorter = new QSortFilterProxyModel(AView);
  // Comparing values instead of displayed text puts 9 before 10; as text, "10" would come first.
  LSorter->setSortRole(TCustomGridDataSource::ValueRole);
  LSorter->setSortCaseSensitivity(Qt::CaseInsensitive);
  AView->setModel(LSorter);
  // Must precede setSortingEnabled(), which sorts at once by the indicator's column; -1 leaves the
  // rows in the source's order.
  AView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  AView->setSortingEnabled(true);
  SetUpGridColumns(AView, AFillColumn);
}

void ReplaceDataSource(QAbstractItemView* AView, std::unique_ptr<TCustomGridDataSource> ASource)
{
  if (QAbstractProxyModel* LProxy = ProxyOf(AView))
  {
    // The view keeps its model, the proxy, and so its selection model; only what lies behind the
    // proxy changes.
    ReplaceDataSource(LProxy, std::move(ASource), AView);
    return;
  }
  const TPaintLock LLock(AView);
  // Fetched before setModel(), after which the view would name the new source.
  TCustomGridDataSource* LOld = DataSource(AView);
  // The view makes a selection model for every model it is given and
  // keeps the old one; free it with its model.
  QItemSelectionModel* LOldSelection = AView->selectionModel();
  if (ASource)
    ASource->setParent(AView);
  // The parent set above now owns the source, so release() leaks nothing; a null source leaves the
  // view without a model.
  AView->setModel(ASource.release());
  // The comparison guards the case where the view still uses the same selection model, which must
  // not be deleted under it.
  if (LOldSelection && LOldSelection != AView->selectionModel())
    delete LOldSelection;
  delete LOld;
  // A grid whose columns fit their contents fits them to the new rows.
  RefitColumns(AView);
}

void ReplaceDataSource(QAbstractProxyModel* AProxy, std::unique_ptr<TCustomGridDataSource> ASource,
                       QAbstractItemView* AView)
{
  // Optional because there may be no view to lock; declared at function level so that the lock
  // lasts until the columns are refitted.
  std::optional<TPaintLock> LLock;
  if (AView)
    LLock.emplace(AView);
  TCustomGridDataSource* LOld = qobject_cast<TCustomGridDataSource*>(AProxy->sourceModel());
  // Owned by the proxy rather than the view, so the source is freed with the proxy if it is not
  // replaced first.
  if (ASource)
    ASource->setParent(AProxy);
  AProxy->setSourceModel(ASource.release());
  delete LOld;
  // A grid whose columns fit their contents fits them to the new rows.
  if (AView)
    RefitColumns(AView);
}

void ClearDataSource(QAbstractItemView* AView)
{
  ReplaceDataSource(AView, nullptr);
}

// If sorting puts record 7 in the top row, that row's index gives 7, not 0. AViewIndex must belong
// to the view's current model, since a proxy can map only its own indexes.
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
