#include "cluster/Shard.h"

#include "Common/Exceptions.h"
#include "cluster/ModelList.h"

#include <charconv>
#include <string_view>

namespace CatText
{
void Tokenize(QStringView ALine, std::vector<QStringView>& ATokens)
{
  ATokens.clear();
  const qsizetype LLength = ALine.size();
  qsizetype LPos = 0;
  while (LPos < LLength)
  {
    while (LPos < LLength && ALine[LPos].unicode() <= 32)
      ++LPos;
    const qsizetype LStart = LPos;
    while (LPos < LLength && ALine[LPos].unicode() > 32)
      ++LPos;
    if (LPos > LStart)
      ATokens.push_back(ALine.mid(LStart, LPos - LStart));
  }
}

int ToInt32(QStringView AText)
{
  bool LOk = false;
  const int LValue = AText.toInt(&LOk, 10);
  return LOk ? LValue : 0;
}

qint64 ToInt64(QStringView AText)
{
  bool LOk = false;
  const qint64 LValue = AText.toLongLong(&LOk, 10);
  return LOk ? LValue : 0;
}
}

namespace
{
bool IsAllDigits(QStringView AText)
{
  if (AText.isEmpty())
    return false;
  for (QChar LChar : AText)
  {
    if (LChar < u'0' || LChar > u'9')
      return false;
  }
  return true;
}

// A size cell: digits (with an optional point) followed by letters, such as "31.1mb" or "260b".
bool IsSizeText(QStringView AText)
{
  qsizetype LPos = 0;
  while (LPos < AText.size() && ((AText[LPos] >= u'0' && AText[LPos] <= u'9') || AText[LPos] == u'.'))
    ++LPos;
  if (LPos == 0 || LPos == AText.size())
    return false;
  for (; LPos < AText.size(); ++LPos)
  {
    const QChar LChar = AText[LPos];
    if (!((LChar >= u'a' && LChar <= u'z') || (LChar >= u'A' && LChar <= u'Z')))
      return false;
  }
  return true;
}
}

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
  return QStringLiteral("_cat/shards?h=index,shard,prirep,state,docs,store,ip,node");
}

// A row is: index, shard number, "p" or "r", state, then what the server
// knows of the shard: documents and store (absent while a shard has no
// statistics, such as an unassigned or an initialising one), the node's
// address and the node column. The node column is the rest of the line: node
// names may hold blanks, and a relocating shard shows "source -> address id
// target" there. So the row is read by what each cell looks like rather than
// by its number of blank-separated tokens.
std::unique_ptr<TShardList> TShardList::GetAll(const QString& AResponse)
{
  auto LList = std::make_unique<TShardList>();
  std::vector<QStringView> LTokens;
  CatText::ForEachLine(AResponse, [&](QStringView ALine) {
    CatText::Tokenize(ALine, LTokens);
    if (LTokens.size() < 4)
      return;
    auto LShard = std::make_unique<TShard>();
    LShard->SetIndexName(LTokens[0].toString());
    LShard->SetShardNumber(CatText::ToInt32(LTokens[1]));
    LShard->SetPrimary(LTokens[2].compare(u"P", Qt::CaseInsensitive) == 0);
    LShard->SetState(LTokens[3].toString());

    std::size_t LNext = 4;
    if (LNext < LTokens.size() && IsAllDigits(LTokens[LNext]))
      LShard->SetDocuments(CatText::ToInt64(LTokens[LNext++]));
    if (LNext < LTokens.size() && IsSizeText(LTokens[LNext]))
      LShard->SetStore(SizeToBytes(LTokens[LNext++]));
    if (LNext < LTokens.size())
      LShard->SetIP(LTokens[LNext++].toString());
    if (LNext < LTokens.size())
    {
      // From the start of the node's first token to the end of the line, trimmed.
      const qsizetype LFrom = LTokens[LNext].data() - ALine.data();
      LShard->SetNode(ALine.mid(LFrom).trimmed().toString());
    }
    LList->Add(std::move(LShard));
  });
  return LList;
}

double TShardList::SizeToBytes(QStringView ASize)
{
  // The number's characters and the unit's characters, each in their order;
  // a size text is short, so both fit small buffers without allocating.
  char LNumber[64] = {};
  char LUnit[8] = {};
  std::size_t LNumberLength = 0;
  std::size_t LUnitLength = 0;
  bool LUnitKnown = true;
  for (QChar LChar : ASize)
  {
    const char16_t LCode = LChar.unicode();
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
