#include "cluster/ElasticIndex.h"

#include "Common/Exceptions.h"
#include "cluster/ModelList.h"
#include "cluster/Shard.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

TElasticIndex::TElasticIndex(const TElasticIndex* AElasticIndex)
{
  if (AElasticIndex)
    *this = *AElasticIndex;
}

TElasticIndices::TElasticIndices(const TElasticIndices* AElasticIndices)
{
  if (!AElasticIndices)
    return;
  AppendCopies(AElasticIndices->FIndices, FIndices);
}

TElasticIndex* TElasticIndices::GetIndex(int AIndex) const
{
  return ItemAt(FIndices, AIndex);
}

void TElasticIndices::SetIndex(int AIndex, std::unique_ptr<TElasticIndex> AValue)
{
  ReplaceItemAt(FIndices, AIndex, std::move(AValue));
}

void TElasticIndices::Add(std::unique_ptr<TElasticIndex> AValue)
{
  FIndices.push_back(std::move(AValue));
}

void TElasticIndices::Clear()
{
  FIndices.clear();
}

void TElasticIndices::Sort()
{
  // QString's operator< compares UTF-16 code units: ordinal, case-sensitive, no locale.
  const auto LLess = [](const std::unique_ptr<TElasticIndex>& ALeft, const std::unique_ptr<TElasticIndex>& ARight) {
    return ALeft->IndexName() < ARight->IndexName();
  };
  // Rows that arrive in order are left as they are.
  if (!std::is_sorted(FIndices.begin(), FIndices.end(), LLess))
    std::stable_sort(FIndices.begin(), FIndices.end(), LLess);
}

QString TElasticIndices::CatResource(int AMajorVersion)
{
  return AMajorVersion == 1 || AMajorVersion == 2
             ? QStringLiteral(
                   "_cat/indices?h=health,status,index,pri,rep,docs.count,docs.deleted,store.size,pri.store.size&bytes=b")
             : QStringLiteral("_cat/indices?h=health,status,index,uuid,pri,rep,docs.count,docs.deleted,store.size,"
                              "pri.store.size&bytes=b");
}

namespace
{
template <class TView> bool IsStatusWord(TView AToken)
{
  using CatText::Code;
  if (AToken.size() == 4)
    return Code(AToken[0]) == u'o' && Code(AToken[1]) == u'p' && Code(AToken[2]) == u'e' && Code(AToken[3]) == u'n';
  return AToken.size() == 5 && Code(AToken[0]) == u'c' && Code(AToken[1]) == u'l' && Code(AToken[2]) == u'o' &&
         Code(AToken[3]) == u's' && Code(AToken[4]) == u'e';
}

// Kilobytes of 1000 bytes. The table gives exact bytes (CatResource asks
// for them); a size with a unit, from a server that ignores the request,
// is converted as the shard table converts it.
template <class TView> double SizeToKilobytes(TView AToken)
{
  double LBytes = 0;
  if (!CatText::BareBytes(AToken, LBytes))
    LBytes = TShardList::SizeToBytes(AToken);
  return LBytes / 1000.0;
}

// The cells of one index row, as views of the text being parsed.
template <class TView> struct TIndexCells
{
  TView Health;
  TView Status;
  TView IndexName;
  TView UUID;
  int PRI = 0;
  int Rep = 0;
  qint64 DocCount = 0;
  qint64 DeletedDocCount = 0;
  double StoreSize = 0;
  double PrimaryStoreSize = 0;
};

// Which columns a version's table has: from version 5 on a "uuid" after
// the name; from version 8 on possibly further columns after the figures.
struct TIndexLayout
{
  bool HasUUID = false;
  bool ExtraColumns = false;
};

// The layout of a major version's table; none for a version whose table is
// not known (no rows are read).
std::optional<TIndexLayout> LayoutOf(int AMajorVersion)
{
  if (AMajorVersion == 1 || AMajorVersion == 2)
    return TIndexLayout{false, false};
  if (AMajorVersion >= 5 && AMajorVersion <= 7)
    return TIndexLayout{true, false};
  if (AMajorVersion >= 8)
    return TIndexLayout{true, true};
  return std::nullopt;
}

// Reads the tokens of one line (ATokens[0..ACount-1], of which the first
// ten at least can be looked at) into ACells; false for a line that is not
// an index row.
//
// A full row is health, status, index, [uuid from version 5 on], then six
// figures: primaries, replicas, documents, deleted documents, store size and
// primary store size. Version 8 servers may print further columns after
// those; they are ignored.
//
// An index without statistics (a closed index, or an open one whose
// primaries are all unassigned) has empty cells where the figures would
// stand, and on some versions an empty health cell too, so its line is
// shorter. Such a line is still an index: it is kept with the figures it
// has (primaries and replicas where the server prints them) and zero for the
// rest, so the index does not vanish from the tree.
template <class TView, class TTokens>
bool ReadIndexRow(const TTokens& ATokens, std::size_t ACount, const TIndexLayout& ALayout, TIndexCells<TView>& ACells)
{
  constexpr std::size_t CFullFigures = 6;
  if (ACount == 0)
    return false;
  // The health cell is empty exactly when the line starts with the status.
  const std::size_t LStatus = IsStatusWord(TView(ATokens[0])) ? 0 : 1;
  const std::size_t LFirstFigure = LStatus + 2 + (ALayout.HasUUID ? 1 : 0);
  if (ACount < LFirstFigure)
    return false;
  const std::size_t LFigures = ACount - LFirstFigure;
  const bool LFull = LFigures == CFullFigures || (ALayout.ExtraColumns && LFigures > CFullFigures);
  const bool LShort = LFigures <= 2 && IsStatusWord(TView(ATokens[LStatus]));
  if (!LFull && !LShort)
    return false;

  ACells = TIndexCells<TView>();
  if (LStatus == 1)
    ACells.Health = ATokens[0];
  ACells.Status = ATokens[LStatus];
  ACells.IndexName = ATokens[LStatus + 1];
  if (ALayout.HasUUID)
    ACells.UUID = ATokens[LStatus + 2];
  if (LFigures >= 1)
    ACells.PRI = CatText::ToInt32(TView(ATokens[LFirstFigure]));
  if (LFigures >= 2)
    ACells.Rep = CatText::ToInt32(TView(ATokens[LFirstFigure + 1]));
  if (LFull)
  {
    ACells.DocCount = CatText::ToInt64(TView(ATokens[LFirstFigure + 2]));
    ACells.DeletedDocCount = CatText::ToInt64(TView(ATokens[LFirstFigure + 3]));
    ACells.StoreSize = SizeToKilobytes(TView(ATokens[LFirstFigure + 4]));
    ACells.PrimaryStoreSize = SizeToKilobytes(TView(ATokens[LFirstFigure + 5]));
  }
  return true;
}

// The rows of the table's text, read line by line.
template <class F> bool ParseIndexRows(QStringView ACatData, int AMajorVersion, F&& AOnRow)
{
  const std::optional<TIndexLayout> LLayout = LayoutOf(AMajorVersion);
  if (!LLayout)
    return false;
  std::vector<QStringView> LTokens;
  TIndexCells<QStringView> LCells;
  CatText::ForEachLine(ACatData,
                       [&](QStringView ALine)
                       {
                         CatText::Tokenize(ALine, LTokens);
                         if (ReadIndexRow(LTokens, LTokens.size(), *LLayout, LCells))
                           AOnRow(LCells);
                       });
  return true;
}

// The same from the table's UTF-8 bytes, in one pass of the line scanner.
template <class F> bool ParseIndexRows(QByteArrayView ACatData, int AMajorVersion, F&& AOnRow)
{
  const std::optional<TIndexLayout> LLayout = LayoutOf(AMajorVersion);
  if (!LLayout)
    return false;
  CatText::TLineScanner LScanner(ACatData);
  TIndexCells<QByteArrayView> LCells;
  while (LScanner.Next())
    if (ReadIndexRow(LScanner, static_cast<std::size_t>(LScanner.Count()), *LLayout, LCells))
      AOnRow(LCells);
  return true;
}
} // namespace

std::unique_ptr<TElasticIndices> TElasticIndices::GetAll(const QString& ACatData, int AMajorVersion)
{
  auto LList = std::make_unique<TElasticIndices>();
  ParseIndexRows(QStringView(ACatData), AMajorVersion, [&](const TIndexCells<QStringView>& ACells) {
    auto LIndex = std::make_unique<TElasticIndex>();
    LIndex->SetHealth(ACells.Health.toString());
    LIndex->SetStatus(ACells.Status.toString());
    LIndex->SetIndexName(ACells.IndexName.toString());
    LIndex->SetUUID(ACells.UUID.toString());
    LIndex->SetPRI(ACells.PRI);
    LIndex->SetRep(ACells.Rep);
    LIndex->SetDocCount(ACells.DocCount);
    LIndex->SetDeletedDocCount(ACells.DeletedDocCount);
    LIndex->SetStoreSize(ACells.StoreSize);
    LIndex->SetPrimaryStoreSize(ACells.PrimaryStoreSize);
    LList->Add(std::move(LIndex));
  });
  LList->Sort();
  return LList;
}

// ---- TIndexTable ------------------------------------------------------------

// Appends rows to a table, one column builder per text column.
class TIndexTable::TBuilder
{
public:
  // AAscii: the whole table is ASCII, so no text needs checking.
  TBuilder(TIndexTable& ATable, bool AAscii)
      : FTable(ATable), FHealth(ATable.FHealth), FStatus(ATable.FStatus),
        FKnown(AAscii ? TUtf8Texts::TKnown::Ascii : TUtf8Texts::TKnown::Nothing)
  {
  }

  void Reserve(qsizetype ARows, qsizetype ANameBytes)
  {
    FTable.FNames.Reserve(ARows, ANameBytes);
    FTable.FUUIDs.Reserve(ARows, ARows * 22);
    FHealth.Reserve(ARows);
    FStatus.Reserve(ARows);
    for (std::vector<qint32>* LColumn : {&FTable.FPRI, &FTable.FRep})
      LColumn->reserve(static_cast<size_t>(ARows));
    for (std::vector<qint64>* LColumn : {&FTable.FDocCount, &FTable.FDeletedDocCount})
      LColumn->reserve(static_cast<size_t>(ARows));
    for (std::vector<double>* LColumn : {&FTable.FStoreSize, &FTable.FPrimaryStoreSize})
      LColumn->reserve(static_cast<size_t>(ARows));
  }

  void Add(const TIndexCells<QByteArrayView>& ACells)
  {
    FTable.FNames.Append(ACells.IndexName, FKnown);
    FTable.FUUIDs.Append(ACells.UUID, FKnown);
    FHealth.AppendUtf8(ACells.Health);
    FStatus.AppendUtf8(ACells.Status);
    FTable.FPRI.push_back(ACells.PRI);
    FTable.FRep.push_back(ACells.Rep);
    FTable.FDocCount.push_back(ACells.DocCount);
    FTable.FDeletedDocCount.push_back(ACells.DeletedDocCount);
    FTable.FStoreSize.push_back(ACells.StoreSize);
    FTable.FPrimaryStoreSize.push_back(ACells.PrimaryStoreSize);
  }

private:
  TIndexTable& FTable;
  TTextColumnBuilder FHealth;
  TTextColumnBuilder FStatus;
  TUtf8Texts::TKnown FKnown;
};

TElasticIndex TIndexTable::Row(int ARow) const
{
  TElasticIndex LIndex;
  LIndex.SetHealth(Health(ARow));
  LIndex.SetStatus(Status(ARow));
  LIndex.SetIndexName(IndexName(ARow));
  LIndex.SetUUID(UUID(ARow));
  LIndex.SetPRI(PRI(ARow));
  LIndex.SetRep(Rep(ARow));
  LIndex.SetDocCount(DocCount(ARow));
  LIndex.SetDeletedDocCount(DeletedDocCount(ARow));
  LIndex.SetStoreSize(StoreSize(ARow));
  LIndex.SetPrimaryStoreSize(PrimaryStoreSize(ARow));
  return LIndex;
}

bool TIndexTable::NameLess(int ALeft, int ARight) const
{
  const QByteArrayView LLeft = FNames.At(ALeft);
  const QByteArrayView LRight = FNames.At(ARight);
  // ASCII sorts by its bytes as by its UTF-16 code units.
  if (FNames.IsAscii())
  {
    const int LCompared = std::memcmp(LLeft.data(), LRight.data(), std::size_t(std::min(LLeft.size(), LRight.size())));
    return LCompared != 0 ? LCompared < 0 : LLeft.size() < LRight.size();
  }
  return CompareAsUtf16(LLeft, LRight) < 0;
}

int TIndexTable::Find(QStringView AIndexName) const
{
  // Stored names are valid UTF-8; a name with a lone surrogate is none of them.
  if (!AIndexName.isValidUtf16())
    return -1;
  const QByteArray LName = AIndexName.toUtf8();
  int LLow = 0;
  int LHigh = Count();
  while (LLow < LHigh)
  {
    const int LMiddle = LLow + (LHigh - LLow) / 2;
    if (CompareAsUtf16(FNames.At(LMiddle), LName) < 0)
      LLow = LMiddle + 1;
    else
      LHigh = LMiddle;
  }
  return LLow < Count() && FNames.At(LLow) == QByteArrayView(LName) ? LLow : -1;
}

qsizetype TIndexTable::Bytes() const
{
  return FNames.Bytes() + FUUIDs.Bytes() + FHealth.Bytes() + FStatus.Bytes() +
         qsizetype((FPRI.capacity() + FRep.capacity()) * sizeof(qint32) +
                   (FDocCount.capacity() + FDeletedDocCount.capacity()) * sizeof(qint64) +
                   (FStoreSize.capacity() + FPrimaryStoreSize.capacity()) * sizeof(double));
}

TIndexTable TIndexTable::Parse(QByteArrayView ACatData, int AMajorVersion)
{
  // The answer's text, as decoding it whole would give it.
  ACatData = WithoutByteOrderMark(ACatData);
  TIndexTable LTable;
  {
    TBuilder LBuilder(LTable, CatText::IsAscii(ACatData));
    // A row per line; its name a fifth of the line, or so.
    LBuilder.Reserve(CatText::CountLineFeeds(ACatData) + 1, ACatData.size() / 5);
    ParseIndexRows(ACatData, AMajorVersion, [&](const TIndexCells<QByteArrayView>& ACells) { LBuilder.Add(ACells); });
  }
  LTable.SortByName();
  return LTable;
}

void TIndexTable::SortByName()
{
  const int LCount = Count();
  bool LSorted = true;
  for (int I = 1; I < LCount && LSorted; ++I)
    LSorted = !NameLess(I, I - 1);
  if (LSorted)
    return;
  std::vector<int> LOrder(static_cast<size_t>(LCount));
  std::iota(LOrder.begin(), LOrder.end(), 0);
  std::stable_sort(LOrder.begin(), LOrder.end(), [this](int A, int B) { return NameLess(A, B); });
  FNames.Reorder(LOrder);
  FUUIDs.Reorder(LOrder);
  FHealth.Reorder(LOrder);
  FStatus.Reorder(LOrder);
  ReorderRows(FPRI, LOrder);
  ReorderRows(FRep, LOrder);
  ReorderRows(FDocCount, LOrder);
  ReorderRows(FDeletedDocCount, LOrder);
  ReorderRows(FStoreSize, LOrder);
  ReorderRows(FPrimaryStoreSize, LOrder);
}
