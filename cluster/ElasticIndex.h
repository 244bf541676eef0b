#pragma once

#include "cluster/CatTable.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

// One row of the cluster's "_cat/indices" table.
class TElasticIndex
{
public:
  // Nullptr gives empty texts and zero figures; an instance gives a copy.
  explicit TElasticIndex(const TElasticIndex* AElasticIndex = nullptr);

  // The health column as sent; empty for a closed index on servers that show none.
  const QString& Health() const { return FHealth; }
  void SetHealth(const QString& AValue) { FHealth = AValue; }
  // "open" or "close" as sent.
  const QString& Status() const { return FStatus; }
  void SetStatus(const QString& AValue) { FStatus = AValue; }
  const QString& IndexName() const { return FIndexName; }
  void SetIndexName(const QString& AValue) { FIndexName = AValue; }
  // Empty for clusters of major versions 1 and 2, whose table has no such column.
  const QString& UUID() const { return FUUID; }
  void SetUUID(const QString& AValue) { FUUID = AValue; }
  int PRI() const { return FPRI; }
  void SetPRI(int AValue) { FPRI = AValue; }
  int Rep() const { return FRep; }
  void SetRep(int AValue) { FRep = AValue; }
  qint64 DocCount() const { return FDocCount; }
  void SetDocCount(qint64 AValue) { FDocCount = AValue; }
  qint64 DeletedDocCount() const { return FDeletedDocCount; }
  void SetDeletedDocCount(qint64 AValue) { FDeletedDocCount = AValue; }
  // Sizes in kilobytes of 1000 bytes: the exact bytes the server holds divided by 1000.
  double StoreSize() const { return FStoreSize; }
  void SetStoreSize(double AValue) { FStoreSize = AValue; }
  double PrimaryStoreSize() const { return FPrimaryStoreSize; }
  void SetPrimaryStoreSize(double AValue) { FPrimaryStoreSize = AValue; }

private:
  QString FHealth;
  QString FStatus;
  QString FIndexName;
  QString FUUID;
  int FPRI = 0;
  int FRep = 0;
  qint64 FDocCount = 0;
  qint64 FDeletedDocCount = 0;
  double FStoreSize = 0;
  double FPrimaryStoreSize = 0;
};

// The indices of a cluster, sorted by name.
class TElasticIndices
{
public:
  // Nullptr gives an empty list; a list gives a deep copy of it in its order.
  explicit TElasticIndices(const TElasticIndices* AElasticIndices = nullptr);

  int Count() const { return static_cast<int>(FIndices.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1; SetIndex frees the row it replaces.
  TElasticIndex* GetIndex(int AIndex) const;
  void SetIndex(int AIndex, std::unique_ptr<TElasticIndex> AValue);
  TElasticIndex* Indices(int AIndex) const { return GetIndex(AIndex); }
  void SetIndices(int AIndex, std::unique_ptr<TElasticIndex> AValue) { SetIndex(AIndex, std::move(AValue)); }

  void Add(std::unique_ptr<TElasticIndex> AValue);
  void Clear();
  // Ascending by IndexName in ordinal order of UTF-16 code units (case-sensitive, no locale).
  void Sort();

  // The resource the index table of a cluster of that major version is
  // requested with: "_cat/indices" naming its columns ("h"), so that a row
  // holds the columns GetAll reads whatever further default columns a server
  // prints (from 8.11 on "dataset.size"), with sizes in exact bytes
  // ("bytes=b") rather than rounded to a unit. Servers before 5 have no "uuid".
  static QString CatResource(int AMajorVersion);

  // Parses the text of "_cat/indices" (sent without "v", so no header line)
  // of a cluster of the given major version into a new sorted list. Lines it
  // cannot use are skipped and figures it cannot read are 0; a major version
  // below 1 or of 3 or 4 gives an empty list.
  static std::unique_ptr<TElasticIndices> GetAll(const QString& ACatData, int AMajorVersion);

private:
  std::vector<std::unique_ptr<TElasticIndex>> FIndices;
};

// The index list of a cluster stored by column, for the cluster tree, which
// shows 100,000 indices and more: names and identifiers in one buffer each,
// kept as the UTF-8 bytes of the response and decoded only when asked for
// (the tree asks for the rows it paints), health and status as codes over
// their few distinct texts, the figures in arrays. Rows are in ascending
// ordinal order of name (UTF-16 code units), as TElasticIndices keeps them.
class TIndexTable
{
public:
  int Count() const { return FNames.Count(); }

  QString IndexName(int ARow) const { return FNames.Text(ARow); }
  QString UUID(int ARow) const { return FUUIDs.Text(ARow); }
  // The name's UTF-8 bytes, as the response gave them.
  QByteArrayView IndexNameUtf8(int ARow) const { return FNames.At(ARow); }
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

  // Parses the "_cat/indices" table as TElasticIndices::GetAll does, from
  // the response's UTF-8 bytes.
  static TIndexTable Parse(QByteArrayView ACatData, int AMajorVersion);

private:
  class TBuilder;
  friend class TBuilder;
  // Ascending by name in ordinal order of UTF-16 code units; rows that
  // arrive in that order are left as they are.
  void SortByName();
  bool NameLess(int ALeft, int ARight) const;

  TUtf8Texts FNames;
  TUtf8Texts FUUIDs;
  TTextColumn FHealth;
  TTextColumn FStatus;
  std::vector<qint32> FPRI;
  std::vector<qint32> FRep;
  std::vector<qint64> FDocCount;
  std::vector<qint64> FDeletedDocCount;
  std::vector<double> FStoreSize;
  std::vector<double> FPrimaryStoreSize;
};
