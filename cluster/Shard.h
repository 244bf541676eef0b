#pragma once

#include "cluster/CatTable.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

// One row of the cluster's "_cat/shards" table.
class TShard
{
public:
  // Nullptr gives empty texts, zero figures and a replica; an instance gives a copy.
  explicit TShard(const TShard* AShard = nullptr);

  const QString& IndexName() const { return FIndex; }
  void SetIndexName(const QString& AValue) { FIndex = AValue; }
  int ShardNumber() const { return FShardNumber; }
  void SetShardNumber(int AValue) { FShardNumber = AValue; }
  bool Primary() const { return FPrimary; }
  void SetPrimary(bool AValue) { FPrimary = AValue; }
  const QString& State() const { return FState; }
  void SetState(const QString& AValue) { FState = AValue; }
  // Documents in the shard; 0 when the table shows none (unassigned, still initialising).
  qint64 Documents() const { return FDocuments; }
  void SetDocuments(qint64 AValue) { FDocuments = AValue; }
  // Store size in bytes.
  double Store() const { return FStore; }
  void SetStore(double AValue) { FStore = AValue; }
  const QString& IP() const { return FIP; }
  void SetIP(const QString& AValue) { FIP = AValue; }
  // The node column as the server writes it; for a relocating shard this is
  // "source -> address id target", and node names may hold blanks.
  const QString& Node() const { return FNode; }
  void SetNode(const QString& AValue) { FNode = AValue; }

private:
  QString FIndex;
  int FShardNumber = 0;
  bool FPrimary = false;
  QString FState;
  qint64 FDocuments = 0;
  double FStore = 0;
  QString FIP;
  QString FNode;
};

// The shards of a cluster in the order of the "_cat/shards" table.
class TShardList
{
public:
  // Nullptr gives an empty list; a list gives a deep copy of it.
  explicit TShardList(const TShardList* AShardList = nullptr);

  int Count() const { return static_cast<int>(FList.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1; SetListItem frees the shard it replaces.
  TShard* GetListItem(int AIndex) const;
  void SetListItem(int AIndex, std::unique_ptr<TShard> AValue);
  TShard* Shards(int AIndex) const { return GetListItem(AIndex); }
  void SetShards(int AIndex, std::unique_ptr<TShard> AValue) { SetListItem(AIndex, std::move(AValue)); }

  void Add(std::unique_ptr<TShard> AValue);
  void Delete(int AIndex);
  void Clear();

  // The resource the shard table is requested with: "_cat/shards" naming
  // its columns ("h", which every server version knows), so that a row holds
  // the columns GetAll reads, in that order, whatever further default
  // columns a server prints (from 8.11 on "dataset" between "store" and
  // "ip"), with the store in exact bytes ("bytes=b") rather than rounded.
  static QString CatResource();

  // Parses the text of "_cat/shards" as CatResource asks for it (no header
  // line). Lines that are not a shard row are skipped; the text never makes
  // the parse fail.
  static std::unique_ptr<TShardList> GetAll(const QString& AResponse);

  // A size as the server writes it in bytes: a bare number of bytes (what
  // "bytes=b" asks for) as it stands, or a number with a unit ("230b",
  // "12.5kb", "1.2mb"). The server's units are binary: 1kb = 1024 bytes, up
  // to "pb"; the unit's case does not matter. A text without a number gives 0.
  static double SizeToBytes(QStringView ASize);
  static double SizeToBytes(QByteArrayView ASize);

private:
  std::vector<std::unique_ptr<TShard>> FList;
};

// The shard table of a cluster stored by column, for the shards page, which
// shows 250,000 shards and more: each distinct index name, state, address
// and node is stored once and the rows hold its number; the figures are in
// arrays. Rows keep the order of the table's lines.
class TShardTable
{
public:
  int Count() const { return FIndex.Count(); }

  const QString& IndexName(int ARow) const { return FIndex.At(ARow); }
  int ShardNumber(int ARow) const { return FShardNumber[static_cast<size_t>(ARow)]; }
  bool Primary(int ARow) const { return FPrimary[static_cast<size_t>(ARow)]; }
  const QString& State(int ARow) const { return FState.At(ARow); }
  qint64 Documents(int ARow) const { return FDocuments[static_cast<size_t>(ARow)]; }
  double Store(int ARow) const { return FStore[static_cast<size_t>(ARow)]; }
  const QString& IP(int ARow) const { return FIP.At(ARow); }
  const QString& Node(int ARow) const { return FNode.At(ARow); }

  // The text columns: index name, state, address and node.
  const TTextColumn& IndexColumn() const { return FIndex; }
  const TTextColumn& StateColumn() const { return FState; }
  const TTextColumn& IPColumn() const { return FIP; }
  const TTextColumn& NodeColumn() const { return FNode; }

  // One row as a shard object of its own.
  TShard Row(int ARow) const;
  // Memory held by the table, in bytes.
  qsizetype Bytes() const;

  // Parses the "_cat/shards" table as TShardList::GetAll does, from the
  // response's UTF-8 bytes.
  static TShardTable Parse(QByteArrayView AResponse);
  // The shards of a list, in its order.
  static TShardTable FromList(const TShardList& AList);

private:
  class TBuilder;

  TTextColumn FIndex;
  TTextColumn FState;
  TTextColumn FIP;
  TTextColumn FNode;
  std::vector<qint32> FShardNumber;
  std::vector<bool> FPrimary;
  std::vector<qint64> FDocuments;
  std::vector<double> FStore;
};
