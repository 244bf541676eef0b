#pragma once

#include "cluster/CatTable.h"

#include <QString>
#include <QStringView>

#include <vector>

class TElasticIndex;
class TElasticIndices;

// The index list of a cluster stored by column, for the cluster tree, which
// shows 100,000 indices and more: names and identifiers in one buffer each,
// health and status as codes over their few distinct texts, the figures in
// arrays. Rows are in ascending ordinal order of name, as TElasticIndices
// keeps them.
class TIndexTable
{
public:
  int Count() const { return FNames.Count(); }

  QStringView IndexName(int ARow) const { return FNames.At(ARow); }
  QStringView UUID(int ARow) const { return FUUIDs.At(ARow); }
  const QString& Health(int ARow) const { return FHealth.At(ARow); }
  const QString& Status(int ARow) const { return FStatus.At(ARow); }
  const TTextColumn& HealthColumn() const { return FHealth; }
  int PRI(int ARow) const { return FPRI[static_cast<size_t>(ARow)]; }
  int Rep(int ARow) const { return FRep[static_cast<size_t>(ARow)]; }
  qint64 DocCount(int ARow) const { return FDocCount[static_cast<size_t>(ARow)]; }
  qint64 DeletedDocCount(int ARow) const { return FDeletedDocCount[static_cast<size_t>(ARow)]; }
  double StoreSize(int ARow) const { return FStoreSize[static_cast<size_t>(ARow)]; }
  double PrimaryStoreSize(int ARow) const { return FPrimaryStoreSize[static_cast<size_t>(ARow)]; }

  // One row as an index object of its own.
  TElasticIndex Row(int ARow) const;
  // The row of an index name; -1 when there is none.
  int Find(QStringView AIndexName) const;
  // Memory held by the table, in bytes.
  qsizetype Bytes() const;

  // The rows of a list, in its order.
  static TIndexTable FromList(const TElasticIndices& AList);

private:
  class TBuilder;
  friend class TBuilder;
  // Ascending by name in ordinal order of UTF-16 code units; rows that
  // arrive in that order are left as they are.
  void SortByName();

  TTextBuffer FNames;
  TTextBuffer FUUIDs;
  TTextColumn FHealth;
  TTextColumn FStatus;
  std::vector<qint32> FPRI;
  std::vector<qint32> FRep;
  std::vector<qint64> FDocCount;
  std::vector<qint64> FDeletedDocCount;
  std::vector<double> FStoreSize;
  std::vector<double> FPrimaryStoreSize;
};
