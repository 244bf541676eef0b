#include "cluster/Shard.h"

#include "Common/Exceptions.h"
#include "cluster/ModelList.h"

#include <charconv>
#include <string_view>

namespace
{
using CatText::Code;

// A size cell: a number of bytes ("12015"), or digits (with an optional
// point) followed by letters, such as "31.1mb" or "260b".
template <class TView> bool IsSizeText(TView AText)
{
  qsizetype LPos = 0;
  while (LPos < AText.size() && ((Code(AText[LPos]) >= u'0' && Code(AText[LPos]) <= u'9') || Code(AText[LPos]) == u'.'))
    ++LPos;
  if (LPos == AText.size())
    return LPos > 0 && CatText::IsAllDigits(AText);
  if (LPos == 0)
    return false;
  for (; LPos < AText.size(); ++LPos)
  {
    const char16_t LChar = Code(AText[LPos]);
    if (!((LChar >= u'a' && LChar <= u'z') || (LChar >= u'A' && LChar <= u'Z')))
      return false;
  }
  return true;
}

// The cells of one shard row, as views of the text being parsed.
template <class TView> struct TShardCells
{
  TView Index;
  int ShardNumber = 0;
  bool Primary = false;
  TView State;
  qint64 Documents = 0;
  double Store = 0;
  TView IP;
  TView Node;
};

// Reads the tokens of one line (ATokens[0..ACount-1], of which the first
// eight at least can be looked at; the line ends at ALineEnd) into ACells;
// false for a line that is not a shard row.
//
// A row is: index, shard number, "p" or "r", state, then what the server
// knows of the shard: documents and store (absent while a shard has no
// statistics, such as an unassigned or an initialising one), the node's
// address and the node column. The node column is the rest of the line: node
// names may hold blanks, and a relocating shard shows "source -> address id
// target" there. So the row is read by what each cell looks like rather than
// by its number of blank-separated tokens.
template <class TView, class TTokens>
bool ReadShardRow(const TTokens& ATokens, std::size_t ACount, decltype(TView().data()) ALineEnd,
                  TShardCells<TView>& ACells)
{
  if (ACount < 4)
    return false;
  ACells = TShardCells<TView>();
  ACells.Index = ATokens[0];
  ACells.ShardNumber = CatText::ToInt32(TView(ATokens[1]));
  const TView LPrimary = ATokens[2];
  ACells.Primary = LPrimary.size() == 1 && (Code(LPrimary[0]) == u'p' || Code(LPrimary[0]) == u'P');
  ACells.State = ATokens[3];

  std::size_t LNext = 4;
  if (LNext < ACount && CatText::IsAllDigits(TView(ATokens[LNext])))
    ACells.Documents = CatText::ToInt64(TView(ATokens[LNext++]));
  if (LNext < ACount && IsSizeText(TView(ATokens[LNext])))
  {
    const TView LStore = ATokens[LNext++];
    if (!CatText::BareBytes(LStore, ACells.Store))
      ACells.Store = TShardList::SizeToBytes(LStore);
  }
  if (LNext < ACount)
    ACells.IP = ATokens[LNext++];
  if (LNext < ACount)
  {
    // From the start of the node's first token to the end of the line.
    ACells.Node = CatText::TrimEnd(TView(TView(ATokens[LNext]).data(), ALineEnd));
  }
  return true;
}

// The rows of the table's text, read line by line.
template <class F> void ParseShardRows(QStringView AResponse, F&& AOnRow)
{
  std::vector<QStringView> LTokens;
  TShardCells<QStringView> LCells;
  CatText::ForEachLine(AResponse,
                       [&](QStringView ALine)
                       {
                         CatText::Tokenize(ALine, LTokens);
                         if (ReadShardRow(LTokens, LTokens.size(), ALine.data() + ALine.size(), LCells))
                           AOnRow(LCells);
                       });
}

// The same from the table's UTF-8 bytes, in one pass of the line scanner.
template <class F> void ParseShardRows(QByteArrayView AResponse, F&& AOnRow)
{
  CatText::TLineScanner LScanner(AResponse);
  TShardCells<QByteArrayView> LCells;
  while (LScanner.Next())
  {
    const QByteArrayView LLine = LScanner.Line();
    if (ReadShardRow(LScanner, static_cast<std::size_t>(LScanner.Count()), LLine.data() + LLine.size(), LCells))
      AOnRow(LCells);
  }
}

template <class TView> double SizeTextToBytes(TView ASize)
{
  // A bare number of bytes, as the tables give it when asked for bytes.
  double LBytes = 0;
  if (CatText::BareBytes(ASize, LBytes))
    return LBytes;
  // The number's characters and the unit's characters, each in their order;
  // a size text is short, so both fit small buffers without allocating.
  char LNumber[64] = {};
  char LUnit[8] = {};
  std::size_t LNumberLength = 0;
  std::size_t LUnitLength = 0;
  bool LUnitKnown = true;
  for (qsizetype I = 0; I < ASize.size(); ++I)
  {
    const char16_t LCode = Code(ASize[I]);
    if ((LCode >= u'0' && LCode <= u'9') || LCode == u'.')
    {
      if (LNumberLength == sizeof(LNumber))
        return 0;
      LNumber[LNumberLength++] = char(LCode);
    }
    else if (LUnitLength < sizeof(LUnit) && LCode < 128)
      LUnit[LUnitLength++] = char(LCode >= u'A' && LCode <= u'Z' ? LCode + 32 : LCode);
    else
      LUnitKnown = false;  // too long, or outside ASCII: no unit of ours
  }
  double LValue = 0;
  const auto [LEnd, LError] = std::from_chars(LNumber, LNumber + LNumberLength, LValue, std::chars_format::fixed);
  if (LNumberLength == 0 || LError != std::errc() || LEnd != LNumber + LNumberLength)
    return 0;
  const std::string_view LUnitText(LUnit, LUnitKnown ? LUnitLength : 0);
  double LFactor = 1;
  if (LUnitText == "kb")
    LFactor = 1024.0;
  else if (LUnitText == "mb")
    LFactor = 1024.0 * 1024.0;
  else if (LUnitText == "gb")
    LFactor = 1024.0 * 1024.0 * 1024.0;
  else if (LUnitText == "tb")
    LFactor = 1024.0 * 1024.0 * 1024.0 * 1024.0;
  else if (LUnitText == "pb")
    LFactor = 1024.0 * 1024.0 * 1024.0 * 1024.0 * 1024.0;
  return LValue * LFactor;
}
} // namespace

TShard::TShard(const TShard* AShard)
{
  if (AShard)
    *this = *AShard;
}

TShardList::TShardList(const TShardList* AShardList)
{
  if (!AShardList)
    return;
  AppendCopies(AShardList->FList, FList);
}

TShard* TShardList::GetListItem(int AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TShardList::SetListItem(int AIndex, std::unique_ptr<TShard> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TShardList::Add(std::unique_ptr<TShard> AValue)
{
  FList.push_back(std::move(AValue));
}

void TShardList::Delete(int AIndex)
{
  DeleteItemAt(FList, AIndex);
}

void TShardList::Clear()
{
  FList.clear();
}

QString TShardList::CatResource()
{
  return QStringLiteral("_cat/shards?h=index,shard,prirep,state,docs,store,ip,node&bytes=b");
}

std::unique_ptr<TShardList> TShardList::GetAll(const QString& AResponse)
{
  auto LList = std::make_unique<TShardList>();
  ParseShardRows(QStringView(AResponse), [&](const TShardCells<QStringView>& ACells) {
    auto LShard = std::make_unique<TShard>();
    LShard->SetIndexName(ACells.Index.toString());
    LShard->SetShardNumber(ACells.ShardNumber);
    LShard->SetPrimary(ACells.Primary);
    LShard->SetState(ACells.State.toString());
    LShard->SetDocuments(ACells.Documents);
    LShard->SetStore(ACells.Store);
    LShard->SetIP(ACells.IP.toString());
    LShard->SetNode(ACells.Node.toString());
    LList->Add(std::move(LShard));
  });
  return LList;
}

double TShardList::SizeToBytes(QStringView ASize)
{
  return SizeTextToBytes(ASize);
}

double TShardList::SizeToBytes(QByteArrayView ASize)
{
  return SizeTextToBytes(ASize);
}

// ---- TShardTable --------------------------------------------------------------

// Appends rows to a table, one column builder per text column.
class TShardTable::TBuilder
{
public:
  explicit TBuilder(TShardTable& ATable)
      : FTable(ATable), FIndex(ATable.FIndex), FState(ATable.FState), FIP(ATable.FIP), FNode(ATable.FNode)
  {
  }

  void Reserve(qsizetype ARows)
  {
    for (TTextColumnBuilder* LColumn : {&FIndex, &FState, &FIP, &FNode})
      LColumn->Reserve(ARows);
    FTable.FShardNumber.reserve(static_cast<size_t>(ARows));
    FTable.FPrimary.reserve(static_cast<size_t>(ARows));
    FTable.FDocuments.reserve(static_cast<size_t>(ARows));
    FTable.FStore.reserve(static_cast<size_t>(ARows));
  }

  template <class TView> void Add(const TShardCells<TView>& ACells)
  {
    Append(FIndex, ACells.Index);
    Append(FState, ACells.State);
    Append(FIP, ACells.IP);
    Append(FNode, ACells.Node);
    FTable.FShardNumber.push_back(ACells.ShardNumber);
    FTable.FPrimary.push_back(ACells.Primary);
    FTable.FDocuments.push_back(ACells.Documents);
    FTable.FStore.push_back(ACells.Store);
  }

private:
  static void Append(TTextColumnBuilder& AColumn, QStringView AText) { AColumn.Append(AText); }
  static void Append(TTextColumnBuilder& AColumn, QByteArrayView AText) { AColumn.AppendUtf8(AText); }

  TShardTable& FTable;
  TTextColumnBuilder FIndex;
  TTextColumnBuilder FState;
  TTextColumnBuilder FIP;
  TTextColumnBuilder FNode;
};

TShard TShardTable::Row(int ARow) const
{
  TShard LShard;
  LShard.SetIndexName(IndexName(ARow));
  LShard.SetShardNumber(ShardNumber(ARow));
  LShard.SetPrimary(Primary(ARow));
  LShard.SetState(State(ARow));
  LShard.SetDocuments(Documents(ARow));
  LShard.SetStore(Store(ARow));
  LShard.SetIP(IP(ARow));
  LShard.SetNode(Node(ARow));
  return LShard;
}

qsizetype TShardTable::Bytes() const
{
  return FIndex.Bytes() + FState.Bytes() + FIP.Bytes() + FNode.Bytes() +
         qsizetype(FShardNumber.capacity() * sizeof(qint32) + FPrimary.capacity() / 8 +
                   FDocuments.capacity() * sizeof(qint64) + FStore.capacity() * sizeof(double));
}

TShardTable TShardTable::Parse(QByteArrayView AResponse)
{
  // The answer's text, as decoding it whole would give it.
  AResponse = WithoutByteOrderMark(AResponse);
  TShardTable LTable;
  TBuilder LBuilder(LTable);
  LBuilder.Reserve(CatText::CountLineFeeds(AResponse) + 1);
  ParseShardRows(AResponse, [&](const TShardCells<QByteArrayView>& ACells) { LBuilder.Add(ACells); });
  return LTable;
}

TShardTable TShardTable::FromList(const TShardList& AList)
{
  TShardTable LTable;
  TBuilder LBuilder(LTable);
  LBuilder.Reserve(AList.Count());
  for (int I = 0; I < AList.Count(); ++I)
  {
    const TShard& LShard = *AList.Shards(I);
    TShardCells<QStringView> LCells;
    LCells.Index = LShard.IndexName();
    LCells.ShardNumber = LShard.ShardNumber();
    LCells.Primary = LShard.Primary();
    LCells.State = LShard.State();
    LCells.Documents = LShard.Documents();
    LCells.Store = LShard.Store();
    LCells.IP = LShard.IP();
    LCells.Node = LShard.Node();
    LBuilder.Add(LCells);
  }
  return LTable;
}
