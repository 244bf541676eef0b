/*
 * Builds a column-wise index table from a list, orders it by name, looks rows up and hands them
 * back as objects. FromList fills the columns through TBuilder and then calls SortByName, whose
 * order Find's binary search depends on. A row is one position shared by all ten columns, so code
 * that adds or moves rows must treat every column alike.
 */
#include "cluster/IndexTable.h"

#include "cluster/ElasticIndex.h"

#include <algorithm>
#include <numeric>

// Appends rows to a table, one column builder per text column.
class TIndexTable::TBuilder
{
public:
  explicit TBuilder(TIndexTable& ATable) : FTable(ATable), FHealth(ATable.FHealth), FStatus(ATable.FStatus) {}

  void Add(const TElasticIndex& AIndex)
  {
    FTable.FNames.Append(AIndex.IndexName());
    FTable.FUUIDs.Append(AIndex.UUID());
    FHealth.Append(AIndex.Health());
    FStatus.Append(AIndex.Status());
    FTable.FPRI.push_back(AIndex.PRI());
    FTable.FRep.push_back(AIndex.Rep());
    FTable.FDocCount.push_back(AIndex.DocCount());
    FTable.FDeletedDocCount.push_back(AIndex.DeletedDocCount());
    FTable.FStoreSize.push_back(AIndex.StoreSize());
    FTable.FPrimaryStoreSize.push_back(AIndex.PrimaryStoreSize());
  }

private:
  TIndexTable& FTable;
  TTextColumnBuilder FHealth;
  TTextColumnBuilder FStatus;
};

TElasticIndex TIndexTable::Row(int ARow) const
{
  // ARow must lie in 0..Count()-1, as the figure arrays are read without a bounds check.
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
  // Narrows to the first name not below AIndexName, so duplicates give their first row. With a, c,
  // e, looking for "d" ends at row 2, where "e" differs, and gives -1.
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
  // Capacities, not sizes, so room reserved by growth counts too.
  return FNames.Bytes() + FUUIDs.Bytes() + FHealth.Bytes() + FStatus.Bytes() +
         qsizetype((FPRI.capacity() + FRep.capacity()) * sizeof(qint32) +
                   (FDocCount.capacity() + FDeletedDocCount.capacity()) * sizeof(qint64) +
                   (FStoreSize.capacity() + FPrimaryStoreSize.capacity()) * sizeof(double));
}

TIndexTable TIndexTable::FromList(const TElasticIndices& AList)
{
  TIndexTable LTable;
  {
    // The block ends the builder, which refers to the table, before the rows are moved.
    TBuilder LBuilder(LTable);
    for (int I = 0; I < AList.Count(); ++I)
      LBuilder.Add(*AList.Indices(I));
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
  // Sorts row numbers only: names c, a, b give 1, 2, 0. Equal names keep their list order.
  std::vector<int> LOrder(static_cast<size_t>(LCount));
  std::iota(LOrder.begin(), LOrder.end(), 0);
  // QStringView's operator< compares UTF-16 code units: ordinal, case-sensitive, no locale.
  std::stable_sort(LOrder.begin(), LOrder.end(), [this](int A, int B) { return IndexName(A) < IndexName(B); });
  // The comparison reads FNames, so it may move only after the sort.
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
