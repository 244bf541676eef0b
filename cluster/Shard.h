#pragma once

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
  // columns a server prints (from 8.11 on "dataset" between "store" and "ip").
  static QString CatResource();

  // Parses the text of "_cat/shards" as CatResource asks for it (no header
  // line). Lines that are not a shard row are skipped; the text never makes
  // the parse fail.
  static std::unique_ptr<TShardList> GetAll(const QString& AResponse);

  // A size as the server writes it ("230b", "12.5kb", "1.2mb", a bare number
  // of bytes) in bytes. The server's units are binary: 1kb = 1024 bytes, up to
  // "pb"; the unit's case does not matter. A text without a number gives 0.
  static double SizeToBytes(QStringView ASize);

private:
  std::vector<std::unique_ptr<TShard>> FList;
};

// Helpers shared by the parsers of the server's "_cat" tables.
namespace CatText
{
// Calls AOnLine for every line of AText (LF, CR LF or CR breaks; a final
// break does not make an empty last line).
template <class F> void ForEachLine(QStringView AText, F&& AOnLine)
{
  const qsizetype LLength = AText.size();
  qsizetype LStart = 0;
  while (LStart < LLength)
  {
    qsizetype LEnd = LStart;
    while (LEnd < LLength && AText[LEnd] != u'\n' && AText[LEnd] != u'\r')
      ++LEnd;
    AOnLine(AText.mid(LStart, LEnd - LStart));
    if (LEnd < LLength && AText[LEnd] == u'\r' && LEnd + 1 < LLength && AText[LEnd + 1] == u'\n')
      ++LEnd;
    LStart = LEnd + 1;
  }
}

// Splits ALine into the runs of characters above code 32. ATokens keeps its
// capacity between calls, so a parser reuses one vector for every line.
void Tokenize(QStringView ALine, std::vector<QStringView>& ATokens);

// A decimal integer of the given width, 0 when the text is not one or does not fit.
int ToInt32(QStringView AText);
qint64 ToInt64(QStringView AText);
}
