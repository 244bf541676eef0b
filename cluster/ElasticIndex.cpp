#include "cluster/ElasticIndex.h"

#include "Common/Exceptions.h"
#include "cluster/ModelList.h"
#include "cluster/Shard.h"

#include <algorithm>
#include <numeric>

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
             ? QStringLiteral("_cat/indices?h=health,status,index,pri,rep,docs.count,docs.deleted,store.size,pri.store.size")
             : QStringLiteral(
                   "_cat/indices?h=health,status,index,uuid,pri,rep,docs.count,docs.deleted,store.size,pri.store.size");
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

template <class TView> double SizeToKilobytes(TView AToken)
{
  return TShardList::SizeToBytes(AToken) / 1024.0;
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
//
// Returns false for a major version whose table is not known (no rows).
template <class TView, class F> bool ParseIndexRows(TView ACatData, int AMajorVersion, F&& AOnRow)
{
  bool LHasUUID = false;
  bool LExtraColumns = false;
  if (AMajorVersion == 1 || AMajorVersion == 2)
    LHasUUID = false;
  else if (AMajorVersion >= 5 && AMajorVersion <= 7)
    LHasUUID = true;
  else if (AMajorVersion >= 8)
  {
    LHasUUID = true;
    LExtraColumns = true;
  }
  else
    return false;

  constexpr std::size_t CFullFigures = 6;
  std::vector<TView> LTokens;
  CatText::ForEachLine(ACatData, [&](TView ALine) {
    CatText::Tokenize(ALine, LTokens);
    if (LTokens.empty())
      return;
    // The health cell is empty exactly when the line starts with the status.
    const std::size_t LStatus = IsStatusWord(LTokens[0]) ? 0 : 1;
    const std::size_t LFirstFigure = LStatus + 2 + (LHasUUID ? 1 : 0);
    if (LTokens.size() < LFirstFigure)
      return;
    const std::size_t LFigures = LTokens.size() - LFirstFigure;
    const bool LFull = LFigures == CFullFigures || (LExtraColumns && LFigures > CFullFigures);
    const bool LShort = LFigures <= 2 && IsStatusWord(LTokens[LStatus]);
    if (!LFull && !LShort)
      return;

    TIndexCells<TView> LCells;
    if (LStatus == 1)
      LCells.Health = LTokens[0];
    LCells.Status = LTokens[LStatus];
    LCells.IndexName = LTokens[LStatus + 1];
    if (LHasUUID)
      LCells.UUID = LTokens[LStatus + 2];
    const TView* LFigure = LTokens.data() + LFirstFigure;
    if (LFigures >= 1)
      LCells.PRI = CatText::ToInt32(LFigure[0]);
    if (LFigures >= 2)
      LCells.Rep = CatText::ToInt32(LFigure[1]);
    if (LFull)
    {
      LCells.DocCount = CatText::ToInt64(LFigure[2]);
      LCells.DeletedDocCount = CatText::ToInt64(LFigure[3]);
      LCells.StoreSize = SizeToKilobytes(LFigure[4]);
      LCells.PrimaryStoreSize = SizeToKilobytes(LFigure[5]);
    }
    AOnRow(LCells);
  });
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
  explicit TBuilder(TIndexTable& ATable) : FTable(ATable), FHealth(ATable.FHealth), FStatus(ATable.FStatus) {}

  void Reserve(qsizetype ARows, qsizetype ANameChars)
  {
    FTable.FNames.Reserve(ARows, ANameChars);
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
    FTable.FNames.AppendUtf8(ACells.IndexName);
    FTable.FUUIDs.AppendUtf8(ACells.UUID);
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
};

TElasticIndex TIndexTable::Row(int ARow) const
{
  TElasticIndex LIndex;
  LIndex.SetHealth(Health(ARow));
  LIndex.SetStatus(Status(ARow));
  LIndex.SetIndexName(IndexName(ARow).toString());
  LIndex.SetUUID(UUID(ARow).toString());
  LIndex.SetPRI(PRI(ARow));
  LIndex.SetRep(Rep(ARow));
  LIndex.SetDocCount(DocCount(ARow));
  LIndex.SetDeletedDocCount(DeletedDocCount(ARow));
  LIndex.SetStoreSize(StoreSize(ARow));
  LIndex.SetPrimaryStoreSize(PrimaryStoreSize(ARow));
  return LIndex;
}

int TIndexTable::Find(QStringView AIndexName) const
{
  int LLow = 0;
  int LHigh = Count();
  while (LLow < LHigh)
  {
    const int LMiddle = LLow + (LHigh - LLow) / 2;
    if (IndexName(LMiddle) < AIndexName)
      LLow = LMiddle + 1;
    else
      LHigh = LMiddle;
  }
  return LLow < Count() && IndexName(LLow) == AIndexName ? LLow : -1;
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
  TIndexTable LTable;
  {
    TBuilder LBuilder(LTable);
    // A row is some 80 to 150 bytes, its name a fifth of it.
    LBuilder.Reserve(ACatData.size() / 80, ACatData.size() / 5);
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
    LSorted = !(IndexName(I) < IndexName(I - 1));
  if (LSorted)
    return;
  std::vector<int> LOrder(static_cast<size_t>(LCount));
  std::iota(LOrder.begin(), LOrder.end(), 0);
  // QStringView's operator< compares UTF-16 code units: ordinal, case-sensitive, no locale.
  std::stable_sort(LOrder.begin(), LOrder.end(), [this](int A, int B) { return IndexName(A) < IndexName(B); });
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
