#include "ui/models/ShardsGrouping.h"

#include "ui/models/GridDataSources.h"

#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace
{
bool IsNumber(const QVariant& AValue)
{
  switch (AValue.typeId())
  {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
    return true;
  default:
    return false;
  }
}

bool IsInteger(const QVariant& AValue)
{
  return IsNumber(AValue) && AValue.typeId() != QMetaType::Double;
}

// A text that tells values of different kinds apart, for finding a row's group.
QString GroupHashKey(const QVariant& AValue)
{
  if (AValue.isNull())
    return QString();
  if (AValue.typeId() == QMetaType::Bool)
    return AValue.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
  if (IsInteger(AValue))
    return QLatin1Char('i') + QString::number(AValue.toLongLong());
  if (IsNumber(AValue))
    return QLatin1Char('d') + QString::number(AValue.toDouble(), 'g', 17);
  return QLatin1Char('s') + AValue.toString();
}
} // namespace

// ---- TGroupingProxyModel ----------------------------------------------------

TGroupingProxyModel::TGroupingProxyModel(QObject* AParent) : QAbstractProxyModel(AParent) {}

TCustomGridDataSource* TGroupingProxyModel::Source() const
{
  return qobject_cast<TCustomGridDataSource*>(sourceModel());
}

void TGroupingProxyModel::setSourceModel(QAbstractItemModel* ASourceModel)
{
  beginResetModel();
  for (const QMetaObject::Connection& Connection : FSourceConnections)
    disconnect(Connection);
  FSourceConnections.clear();
  QAbstractProxyModel::setSourceModel(ASourceModel);
  if (ASourceModel)
  {
    // The grouping is rebuilt as a whole on any change; the sources change
    // only by being replaced, so finer updates would buy nothing.
    auto Begin = [this]() { beginResetModel(); };
    auto End = [this]()
    {
      Build();
      endResetModel();
    };
    auto Whole = [this]() { Rebuild(); };
    FSourceConnections = {
        connect(ASourceModel, &QAbstractItemModel::modelAboutToBeReset, this, Begin),
        connect(ASourceModel, &QAbstractItemModel::modelReset, this, End),
        connect(ASourceModel, &QAbstractItemModel::layoutAboutToBeChanged, this, Begin),
        connect(ASourceModel, &QAbstractItemModel::layoutChanged, this, End),
        connect(ASourceModel, &QAbstractItemModel::rowsAboutToBeInserted, this, Begin),
        connect(ASourceModel, &QAbstractItemModel::rowsInserted, this, End),
        connect(ASourceModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, Begin),
        connect(ASourceModel, &QAbstractItemModel::rowsRemoved, this, End),
        connect(ASourceModel, &QAbstractItemModel::columnsAboutToBeInserted, this, Begin),
        connect(ASourceModel, &QAbstractItemModel::columnsInserted, this, End),
        connect(ASourceModel, &QAbstractItemModel::columnsAboutToBeRemoved, this, Begin),
        connect(ASourceModel, &QAbstractItemModel::columnsRemoved, this, End),
        connect(ASourceModel, &QAbstractItemModel::dataChanged, this, Whole),
        connect(ASourceModel, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged),
    };
  }
  Build();
  endResetModel();
}

void TGroupingProxyModel::SetGroupColumn(int AColumn)
{
  if (AColumn < 0)
    AColumn = -1;
  if (AColumn == FGroupColumn)
    return;
  FGroupColumn = AColumn;
  Rebuild();
}

void TGroupingProxyModel::SetSumColumn(int AColumn)
{
  FSumColumn = AColumn < 0 ? -1 : AColumn;
  Rebuild();
}

void TGroupingProxyModel::sort(int AColumn, Qt::SortOrder AOrder)
{
  FSortColumn = AColumn < 0 ? -1 : AColumn;
  FSortOrder = AOrder;
  Rebuild();
}

void TGroupingProxyModel::Rebuild()
{
  beginResetModel();
  Build();
  endResetModel();
}

bool TGroupingProxyModel::LessThan(const QVariant& ALeft, const QVariant& ARight)
{
  if (ALeft.isNull() || ARight.isNull())
    return ALeft.isNull() && !ARight.isNull();
  if (IsInteger(ALeft) && IsInteger(ARight))
    return ALeft.toLongLong() < ARight.toLongLong();
  if (IsNumber(ALeft) && IsNumber(ARight))
    return ALeft.toDouble() < ARight.toDouble();
  if (ALeft.typeId() == QMetaType::Bool && ARight.typeId() == QMetaType::Bool)
    return !ALeft.toBool() && ARight.toBool();
  const QString Left = ALeft.toString();
  const QString Right = ARight.toString();
  const int Compared = QString::compare(Left, Right, Qt::CaseInsensitive);
  return Compared != 0 ? Compared < 0 : Left < Right;
}

void TGroupingProxyModel::Build()
{
  FOrder.clear();
  FRowPos.clear();
  FRowGroup.clear();
  FGroups.clear();
  FTotalSum = 0;
  const TCustomGridDataSource* Src = Source();
  if (!Src)
    return;
  const int Count = Src->GetRecordCount();
  const int Columns = Src->columnCount();
  FOrder.resize(static_cast<size_t>(Count));
  std::iota(FOrder.begin(), FOrder.end(), 0);

  // Values are read once per row and column used, never per comparison.
  auto ColumnValues = [Src, Count](int AColumn)
  {
    std::vector<QVariant> Values(static_cast<size_t>(Count));
    for (int Row = 0; Row < Count; ++Row)
      Values[static_cast<size_t>(Row)] = Src->GetValue(Row, AColumn);
    return Values;
  };

  if (FSortColumn >= 0 && FSortColumn < Columns)
  {
    const std::vector<QVariant> Keys = ColumnValues(FSortColumn);
    const bool Descending = FSortOrder == Qt::DescendingOrder;
    std::stable_sort(FOrder.begin(), FOrder.end(),
                     [&Keys, Descending](int A, int B)
                     {
                       const QVariant& Left = Keys[static_cast<size_t>(A)];
                       const QVariant& Right = Keys[static_cast<size_t>(B)];
                       return Descending ? LessThan(Right, Left) : LessThan(Left, Right);
                     });
  }

  std::vector<double> Sums;
  if (FSumColumn >= 0 && FSumColumn < Columns)
  {
    Sums.resize(static_cast<size_t>(Count));
    for (int Row = 0; Row < Count; ++Row)
    {
      Sums[static_cast<size_t>(Row)] = Src->GetValue(Row, FSumColumn).toDouble();
      FTotalSum += Sums[static_cast<size_t>(Row)];
    }
  }

  FRowPos.resize(static_cast<size_t>(Count));
  if (FGroupColumn < 0 || FGroupColumn >= Columns)
  {
    for (size_t I = 0; I < FOrder.size(); ++I)
      FRowPos[static_cast<size_t>(FOrder[I])] = static_cast<int>(I);
    return;
  }

  // Groups in order of first appearance, then ordered by their value.
  const std::vector<QVariant> Keys = ColumnValues(FGroupColumn);
  std::vector<TGroup> Found;
  QHash<QString, int> ByKey;
  std::vector<int> RowGroup(static_cast<size_t>(Count), 0);
  for (const int Row : FOrder)
  {
    const QVariant& Key = Keys[static_cast<size_t>(Row)];
    const QString Hash = GroupHashKey(Key);
    auto It = ByKey.find(Hash);
    if (It == ByKey.end())
    {
      It = ByKey.insert(Hash, static_cast<int>(Found.size()));
      Found.push_back(TGroup{Key, {}, 0});
    }
    TGroup& Group = Found[static_cast<size_t>(*It)];
    Group.Rows.push_back(Row);
    if (!Sums.empty())
      Group.Sum += Sums[static_cast<size_t>(Row)];
  }
  std::vector<int> GroupOrder(Found.size());
  std::iota(GroupOrder.begin(), GroupOrder.end(), 0);
  const bool Descending = FSortColumn == FGroupColumn && FSortOrder == Qt::DescendingOrder;
  std::stable_sort(GroupOrder.begin(), GroupOrder.end(),
                   [&Found, Descending](int A, int B)
                   {
                     const QVariant& Left = Found[static_cast<size_t>(A)].Key;
                     const QVariant& Right = Found[static_cast<size_t>(B)].Key;
                     return Descending ? LessThan(Right, Left) : LessThan(Left, Right);
                   });
  FGroups.reserve(Found.size());
  for (const int G : GroupOrder)
    FGroups.push_back(std::move(Found[static_cast<size_t>(G)]));
  FRowGroup.resize(static_cast<size_t>(Count));
  for (size_t G = 0; G < FGroups.size(); ++G)
  {
    const std::vector<int>& Rows = FGroups[G].Rows;
    for (size_t I = 0; I < Rows.size(); ++I)
    {
      FRowGroup[static_cast<size_t>(Rows[I])] = static_cast<int>(G);
      FRowPos[static_cast<size_t>(Rows[I])] = static_cast<int>(I);
    }
  }
}

QString TGroupingProxyModel::SumText(double AValue) const
{
  return QLocale().toString(AValue, 'f', 0);
}

QString TGroupingProxyModel::FooterText(int AColumn) const
{
  if (AColumn < 0 || AColumn != FSumColumn || !Source())
    return QString();
  return SumText(FTotalSum);
}

QString TGroupingProxyModel::GroupText(const TGroup& AGroup) const
{
  const TCustomGridDataSource* Src = Source();
  const QString Caption = Src->headerData(FGroupColumn, Qt::Horizontal, Qt::DisplayRole).toString();
  QString Value;
  if (AGroup.Key.typeId() == QMetaType::Bool)
    Value = AGroup.Key.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  else if (!AGroup.Rows.empty())
    Value = Src->data(Src->index(AGroup.Rows.front(), FGroupColumn), Qt::DisplayRole).toString();
  return QStringLiteral("%1: %2 (%3)").arg(Caption, Value, QString::number(static_cast<qint64>(AGroup.Rows.size())));
}

QModelIndex TGroupingProxyModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
  if (ARow < 0 || AColumn < 0 || ARow >= rowCount(AParent) || AColumn >= columnCount(AParent))
    return {};
  if (!AParent.isValid())
    return createIndex(ARow, AColumn, TopLevel);
  return createIndex(ARow, AColumn, static_cast<quintptr>(AParent.row()) + 1);
}

QModelIndex TGroupingProxyModel::parent(const QModelIndex& AChild) const
{
  if (!AChild.isValid() || AChild.internalId() == TopLevel)
    return {};
  return createIndex(static_cast<int>(AChild.internalId() - 1), 0, TopLevel);
}

int TGroupingProxyModel::rowCount(const QModelIndex& AParent) const
{
  if (!Source())
    return 0;
  if (!AParent.isValid())
    return static_cast<int>(FGroupColumn >= 0 ? FGroups.size() : FOrder.size());
  if (FGroupColumn < 0 || AParent.internalId() != TopLevel || AParent.column() != 0 || AParent.row() < 0 ||
      AParent.row() >= static_cast<int>(FGroups.size()))
    return 0;
  return static_cast<int>(FGroups[static_cast<size_t>(AParent.row())].Rows.size());
}

int TGroupingProxyModel::columnCount(const QModelIndex&) const
{
  const TCustomGridDataSource* Src = Source();
  return Src ? Src->columnCount() : 0;
}

bool TGroupingProxyModel::hasChildren(const QModelIndex& AParent) const
{
  return rowCount(AParent) > 0;
}

QModelIndex TGroupingProxyModel::mapToSource(const QModelIndex& AProxyIndex) const
{
  const TCustomGridDataSource* Src = Source();
  if (!Src || !AProxyIndex.isValid() || AProxyIndex.model() != this)
    return {};
  if (FGroupColumn < 0)
  {
    if (AProxyIndex.internalId() != TopLevel || AProxyIndex.row() >= static_cast<int>(FOrder.size()))
      return {};
    return Src->index(FOrder[static_cast<size_t>(AProxyIndex.row())], AProxyIndex.column());
  }
  if (AProxyIndex.internalId() == TopLevel)
    return {}; // a group row
  const size_t Group = static_cast<size_t>(AProxyIndex.internalId() - 1);
  if (Group >= FGroups.size() || AProxyIndex.row() >= static_cast<int>(FGroups[Group].Rows.size()))
    return {};
  return Src->index(FGroups[Group].Rows[static_cast<size_t>(AProxyIndex.row())], AProxyIndex.column());
}

QModelIndex TGroupingProxyModel::mapFromSource(const QModelIndex& ASourceIndex) const
{
  if (!ASourceIndex.isValid() || ASourceIndex.model() != sourceModel())
    return {};
  const int Row = ASourceIndex.row();
  if (Row < 0 || Row >= static_cast<int>(FRowPos.size()))
    return {};
  const int Pos = FRowPos[static_cast<size_t>(Row)];
  if (FGroupColumn < 0)
    return createIndex(Pos, ASourceIndex.column(), TopLevel);
  return createIndex(Pos, ASourceIndex.column(), static_cast<quintptr>(FRowGroup[static_cast<size_t>(Row)]) + 1);
}

QVariant TGroupingProxyModel::data(const QModelIndex& AIndex, int ARole) const
{
  if (!AIndex.isValid() || !Source())
    return {};
  const bool GroupRow = FGroupColumn >= 0 && AIndex.internalId() == TopLevel;
  if (ARole == IsGroupRole)
    return GroupRow;
  if (!GroupRow)
  {
    if (ARole == GroupCountRole || ARole == GroupKeyRole)
      return {};
    return Source()->data(mapToSource(AIndex), ARole);
  }
  if (AIndex.row() >= static_cast<int>(FGroups.size()))
    return {};
  const TGroup& Group = FGroups[static_cast<size_t>(AIndex.row())];
  const bool SumCell = AIndex.column() == FSumColumn;
  switch (ARole)
  {
  case Qt::DisplayRole:
    if (AIndex.column() == 0)
      return GroupText(Group);
    return SumCell ? QVariant(SumText(Group.Sum)) : QVariant();
  case TCustomGridDataSource::ValueRole:
    if (SumCell)
      return Group.Sum;
    return AIndex.column() == FGroupColumn ? Group.Key : QVariant();
  case GroupCountRole:
    return static_cast<qlonglong>(Group.Rows.size());
  case GroupKeyRole:
    return Group.Key;
  case Qt::TextAlignmentRole:
    if (SumCell)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
  case Qt::FontRole:
  {
    QFont Font;
    Font.setBold(true);
    return Font;
  }
  default:
    return {};
  }
}

Qt::ItemFlags TGroupingProxyModel::flags(const QModelIndex& AIndex) const
{
  if (!AIndex.isValid() || !Source())
    return Qt::NoItemFlags;
  if (FGroupColumn >= 0 && AIndex.internalId() == TopLevel)
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return Source()->flags(mapToSource(AIndex));
}

QVariant TGroupingProxyModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
  // Columns are never rearranged, and rows have no header of their own.
  if (AOrientation == Qt::Horizontal && sourceModel())
    return sourceModel()->headerData(ASection, AOrientation, ARole);
  return QAbstractItemModel::headerData(ASection, AOrientation, ARole);
}

// ---- TGridFooter ------------------------------------------------------------

TGridFooter::TGridFooter(QTreeView* AView, TGroupingProxyModel* AModel, QWidget* AParent)
    : QWidget(AParent), FView(AView), FModel(AModel)
{
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  auto Repaint = [this]() { update(); };
  QHeaderView* Header = AView->header();
  connect(Header, &QHeaderView::sectionResized, this, Repaint);
  connect(Header, &QHeaderView::sectionMoved, this, Repaint);
  connect(Header, &QHeaderView::geometriesChanged, this, Repaint);
  connect(AView->horizontalScrollBar(), &QScrollBar::valueChanged, this, Repaint);
  connect(AModel, &QAbstractItemModel::modelReset, this, Repaint);
  connect(AModel, &QAbstractItemModel::layoutChanged, this, Repaint);
}

QString TGridFooter::Text(int AColumn) const
{
  return FModel ? FModel->FooterText(AColumn) : QString();
}

QSize TGridFooter::sizeHint() const
{
  return QSize(100, fontMetrics().height() + 8);
}

void TGridFooter::paintEvent(QPaintEvent*)
{
  if (!FView || !FModel)
    return;
  QPainter Painter(this);
  Painter.setPen(palette().color(QPalette::Mid));
  Painter.drawLine(0, 0, width(), 0);
  Painter.setPen(palette().color(QPalette::ButtonText));
  const QHeaderView* Header = FView->header();
  // The view's sections start at its viewport, inside the view's frame.
  const int Offset = FView->viewport()->geometry().left() + (FView->geometry().left() - geometry().left());
  for (int Column = 0; Column < Header->count(); ++Column)
  {
    if (Header->isSectionHidden(Column))
      continue;
    const QString Value = Text(Column);
    if (Value.isEmpty())
      continue;
    const QRect Cell(Offset + Header->sectionViewportPosition(Column), 0, Header->sectionSize(Column), height());
    Painter.drawText(Cell.adjusted(4, 1, -4, 0), Qt::AlignRight | Qt::AlignVCenter, Value);
  }
}
