/*
 * Presents the rows of a grid data source in sorted order and, on request, gathered under group
 * rows that carry a count and a sum, while the source itself stays untouched. A change of source,
 * sort, grouping or sum column ends in Build, which works inside a model reset: it orders the
 * source row numbers in FOrder, refreshes the sums if they are stale, and then lets Group split
 * that order into FGroups. FRowPos and FRowGroup hold the way back from a source row to its place,
 * so both mappings are plain lookups. The tree view paints group captions over the cells, and the
 * footer widget paints the total under the matching column by following the view's header and
 * scroll bar.
 */
#include "ui/models/ShardsGrouping.h"

#include "ui/models/GridDataSources.h"

#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

namespace
{
bool IsNumber(const QVariant& AValue)
{
  // Types not listed here count as no number, so LessThan goes on to compare their text forms.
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

// Texts without regard to case, ties by code units.
bool TextLess(const QString& ALeft, const QString& ARight)
{
  // "Abc" and "abc" tie in the first comparison and are then split by code unit, 'A' (65) before
  // 'a' (97). Only identical texts are left equal, which keeps the order definite.
  const int Compared = QString::compare(ALeft, ARight, Qt::CaseInsensitive);
  return Compared != 0 ? Compared < 0 : ALeft < ARight;
}

// A text that tells values of different kinds apart, for finding a row's group.
QString GroupHashKey(const QVariant& AValue)
{
  // The one key without a prefix letter: a null value stays apart from an empty text, whose key is
  // "s".
  if (AValue.isNull())
    return QString();
  if (AValue.typeId() == QMetaType::Bool)
    return AValue.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
  if (IsInteger(AValue))
    return QLatin1Char('i') + QString::number(AValue.toLongLong());
  // 17 significant digits are enough to tell two different doubles apart. The integer 5 gives "i5"
  // and the double 5.0 gives "d5", so they land in separate groups.
  if (IsNumber(AValue))
    return QLatin1Char('d') + QString::number(AValue.toDouble(), 'g', 17);
  return QLatin1Char('s') + AValue.toString();
}

// The part of AKey from ADepth on (empty past its end).
std::string_view From(std::string_view AKey, size_t ADepth)
{
  // The check is needed because substr throws when the start lies past the end.
  return ADepth < AKey.size() ? AKey.substr(ADepth) : std::string_view();
}

// Sorts the items AItems[0, ACount) by their keys AKeys[item], equal keys
// by ATie, looking at one character position at a time (a multikey
// quicksort): texts that share a long beginning, as names made after one
// pattern do, are not compared again and again from their first character.
template <class TTie>
void SortByKeys(int* AItems, size_t ACount, const std::vector<std::string_view>& AKeys, size_t ADepth,
                const TTie& ATie)
{
  // On each pass the keys of the current items agree in their first ADepth characters, which is
  // why nothing before ADepth is looked at again.
  while (ACount > 1)
  {
    // ADepth is captured by value, so the lambda has to be made inside the loop to see the depth
    // raised at the end of the pass before.
    const auto CharAt = [&AKeys, ADepth](int AItem) -> int
    {
      const std::string_view Key = AKeys[static_cast<size_t>(AItem)];
      // An ended key gives -1, below any byte, so "ab" sorts before "abc". The cast to unsigned
      // char keeps bytes from 0x80 up from turning negative and mixing with that mark.
      return ADepth < Key.size() ? static_cast<unsigned char>(Key[ADepth]) : -1;
    };
    // Short runs are cheaper to sort by direct comparison, which also ends the recursion. The
    // comparison starts at ADepth because the part before it is shared.
    if (ACount < 16)
    {
      std::sort(AItems, AItems + ACount,
                [&](int A, int B)
                {
                  const int Compared = From(AKeys[static_cast<size_t>(A)], ADepth)
                                           .compare(From(AKeys[static_cast<size_t>(B)], ADepth));
                  return Compared != 0 ? Compared < 0 : ATie(A, B);
                });
      return;
    }
    // The median of three characters as the pivot; three parts: below, equal, above.
    int Candidates[3] = {CharAt(AItems[0]), CharAt(AItems[ACount / 2]), CharAt(AItems[ACount - 1])};
    std::sort(std::begin(Candidates), std::end(Candidates));
    const int Pivot = Candidates[1];
    // During the partition [0, Below) holds smaller characters, [Below, At) equal ones, [At,
    // Above) those not yet looked at and [Above, ACount) larger ones. An item swapped in from the
    // upper end has not been examined, so At stays put in that case.
    size_t Below = 0;
    size_t At = 0;
    size_t Above = ACount;
    while (At < Above)
    {
      const int Char = CharAt(AItems[At]);
      if (Char < Pivot)
        std::swap(AItems[Below++], AItems[At++]);
      else if (Char > Pivot)
        std::swap(AItems[At], AItems[--Above]);
      else
        ++At;
    }
    // The outer parts differ from the pivot at this character and are sorted again at the same
    // depth. The pivot is taken from the items, so the equal part is not empty and both outer
    // parts are shorter than the whole.
    SortByKeys(AItems, Below, AKeys, ADepth, ATie);
    SortByKeys(AItems + Above, ACount - Above, AKeys, ADepth, ATie);
    // A pivot of -1 means that the items in the equal part have no characters left, so going
    // deeper could not separate them and ATie decides.
    if (Pivot < 0)
    {
      // Keys that ended here are equal.
      std::sort(AItems + Below, AItems + Above, ATie);
      return;
    }
    // The equal part is handled by the loop and not by recursion, so a long shared beginning costs
    // passes but no stack depth.
    AItems += Below;
    ACount = Above - Below;
    ++ADepth;
  }
}

// The place of each distinct text of a column in the order of TextLess.
std::vector<int> TextRanks(const TTextColumn& AColumn)
{
  // The result is indexed by code. For the texts "b", "A", "a" with codes 0, 1, 2 the sorted codes
  // are 1, 2, 0, so the ranks are 2, 0, 1.
  const int Count = AColumn.DistinctCount();
  // Texts in ASCII compare without regard to case as their lower-case
  // bytes do: those bytes are made once per text, not per comparison.
  std::string Lower;
  // All lower-case texts lie end to end in Lower, and Ends[Code] is where each one stops: "b",
  // "A", "a" give "baa" with the ends 1, 2, 3.
  std::vector<size_t> Ends(static_cast<size_t>(Count));
  bool AllAscii = true;
  for (int Code = 0; Code < Count; ++Code)
  {
    const QString& Text = AColumn.Distinct(static_cast<quint32>(Code));
    for (const QChar Char : Text)
    {
      const char16_t Unit = Char.unicode();
      AllAscii = AllAscii && Unit < 0x80;
      // For a unit of 0x80 or more the cast loses bits, which does no harm: AllAscii is false by
      // then and the bytes are not used for sorting.
      Lower += static_cast<char>(Unit >= u'A' && Unit <= u'Z' ? Unit + 32 : Unit);
    }
    Ends[static_cast<size_t>(Code)] = Lower.size();
  }
  // The views are made only after Lower has its full length, since appending may move its buffer
  // and leave earlier views dangling.
  std::vector<std::string_view> Keys(static_cast<size_t>(Count));
  for (size_t Code = 0; Code < Keys.size(); ++Code)
  {
    const size_t Begin = Code == 0 ? 0 : Ends[Code - 1];
    Keys[Code] = std::string_view(Lower).substr(Begin, Ends[Code] - Begin);
  }
  // Texts equal without regard to case, by their code units.
  const auto Tie = [&AColumn](int A, int B)
  { return AColumn.Distinct(static_cast<quint32>(A)) < AColumn.Distinct(static_cast<quint32>(B)); };
  std::vector<int> Codes(static_cast<size_t>(Count));
  std::iota(Codes.begin(), Codes.end(), 0);
  if (AllAscii)
    SortByKeys(Codes.data(), Codes.size(), Keys, 0, Tie);
  else
    std::sort(Codes.begin(), Codes.end(),
              [&](int A, int B)
              { return TextLess(AColumn.Distinct(static_cast<quint32>(A)), AColumn.Distinct(static_cast<quint32>(B))); });
  // Turns the sorted list of codes around, from place to code into code to place, so that callers
  // can compare two texts by comparing two integers.
  std::vector<int> Ranks(Codes.size());
  for (size_t I = 0; I < Codes.size(); ++I)
    Ranks[static_cast<size_t>(Codes[I])] = static_cast<int>(I);
  return Ranks;
}

// Orders ARows stably by the keys of the rows (AKeys[row], as unsigned
// integers): a radix sort, a byte at a time from the lowest, that passes
// over the bytes all keys share.
void SortRowsByKeys(std::vector<int>& ARows, const std::vector<quint64>& AKeys)
{
  const size_t Count = ARows.size();
  // Each key travels with its row number, so the passes read memory in sequence and do not look up
  // AKeys again.
  std::vector<std::pair<quint64, int>> Items(Count);
  // The counts for all eight byte positions are taken in one pass. Moving the items later does not
  // change how often a byte value occurs.
  std::array<std::array<quint32, 256>, 8> Counts{};
  for (size_t I = 0; I < Count; ++I)
  {
    const quint64 Key = AKeys[static_cast<size_t>(ARows[I])];
    Items[I] = {Key, ARows[I]};
    for (int Byte = 0; Byte < 8; ++Byte)
      ++Counts[static_cast<size_t>(Byte)][(Key >> (8 * Byte)) & 255];
  }
  std::vector<std::pair<quint64, int>> Other(Count);
  for (int Byte = 0; Byte < 8; ++Byte)
  {
    std::array<quint32, 256>& Digits = Counts[static_cast<size_t>(Byte)];
    // If one value accounts for all items, the pass would only copy them in the same order. With
    // no rows each count equals Count, so all eight passes are skipped.
    if (std::find(Digits.begin(), Digits.end(), static_cast<quint32>(Count)) != Digits.end())
      continue; // every key has the same byte here
    // Turns the counts into the first free slot of each byte value: counts of 2, 0, 3 become the
    // starts 0, 2, 2.
    quint32 Offset = 0;
    for (quint32& Digit : Digits)
      Offset += std::exchange(Digit, Offset);
    // Items are placed in their present order, so equal bytes keep the order the lower bytes gave
    // them. The whole sort depends on this, and it also keeps rows with equal keys in their
    // original order.
    for (const auto& Item : Items)
      Other[Digits[(Item.first >> (8 * Byte)) & 255]++] = Item;
    Items.swap(Other);
  }
  for (size_t I = 0; I < Count; ++I)
    ARows[I] = Items[I].second;
}

// Orders ARows by the sort keys of their values (SortKeys), turned around
// when descending; null values come first in ascending order and last in
// descending order, in the order they had. Equal values keep their order.
void SortRowsByKeys(std::vector<int>& ARows, std::vector<quint64>& AKeys, const std::vector<bool>& ANull,
                    bool ADescending)
{
  // Inverting the bits reverses the order of unsigned numbers but leaves equal keys equal, so ties
  // keep their order, which reversing the finished list would not do. The caller's keys are
  // changed in place and are not usable as they were afterwards.
  if (ADescending)
    for (quint64& Key : AKeys)
      Key = ~Key;
  // Null rows are taken out before sorting, so whatever key they carry has no influence on the
  // result.
  std::vector<int> Nulls;
  std::vector<int> Values;
  Values.reserve(ARows.size());
  for (const int Row : ARows)
    (ANull[static_cast<size_t>(Row)] ? Nulls : Values).push_back(Row);
  SortRowsByKeys(Values, AKeys);
  ARows.clear();
  if (!ADescending)
    ARows.insert(ARows.end(), Nulls.begin(), Nulls.end());
  ARows.insert(ARows.end(), Values.begin(), Values.end());
  if (ADescending)
    ARows.insert(ARows.end(), Nulls.begin(), Nulls.end());
}

// The column a source keeps as distinct texts, when it does for every row.
const TTextColumn* TextColumnOf(const TCustomGridDataSource& ASource, int AColumn, int ACount)
{
  // A column whose count differs from the number of rows is refused, because callers ask it for
  // the code of each row.
  const TTextColumn* Column = ASource.TextColumn(AColumn);
  return Column && Column->Count() == ACount ? Column : nullptr;
}

// Leaves a group row's first cell to the view, which draws its caption
// across the columns.
class TGroupCaptionDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  // Only the text is cleared; the rest of the style option stays as the base class filled it.
  // TGroupedTreeView::drawRow paints the caption afterwards, and without this the text would
  // appear twice.
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
  {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    if (AIndex.column() == 0 && AIndex.data(TGroupingProxyModel::IsGroupRole).toBool())
      AOption->text.clear();
  }
};
} // namespace

// ---- TGroupingProxyModel ----------------------------------------------------

TGroupingProxyModel::TGroupingProxyModel(QObject* AParent) : QAbstractProxyModel(AParent) {}

TCustomGridDataSource* TGroupingProxyModel::Source() const
{
  // Gives null both when there is no source model and when it is of another type; the model then
  // reports no rows and no columns.
  return qobject_cast<TCustomGridDataSource*>(sourceModel());
}

void TGroupingProxyModel::setSourceModel(QAbstractItemModel* ASourceModel)
{
  beginResetModel();
  // Only the connections made here are cut, so that the former source can no longer trigger a
  // rebuild, while other links between the two objects stay.
  for (const QMetaObject::Connection& Connection : FSourceConnections)
    disconnect(Connection);
  FSourceConnections.clear();
  QAbstractProxyModel::setSourceModel(ASourceModel);
  if (ASourceModel)
  {
    // The grouping is rebuilt as a whole on any change; the sources change
    // only by being replaced, so finer updates would buy nothing.
    auto Begin = [this]() { beginResetModel(); };
    // Runs after the source has changed and closes the reset opened by Begin. The sums are marked
    // stale first because Build would otherwise keep the figures of the old rows.
    auto End = [this]()
    {
      FSumsStale = true;
      Build();
      endResetModel();
    };
    // dataChanged has no signal that announces it, so here the reset is opened and closed in one
    // step.
    auto Whole = [this]()
    {
      FSumsStale = true;
      Rebuild();
    };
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
  // The new source needs its own sums, even if the sum column keeps its number.
  FSumsStale = true;
  Build();
  endResetModel();
}

// Negative columns are folded into -1, the mark for no grouping, so that two different negative
// values do not count as a change. The sums stay valid, since they are kept by source row.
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
  // The stored sums belong to the former column, so Build has to read the values again.
  FSumsStale = true;
  Rebuild();
}

// A negative column brings back the source's own order. The sums are not marked stale, so sorting
// does not read the sum column again.
void TGroupingProxyModel::sort(int AColumn, Qt::SortOrder AOrder)
{
  FSortColumn = AColumn < 0 ? -1 : AColumn;
  FSortOrder = AOrder;
  Rebuild();
}

// Build replaces the vectors that indexes refer to, so it must stand between the two reset calls.
// Views lose their selection and expanded rows with a reset.
void TGroupingProxyModel::Rebuild()
{
  beginResetModel();
  Build();
  endResetModel();
}

// Orders null before everything else and treats two nulls as equal. For a descending order callers
// swap the arguments rather than negate the result, since negation would make equal values less
// than each other.
bool TGroupingProxyModel::LessThan(const QVariant& ALeft, const QVariant& ARight)
{
  if (ALeft.isNull() || ARight.isNull())
    return ALeft.isNull() && !ARight.isNull();
  // Integers are compared as 64-bit integers because a double cannot hold all of them:
  // 9007199254740992 and 9007199254740993 would come out equal.
  if (IsInteger(ALeft) && IsInteger(ARight))
    return ALeft.toLongLong() < ARight.toLongLong();
  if (IsNumber(ALeft) && IsNumber(ARight))
    return ALeft.toDouble() < ARight.toDouble();
  if (ALeft.typeId() == QMetaType::Bool && ARight.typeId() == QMetaType::Bool)
    return !ALeft.toBool() && ARight.toBool();
  // Texts end up here, and so do pairs of different kinds, such as a number and a text.
  return TextLess(ALeft.toString(), ARight.toString());
}

// Has to run inside a model reset. The steps depend on each other: Group walks FOrder and adds up
// FSums, so the order and the sums must be ready before it is called.
void TGroupingProxyModel::Build()
{
  FOrder.clear();
  FRowPos.clear();
  FRowGroup.clear();
  FGroups.clear();
  const TCustomGridDataSource* Src = Source();
  // Sums that are still valid survive a new sort or grouping; without a source they are dropped in
  // any case.
  if (FSumsStale || !Src)
  {
    FSums.clear();
    FTotalSum = 0;
  }
  if (!Src)
    return;
  const int Count = Src->GetRecordCount();
  const int Columns = Src->columnCount();
  // Starts from the source's order, which is therefore what remains without a sort column and what
  // decides between equal values.
  FOrder.resize(static_cast<size_t>(Count));
  std::iota(FOrder.begin(), FOrder.end(), 0);

  // Three ways to sort, cheapest first: ranks of distinct texts, integer keys supplied by the
  // source, and comparison of the values themselves. All three keep equal rows in source order.
  if (FSortColumn >= 0 && FSortColumn < Columns)
  {
    const bool Descending = FSortOrder == Qt::DescendingOrder;
    std::vector<quint64> Keys;
    std::vector<bool> Nulls;
    if (const TTextColumn* Text = TextColumnOf(*Src, FSortColumn, Count))
    {
      // Each distinct text is placed once; the rows are ordered by places.
      const std::vector<int> Ranks = TextRanks(*Text);
      Keys.resize(static_cast<size_t>(Count));
      for (int Row = 0; Row < Count; ++Row)
        Keys[static_cast<size_t>(Row)] = static_cast<quint64>(Ranks[Text->Code(Row)]);
      // In a text column each row has a code and with it a rank, so no row is marked as null.
      Nulls.assign(static_cast<size_t>(Count), false);
      SortRowsByKeys(FOrder, Keys, Nulls, Descending);
    }
    else if (Src->SortKeys(FSortColumn, Keys, Nulls))
      SortRowsByKeys(FOrder, Keys, Nulls, Descending);
    else
    {
      // Values are read once per row, never per comparison.
      std::vector<QVariant> Values(static_cast<size_t>(Count));
      for (int Row = 0; Row < Count; ++Row)
        Values[static_cast<size_t>(Row)] = Src->GetValue(Row, FSortColumn);
      std::stable_sort(FOrder.begin(), FOrder.end(),
                       [&Values, Descending](int A, int B)
                       {
                         const QVariant& Left = Values[static_cast<size_t>(A)];
                         const QVariant& Right = Values[static_cast<size_t>(B)];
                         // Swapping the arguments keeps equal rows in source order and puts nulls
                         // last when descending, as SortRowsByKeys does.
                         return Descending ? LessThan(Right, Left) : LessThan(Left, Right);
                       });
    }
  }

  // The sums change only with the source or the sum column, not with the
  // order or the grouping.
  if (FSumsStale && FSumColumn >= 0 && FSumColumn < Columns)
  {
    FSums.resize(static_cast<size_t>(Count));
    for (int Row = 0; Row < Count; ++Row)
    {
      // A value that cannot be read as a number gives 0 and leaves the sum as it is.
      FSums[static_cast<size_t>(Row)] = Src->GetValue(Row, FSumColumn).toDouble();
      FTotalSum += FSums[static_cast<size_t>(Row)];
    }
  }

  FSumsStale = false;

  FRowPos.resize(static_cast<size_t>(Count));
  if (FGroupColumn < 0 || FGroupColumn >= Columns)
  {
    // Without grouping FRowPos is the inverse of FOrder: the order 2, 0, 1 gives the positions 1,
    // 2, 0.
    for (size_t I = 0; I < FOrder.size(); ++I)
      FRowPos[static_cast<size_t>(FOrder[I])] = static_cast<int>(I);
    return;
  }
  Group();
}

// Walks the rows in the order of FOrder, so the rows inside each group come out sorted without a
// second sort. Build calls it once the source is known to exist and FOrder, FSums and FRowPos are
// filled or sized.
void TGroupingProxyModel::Group()
{
  const TCustomGridDataSource* Src = Source();
  const int Count = Src->GetRecordCount();
  // Groups in order of first appearance, then ordered by their value.
  std::vector<TGroup> Found;
  auto AddTo = [this, &Found](int AGroup, int ARow)
  {
    TGroup& Group = Found[static_cast<size_t>(AGroup)];
    Group.Rows.push_back(ARow);
    if (!FSums.empty())
      Group.Sum += FSums[static_cast<size_t>(ARow)];
  };
  const TTextColumn* Text = TextColumnOf(*Src, FGroupColumn, Count);
  // Runs parallel to Found: the code of the text that each group stands for, needed later to look
  // up its rank.
  std::vector<quint32> CodeOfGroup;
  if (Text)
  {
    // One group per distinct text, found by its code.
    std::vector<int> GroupOfCode(static_cast<size_t>(Text->DistinctCount()), -1);
    for (const int Row : FOrder)
    {
      // A reference into the table, so that setting it below records the new group for later rows
      // with the same code. -1 means that no group exists yet.
      int& Group = GroupOfCode[Text->Code(Row)];
      if (Group < 0)
      {
        Group = static_cast<int>(Found.size());
        Found.push_back(TGroup{Text->At(Row), {}, 0});
        CodeOfGroup.push_back(Text->Code(Row));
      }
      AddTo(Group, Row);
    }
  }
  else
  {
    QHash<QString, int> ByKey;
    for (const int Row : FOrder)
    {
      // The value of the first row met becomes the group's key; later rows only have to give the
      // same hash key.
      const QVariant Key = Src->GetValue(Row, FGroupColumn);
      const QString Hash = GroupHashKey(Key);
      auto It = ByKey.find(Hash);
      if (It == ByKey.end())
      {
        It = ByKey.insert(Hash, static_cast<int>(Found.size()));
        Found.push_back(TGroup{Key, {}, 0});
      }
      AddTo(*It, Row);
    }
  }

  // Group numbers are sorted instead of the groups themselves, so the row lists are not moved
  // about while sorting.
  std::vector<int> GroupOrder(Found.size());
  std::iota(GroupOrder.begin(), GroupOrder.end(), 0);
  // Groups run downwards only if the sort column is the group column. A descending sort by another
  // column turns the rows inside the groups around but leaves the groups ascending.
  const bool Descending = FSortColumn == FGroupColumn && FSortOrder == Qt::DescendingOrder;
  if (Text)
  {
    // Texts by their places, each distinct text placed once.
    const std::vector<int> Ranks = TextRanks(*Text);
    // No stable sort is needed, since each group has a text of its own and therefore a rank of its
    // own.
    std::sort(GroupOrder.begin(), GroupOrder.end(),
              [&](int A, int B)
              {
                const int Left = Ranks[CodeOfGroup[static_cast<size_t>(A)]];
                const int Right = Ranks[CodeOfGroup[static_cast<size_t>(B)]];
                return Descending ? Right < Left : Left < Right;
              });
  }
  else
    std::stable_sort(GroupOrder.begin(), GroupOrder.end(),
                     [&Found, Descending](int A, int B)
                     {
                       const QVariant& Left = Found[static_cast<size_t>(A)].Key;
                       const QVariant& Right = Found[static_cast<size_t>(B)].Key;
                       return Descending ? LessThan(Right, Left) : LessThan(Left, Right);
                     });
  // Each number occurs once in GroupOrder, so each entry of Found is moved from once.
  FGroups.reserve(Found.size());
  for (const int G : GroupOrder)
    FGroups.push_back(std::move(Found[static_cast<size_t>(G)]));
  FRowGroup.resize(static_cast<size_t>(Count));
  // Records for each source row its group and its place there. With the groups {4, 1} and {0}, row
  // 1 gets group 0 and position 1, and row 0 gets group 1 and position 0.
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
  // Rounds to a whole number and writes it the way the default locale does, so the text suits
  // display but not further calculation.
  return QLocale().toString(AValue, 'f', 0);
}

QString TGroupingProxyModel::FooterText(int AColumn) const
{
  if (AColumn < 0 || AColumn != FSumColumn || !Source())
    return QString();
  // The total covers all source rows, whatever the grouping.
  return SumText(FTotalSum);
}

QString TGroupingProxyModel::WidestSumText() const
{
  if (FSumColumn < 0 || !Source())
    return QString();
  // The total need not be the longest figure when signs are mixed: sums of 900 and -880 give a
  // total of 20, yet the column has to fit 900. Size without sign stands in for width.
  double Widest = FTotalSum;
  for (const TGroup& Group : FGroups)
    if (std::fabs(Group.Sum) > std::fabs(Widest))
      Widest = Group.Sum;
  return SumText(Widest);
}

// Reads the source without checking it, so the caller must have made sure that there is one.
QString TGroupingProxyModel::GroupText(const TGroup& AGroup) const
{
  const TCustomGridDataSource* Src = Source();
  const QString Caption = Src->headerData(FGroupColumn, Qt::Horizontal, Qt::DisplayRole).toString();
  QString Value;
  if (AGroup.Key.typeId() == QMetaType::Bool)
    Value = AGroup.Key.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  else if (!AGroup.Rows.empty())
    Value = Src->data(Src->index(AGroup.Rows.front(), FGroupColumn), Qt::DisplayRole).toString();
  // The three texts are passed in one call and put in together, so a "%2" inside a caption or
  // value is not taken for a placeholder. A result looks like "State: idle (12)".
  return QStringLiteral("%1: %2 (%3)").arg(Caption, Value, QString::number(static_cast<qint64>(AGroup.Rows.size())));
}

QModelIndex TGroupingProxyModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
  if (ARow < 0 || AColumn < 0 || ARow >= rowCount(AParent) || AColumn >= columnCount(AParent))
    return {};
  // The internal id tells the levels apart: flat rows and group rows carry TopLevel, a row inside
  // a group carries the group's number plus one. Children of group 3 have id 4, and parent() takes
  // the one off again.
  if (!AParent.isValid())
    return createIndex(ARow, AColumn, TopLevel);
  return createIndex(ARow, AColumn, static_cast<quintptr>(AParent.row()) + 1);
}

QModelIndex TGroupingProxyModel::parent(const QModelIndex& AChild) const
{
  if (!AChild.isValid() || AChild.internalId() == TopLevel)
    return {};
  // The parent lies in column 0, the only column for which rowCount reports children.
  return createIndex(static_cast<int>(AChild.internalId() - 1), 0, TopLevel);
}

int TGroupingProxyModel::rowCount(const QModelIndex& AParent) const
{
  if (!Source())
    return 0;
  if (!AParent.isValid())
    return static_cast<int>(FGroupColumn >= 0 ? FGroups.size() : FOrder.size());
  // Only a group row has children, and only through its first column; records and footers have
  // none.
  if (FGroupColumn < 0 || AParent.internalId() != TopLevel || AParent.column() != 0 || AParent.row() < 0 ||
      AParent.row() >= static_cast<int>(FGroups.size()))
    return 0;
  // The footer is one more row after the records, so its row number equals Rows.size(). data() and
  // mapToSource() recognise it by that.
  return static_cast<int>(FGroups[static_cast<size_t>(AParent.row())].Rows.size()) + (HasGroupFooters() ? 1 : 0);
}

int TGroupingProxyModel::columnCount(const QModelIndex&) const
{
  const TCustomGridDataSource* Src = Source();
  return Src ? Src->columnCount() : 0;
}

bool TGroupingProxyModel::hasChildren(const QModelIndex& AParent) const
{
  // The base class would ask the source about the mapped index, but a group row maps to no source
  // row, so the answer has to come from this model's own row count.
  return rowCount(AParent) > 0;
}

// Group rows and footers have no counterpart in the source and give an invalid index, so callers
// have to check the result.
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
    return {}; // a group's footer row
  return Src->index(FGroups[Group].Rows[static_cast<size_t>(AProxyIndex.row())], AProxyIndex.column());
}

// Takes constant time through the tables made by Build. The position counts within the whole list
// when ungrouped and within the group otherwise; the column is the same on both sides.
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

// First finds out what kind of row is asked for. Group stays null for a record, whose data comes
// from the source, and is set for a group row or a footer, which are answered from the group
// itself.
QVariant TGroupingProxyModel::data(const QModelIndex& AIndex, int ARole) const
{
  if (!AIndex.isValid() || !Source())
    return {};
  const bool GroupRow = FGroupColumn >= 0 && AIndex.internalId() == TopLevel;
  const TGroup* Group = nullptr;
  bool FooterRow = false;
  if (GroupRow)
  {
    if (AIndex.row() >= static_cast<int>(FGroups.size()))
      return {};
    Group = &FGroups[static_cast<size_t>(AIndex.row())];
  }
  else if (FGroupColumn >= 0)
  {
    const size_t Parent = static_cast<size_t>(AIndex.internalId() - 1);
    // A row number past the last record of its group can only be the footer.
    if (Parent < FGroups.size() && AIndex.row() >= static_cast<int>(FGroups[Parent].Rows.size()))
    {
      Group = &FGroups[Parent];
      FooterRow = true;
    }
  }
  if (ARole == IsGroupRole)
    return GroupRow;
  if (ARole == IsGroupFooterRole)
    return FooterRow;
  if (!Group)
  {
    // A record has neither a count nor a group key, and the source is not asked about these two
    // roles.
    if (ARole == GroupCountRole || ARole == GroupKeyRole)
      return {};
    return Source()->data(mapToSource(AIndex), ARole);
  }
  const bool SumCell = AIndex.column() == FSumColumn;
  switch (ARole)
  {
  case Qt::DisplayRole:
    // The caption takes precedence in column 0, even if that is also the sum column.
    if (GroupRow && AIndex.column() == 0)
      return GroupText(*Group);
    return SumCell ? QVariant(SumText(Group->Sum)) : QVariant();
  // Hands out the sum as a number, where the display role gives rounded text.
  case TCustomGridDataSource::ValueRole:
    if (SumCell)
      return Group->Sum;
    return GroupRow && AIndex.column() == FGroupColumn ? Group->Key : QVariant();
  case GroupCountRole:
    return static_cast<qlonglong>(Group->Rows.size());
  case GroupKeyRole:
    return Group->Key;
  case Qt::TextAlignmentRole:
    if (SumCell)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
  case Qt::FontRole:
  {
    // Reached only by group rows and footers, so both appear in bold.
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
  // Group rows can be selected like records although they map to no source row, so code that
  // handles a selection has to expect them.
  if (FGroupColumn >= 0 && AIndex.internalId() == TopLevel)
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const QModelIndex Record = mapToSource(AIndex);
  // Not selectable, which keeps a footer out of the user's selection.
  if (!Record.isValid())
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren; // a group's footer row
  return Source()->flags(Record);
}

QVariant TGroupingProxyModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
  // Columns are never rearranged, and rows have no header of their own.
  if (AOrientation == Qt::Horizontal && sourceModel())
    return sourceModel()->headerData(ASection, AOrientation, ARole);
  return QAbstractItemModel::headerData(ASection, AOrientation, ARole);
}

// ---- TGroupedTreeView -------------------------------------------------------

TGroupedTreeView::TGroupedTreeView(QWidget* AParent) : QTreeView(AParent)
{
  // The view does not take ownership of a delegate; being its parent is what gets the delegate
  // deleted with it.
  setItemDelegate(new TGroupCaptionDelegate(this));
}

// The order of painting matters: the footer's shade goes below the cells that the base class
// draws, the group caption on top of them.
void TGroupedTreeView::drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
  if (AIndex.data(TGroupingProxyModel::IsGroupFooterRole).toBool())
  {
    // A group's footer: set off from the group's records by its own shade.
    APainter->fillRect(AOption.rect, palette().brush(QPalette::Button));
    // The pen is restored so that the cells drawn next do not take on the line's colour.
    APainter->save();
    APainter->setPen(palette().color(QPalette::Mid));
    APainter->drawLine(AOption.rect.topLeft(), AOption.rect.topRight());
    APainter->restore();
  }
  QTreeView::drawRow(APainter, AOption, AIndex);
  if (!AIndex.data(TGroupingProxyModel::IsGroupRole).toBool())
    return;

  // The caption runs from the first column to the first column after it
  // that shows the group's own text (its sum), or to the end of the row.
  const QModelIndex First = AIndex.siblingAtColumn(0);
  const QRect Cell = visualRect(First);
  const QHeaderView* Header = header();
  // The caption may reach the right edge of the viewport unless a column with text stops it first.
  int Right = viewport()->width();
  // Goes by visual position, since the user may have moved columns; what counts is what stands to
  // the right of column 0 on screen.
  for (int Visual = Header->visualIndex(0) + 1; Visual < Header->count(); ++Visual)
  {
    const int Logical = Header->logicalIndex(Visual);
    if (!Header->isSectionHidden(Logical) && !AIndex.siblingAtColumn(Logical).data().toString().isEmpty())
    {
      Right = Header->sectionViewportPosition(Logical);
      break;
    }
  }
  // The same inset that Qt's common style gives to item text, so the caption lines up with
  // ordinary cells.
  const int Margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  // For column 0 the cell starts after the tree's indentation. With the cell at 20, a margin of 3
  // and Right at 200 the text starts at 23 and is 174 wide, ending a margin before Right.
  const QRect TextRect(Cell.left() + Margin, AOption.rect.top(), Right - Cell.left() - 2 * Margin, AOption.rect.height());
  if (TextRect.width() <= 0)
    return;
  QFont Font = AOption.font;
  Font.setBold(true);
  // The caption is painted by hand, so the change of text colour on a selected row has to be made
  // here too.
  const bool Selected = selectionModel() && selectionModel()->isSelected(First);
  APainter->save();
  APainter->setFont(Font);
  APainter->setPen(palette().color(Selected ? QPalette::HighlightedText : QPalette::Text));
  APainter->drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(Font).elidedText(First.data().toString(), Qt::ElideRight, TextRect.width()));
  APainter->restore();
}

// ---- TGridFooter ------------------------------------------------------------

TGridFooter::TGridFooter(QAbstractItemView* AView, QHeaderView* AHeader, TGroupingProxyModel* AModel, QWidget* AParent)
    : QWidget(AParent), FModel(AModel)
{
  // The fixed vertical policy holds the footer at the height sizeHint gives, while the width
  // follows the layout.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  auto Repaint = [this]() { update(); };
  // The links to the model last as long as the footer; those to the view are kept apart in
  // FViewConnections because SetView replaces them.
  connect(AModel, &QAbstractItemModel::modelReset, this, Repaint);
  connect(AModel, &QAbstractItemModel::layoutChanged, this, Repaint);
  SetView(AView, AHeader);
}

// Moves the footer to another view and header. AView must not be null, since its scroll bar is
// fetched at once.
void TGridFooter::SetView(QAbstractItemView* AView, QHeaderView* AHeader)
{
  for (const QMetaObject::Connection& Connection : FViewConnections)
    disconnect(Connection);
  FViewConnections.clear();
  FView = AView;
  FHeader = AHeader;
  auto Repaint = [this]() { update(); };
  // Column positions are read from the header at each painting and not stored, so a repaint is all
  // that a resized, moved or scrolled column requires.
  FViewConnections = {connect(AHeader, &QHeaderView::sectionResized, this, Repaint),
                      connect(AHeader, &QHeaderView::sectionMoved, this, Repaint),
                      connect(AHeader, &QHeaderView::geometriesChanged, this, Repaint),
                      connect(AView->horizontalScrollBar(), &QScrollBar::valueChanged, this, Repaint)};
  update();
}

QString TGridFooter::Text(int AColumn) const
{
  return FModel ? FModel->FooterText(AColumn) : QString();
}

QSize TGridFooter::sizeHint() const
{
  // One line of text with some room around it. The height is the part that binds, as the vertical
  // size policy is fixed.
  return QSize(100, fontMetrics().height() + 8);
}

// Draws each non-empty footer text right-aligned under its column. Footer and view may sit in
// different places of the window, so both left edges are mapped to window coordinates and their
// difference shifts the header's positions.
void TGridFooter::paintEvent(QPaintEvent*)
{
  if (!FView || !FHeader || !FModel)
    return;
  QPainter Painter(this);
  Painter.setPen(palette().color(QPalette::Mid));
  Painter.drawLine(0, 0, width(), 0);
  Painter.setPen(palette().color(QPalette::ButtonText));
  const QHeaderView* Header = FHeader;
  // The view's sections start at its viewport, inside the view's frame.
  const int Offset = FView->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
  constexpr int Padding = 4;
  // Left to right: a text too wide for its column takes the room of the
  // columns before it that show nothing, back to the last text drawn.
  int FreeFrom = Offset;
  // Visual order is needed because FreeFrom only makes sense when columns are visited from left to
  // right on screen.
  for (int Visual = 0; Visual < Header->count(); ++Visual)
  {
    const int Column = Header->logicalIndex(Visual);
    if (Header->isSectionHidden(Column))
      continue;
    // The header's viewport position already takes horizontal scrolling into account, so it can be
    // negative for a column scrolled out to the left.
    const int Left = Offset + Header->sectionViewportPosition(Column);
    const int Right = Left + Header->sectionSize(Column);
    const QString Value = Text(Column);
    if (Value.isEmpty())
      continue;
    const int Needed = Painter.fontMetrics().horizontalAdvance(Value) + 2 * Padding;
    // For a column from 100 to 140 and a text needing 70, From is 70 if the space is free from 0.
    // If a text before it ended at 90, From is 90 and the figure is cut to the 42 pixels left
    // after padding.
    const int From = Right - Needed < Left ? std::max(FreeFrom, Right - Needed) : Left;
    const QRect Cell(From + Padding, 1, Right - From - 2 * Padding, height() - 1);
    // Where even that is too narrow, the figure shows that it is cut.
    Painter.drawText(Cell, Qt::AlignRight | Qt::AlignVCenter,
                     Painter.fontMetrics().elidedText(Value, Qt::ElideLeft, Cell.width()));
    // The next wide text may reach back to the end of this column but not over it.
    FreeFrom = Right;
  }
}
