#include "cluster/Alias.h"

#include "Common/Exceptions.h"
#include "Common/Utilities.h"
#include "cluster/EndPointClient.h"
#include "cluster/ModelList.h"
#include "cluster/Shard.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <numeric>
#include <string_view>
#include <type_traits>
#include <unordered_map>

// --- TAction -----------------------------------------------------------------

QString TAction::GetListItem(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count())
    throw EArgumentOutOfRange::ForIndex(AIndex, Count());
  return FIndices.at(AIndex);
}

void TAction::SetListItem(int AIndex, const QString& AValue)
{
  if (AIndex < 0 || AIndex >= Count())
    throw EArgumentOutOfRange::ForIndex(AIndex, Count());
  FIndices[AIndex] = AValue;
}

void TAction::Add(const QString& AValue)
{
  FIndices.append(AValue);
}

void TAction::Delete(int AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    throw EArgumentOutOfRange::ForIndex(AIndex, Count());
  FIndices.removeAt(AIndex);
}

int TAction::IndexOf(const QString& AValue) const
{
  for (int LIndex = 0; LIndex < Count(); ++LIndex)
  {
    if (FIndices.at(LIndex).compare(AValue, Qt::CaseInsensitive) == 0)
      return LIndex;
  }
  return -1;
}

TJsonValue TAction::ToJsonObject() const
{
  TJsonValue LObject = TJsonValue::MakeObject();
  TJsonValue LIndices = TJsonValue::MakeArray();
  for (const QString& LName : FIndices)
    LIndices.Append(TJsonValue::MakeString(LName));
  LObject.Add(QStringLiteral("indices"), std::move(LIndices));
  LObject.Add(QStringLiteral("alias"), TJsonValue::MakeString(FAliasName));
  if (!FFilter.trimmed().isEmpty())
  {
    TJsonValue LFilter;
    try
    {
      LFilter = TJsonValue::Parse(FFilter);
    }
    catch (const EJsonParseError&)
    {
      throw EError(QStringLiteral("Invalid Filter"));
    }
    if (!LFilter.IsObject())
      throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    LObject.Add(QStringLiteral("filter"), std::move(LFilter));
  }
  if (FWriteIndex)
    LObject.Add(QStringLiteral("is_write_index"), TJsonValue::MakeBool(true));
  return LObject;
}

QString TAction::ToJsonString() const
{
  return ToJsonObject().ToJson();
}

// --- TAliasActionList ----------------------------------------------------------

TAliasActionList::TAliasActionList() : FRemove(std::make_unique<TAction>()), FAdd(std::make_unique<TAction>()) {}

namespace
{
// Appends {"<kind>": action} to AActions; for a server of major version 1,
// which reads one index name from "index" and ignores "indices", one such
// object for each index, "index" in the place of "indices".
void AppendAction(TJsonValue& AActions, const QString& AKind, const TAction& AAction, int AMajorVersion)
{
  TJsonValue LAction = AAction.ToJsonObject();
  std::vector<TJsonValue> LBodies;
  if (AMajorVersion == 1)
  {
    for (const TJsonValue& LName : LAction.Find(u"indices")->Elements())
    {
      TJsonValue LBody = TJsonValue::MakeObject();
      LBody.Add(QStringLiteral("index"), LName);
      for (const TJsonValue::TMember& LMember : LAction.Members())
        if (LMember.first != u"indices")
          LBody.Add(LMember.first, LMember.second);
      LBodies.push_back(std::move(LBody));
    }
  }
  else
    LBodies.push_back(std::move(LAction));
  for (TJsonValue& LBody : LBodies)
  {
    TJsonValue LItem = TJsonValue::MakeObject();
    LItem.Add(AKind, std::move(LBody));
    AActions.Append(std::move(LItem));
  }
}
} // namespace

TJsonValue TAliasActionList::ToJsonObject(int AMajorVersion) const
{
  TJsonValue LActions = TJsonValue::MakeArray();
  if (FRemove->Count() > 0)
    AppendAction(LActions, QStringLiteral("remove"), *FRemove, AMajorVersion);
  if (FAdd->Count() > 0)
    AppendAction(LActions, QStringLiteral("add"), *FAdd, AMajorVersion);
  TJsonValue LBody = TJsonValue::MakeObject();
  LBody.Add(QStringLiteral("actions"), std::move(LActions));
  return LBody;
}

QString TAliasActionList::ToJsonString(int AMajorVersion) const
{
  return ToJsonObject(AMajorVersion).ToJson();
}

// --- TAlias ------------------------------------------------------------------

TAlias::TAlias(const QString& AAliasName) : FAliasName(AAliasName) {}

QString TAlias::IndexAliasResource(const QString& AIndexName, const QString& AAliasName)
{
  return TEndpointClient::EncodeSegment(AIndexName) + QStringLiteral("/_alias/") +
         TEndpointClient::EncodeSegment(AAliasName);
}

// --- TAliasList --------------------------------------------------------------

TAliasList::TAliasList(const TAliasList* AAliasList)
{
  if (!AAliasList)
    return;
  FList.reserve(AAliasList->FList.size());
  for (const auto& LAlias : AAliasList->FList)
    FList.push_back(std::make_unique<TAlias>(*LAlias));
}

TAlias* TAliasList::GetListItem(int AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TAliasList::SetListItem(int AIndex, std::unique_ptr<TAlias> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TAliasList::Add(std::unique_ptr<TAlias> AValue)
{
  FList.push_back(std::move(AValue));
}

void TAliasList::Delete(int AIndex)
{
  DeleteItemAt(FList, AIndex);
}

void TAliasList::Clear()
{
  FList.clear();
}

int TAliasList::IndexOf(const QString& AAliasName) const
{
  for (int LIndex = 0; LIndex < Count(); ++LIndex)
  {
    if (FList[static_cast<std::size_t>(LIndex)]->AliasName() == AAliasName)
      return LIndex;
  }
  return -1;
}

void TAliasList::Sort()
{
  std::stable_sort(FList.begin(), FList.end(), [](const std::unique_ptr<TAlias>& ALeft, const std::unique_ptr<TAlias>& ARight) {
    return ALeft->AliasName() < ARight->AliasName();
  });
}

namespace
{
using CatText::Code;

// The text of ALine from AStart to the character before AEnd (AEnd -1: to
// the end of the line), trimmed of characters of code 32 and below. A start
// of -1 (its title is missing) or a start beyond the line gives an empty cut.
template <class TView> TView CutColumn(TView ALine, qsizetype AStart, qsizetype AEnd)
{
  if (AStart < 0 || AStart >= ALine.size() || (AEnd >= 0 && AEnd <= AStart))
    return TView();
  TView LCell = AEnd < 0 ? ALine.sliced(AStart) : ALine.sliced(AStart, std::min(AEnd, ALine.size()) - AStart);
  qsizetype LFrom = 0;
  qsizetype LTo = LCell.size();
  while (LFrom < LTo && Code(LCell[LFrom]) <= 32)
    ++LFrom;
  while (LTo > LFrom && Code(LCell[LTo - 1]) <= 32)
    --LTo;
  return LCell.sliced(LFrom, LTo - LFrom);
}

// A column boundary of one line. In the server's layout the character
// before every title's position is the blank that separates two columns, so
// the boundary stays where the header puts it. Hand-aligned tables (such as
// the examples of the server's documentation) sometimes start a value one
// character left of its title; a boundary that would cut into a value is
// moved to the start of that value, never to or before AFloor.
template <class TView> qsizetype Boundary(TView ALine, qsizetype AHeaderPos, qsizetype AFloor)
{
  if (AHeaderPos < 0 || AHeaderPos > ALine.size())
    return AHeaderPos;
  qsizetype LPos = AHeaderPos;
  while (LPos > AFloor + 1 && Code(ALine[LPos - 1]) > 32)
    --LPos;
  return LPos;
}

// Where the columns start in the header line: character positions (UTF-16
// code units, as the server counts them), -1 for a missing title; the
// search routing column ends at the next title after it, when there is one.
struct THeader
{
  qsizetype Index = -1;
  qsizetype Filter = -1;
  qsizetype RoutingIndex = -1;
  qsizetype RoutingSearch = -1;
  qsizetype AfterSearch = -1;
};

template <class TView> THeader ReadHeader(TView AHeader)
{
  THeader LHeader;
  auto LFind = [&](QLatin1StringView ATitle) -> qsizetype
  {
    if constexpr (std::is_same_v<TView, QStringView>)
      return AHeader.indexOf(ATitle);
    else
      return AHeader.indexOf(QByteArrayView(ATitle.data(), ATitle.size()));
  };
  LHeader.Index = LFind(QLatin1StringView("index"));
  LHeader.Filter = LFind(QLatin1StringView("filter"));
  LHeader.RoutingIndex = LFind(QLatin1StringView("routing.index"));
  LHeader.RoutingSearch = LFind(QLatin1StringView("routing.search"));
  if (LHeader.RoutingSearch >= 0)
  {
    qsizetype LPos = LHeader.RoutingSearch + qsizetype(sizeof("routing.search") - 1);
    while (LPos < AHeader.size() && Code(AHeader[LPos]) <= 32)
      ++LPos;
    if (LPos < AHeader.size())
      LHeader.AfterSearch = LPos;
  }
  return LHeader;
}

// The cells of one alias line, trimmed; empty where the header lacks a title.
template <class TView> struct TAliasCells
{
  TView Name;
  TView Index;
  TView Filter;
  TView RoutingIndex;
  TView RoutingSearch;
};

// Cuts a line at the header's positions; false for a blank line.
template <class TView> bool CutAliasLine(TView ALine, const THeader& AHeader, TAliasCells<TView>& ACells)
{
  bool LBlank = true;
  for (qsizetype I = 0; I < ALine.size() && LBlank; ++I)
    LBlank = Code(ALine[I]) <= 32;
  if (LBlank)
    return false;
  // Column starts of this line: index, filter, routing.index, routing.search,
  // and the end of the search routing (-1: the end of the line).
  const qsizetype LIndexStart = Boundary(ALine, AHeader.Index, 0);
  const qsizetype LFilterStart = Boundary(ALine, AHeader.Filter, std::max<qsizetype>(LIndexStart, 0));
  const qsizetype LRoutingIndexStart = Boundary(ALine, AHeader.RoutingIndex, std::max<qsizetype>(LFilterStart, 0));
  const qsizetype LRoutingSearchStart =
      Boundary(ALine, AHeader.RoutingSearch, std::max<qsizetype>(LRoutingIndexStart, 0));
  const qsizetype LSearchEnd = Boundary(ALine, AHeader.AfterSearch, std::max<qsizetype>(LRoutingSearchStart, 0));
  // A column whose closing title is missing is cut empty, as is one whose starting title is.
  auto LCut = [&](qsizetype AStart, qsizetype AEnd) { return AEnd < 0 ? TView() : CutColumn(ALine, AStart, AEnd); };
  ACells.Name = LCut(0, LIndexStart);
  ACells.Index = LCut(LIndexStart, LFilterStart);
  ACells.Filter = LCut(LFilterStart, LRoutingIndexStart);
  ACells.RoutingIndex = LCut(LRoutingIndexStart, LRoutingSearchStart);
  ACells.RoutingSearch = LRoutingSearchStart < 0 ? TView() : CutColumn(ALine, LRoutingSearchStart, LSearchEnd);
  return true;
}

// A cell's text, empty for "-" (the table's "none").
template <class TView> TView Unless(TView ACell)
{
  return ACell.size() == 1 && Code(ACell[0]) == u'-' ? TView() : ACell;
}
} // namespace

// The table is the server's fixed-width layout: every value starts under its
// title, padded with blanks counted in characters (UTF-16 code units, as the
// server counts them), so a line is cut at the header's character positions
// and values are never split at blanks. The search routing column runs to the
// next title after it when the server prints one (such as "is_write_index"),
// else to the end of the line.
std::unique_ptr<TAliasList> TAliasList::GetAll(const QString& ACatData)
{
  std::vector<QStringView> LLines;
  CatText::ForEachLine(ACatData, [&](QStringView ALine) { LLines.push_back(ALine); });
  if (LLines.empty())
    throw EError(QStringLiteral("The alias table is empty: no header line"));
  const THeader LHeader = ReadHeader(LLines.front());

  auto LList = std::make_unique<TAliasList>();
  QHash<QString, TAlias*> LByName;
  TAliasCells<QStringView> LCells;
  for (std::size_t LLine = 1; LLine < LLines.size(); ++LLine)
  {
    if (!CutAliasLine(LLines[LLine], LHeader, LCells))
      continue;
    const QString LName = LCells.Name.toString();
    TAlias* LAlias = LByName.value(LName, nullptr);
    if (!LAlias)
    {
      auto LNew = std::make_unique<TAlias>(LName);
      LNew->SetFilter(Unless(LCells.Filter).toString());
      LNew->SetRoutingIndex(Unless(LCells.RoutingIndex).toString());
      LNew->SetRoutingSearch(Unless(LCells.RoutingSearch).toString());
      LAlias = LNew.get();
      LByName.insert(LName, LAlias);
      LList->Add(std::move(LNew));
    }
    if (LCells.Index != u"-")
      LAlias->Indices().append(LCells.Index.toString());
  }
  LList->Sort();
  return LList;
}

// ---- TAliasTable ------------------------------------------------------------

TAlias TAliasTable::Row(int ARow) const
{
  if (FList)
    return *FList->Aliases(ARow);
  TAlias LAlias(AliasName(ARow));
  QStringList& LIndices = LAlias.Indices();
  const quint32 LEnd = FIndexEnds[static_cast<size_t>(ARow)];
  for (quint32 I = ARow == 0 ? 0 : FIndexEnds[static_cast<size_t>(ARow) - 1]; I < LEnd; ++I)
    LIndices.append(FIndices.Text(static_cast<int>(I)));
  LAlias.SetFilter(FFilters.Text(ARow));
  LAlias.SetRoutingIndex(FRoutingIndices.Text(ARow));
  LAlias.SetRoutingSearch(FRoutingSearches.Text(ARow));
  return LAlias;
}

TAliasTable TAliasTable::Parse(QByteArrayView ACatData)
{
  // The answer's text, as decoding it whole would give it.
  ACatData = WithoutByteOrderMark(ACatData);
  std::vector<QByteArrayView> LLines;
  LLines.reserve(static_cast<size_t>(CatText::CountLineFeeds(ACatData) + 1));
  CatText::ForEachLine(ACatData, [&](QByteArrayView ALine) { LLines.push_back(ALine); });
  if (LLines.empty())
    throw EError(QStringLiteral("The alias table is empty: no header line"));
  // Positions are counted in characters: in bytes only while the header is ASCII.
  const auto LAsList = [ACatData]()
  {
    TAliasTable LTable;
    LTable.FList = TAliasList::GetAll(Utf8ToText(ACatData));
    return LTable;
  };
  if (!CatText::IsAscii(LLines.front()))
    return LAsList();
  const THeader LHeader = ReadHeader(LLines.front());

  // Each alias once, in the order of first appearance; its lines' indices
  // in line order. A line outside ASCII is cut as text (its positions are
  // characters) and its cells kept as UTF-8 in LOwned.
  TAliasTable LTable;
  std::vector<std::pair<quint32, QByteArrayView>> LIndexCells; // alias, index name
  LIndexCells.reserve(LLines.size());
  std::unordered_map<std::string_view, quint32> LByName;
  LByName.reserve(LLines.size());
  std::deque<QByteArray> LOwned;
  TAliasCells<QByteArrayView> LCells;
  TAliasCells<QStringView> LTextCells;
  QString LLineText;
  for (std::size_t LLine = 1; LLine < LLines.size(); ++LLine)
  {
    const bool LAscii = CatText::IsAscii(LLines[LLine]);
    if (LAscii)
    {
      if (!CutAliasLine(LLines[LLine], LHeader, LCells))
        continue;
    }
    else
    {
      LLineText = Utf8ToText(LLines[LLine]);
      if (!CutAliasLine(QStringView(LLineText), LHeader, LTextCells))
        continue;
      for (const QStringView LCell : {LTextCells.Name, LTextCells.Index, LTextCells.Filter, LTextCells.RoutingIndex,
                                      LTextCells.RoutingSearch})
        if (!LCell.isValidUtf16())
          return LAsList();
      auto LKeep = [&LOwned](QStringView AText) { return QByteArrayView(LOwned.emplace_back(AText.toUtf8())); };
      LCells = {LKeep(LTextCells.Name), LKeep(LTextCells.Index), LKeep(LTextCells.Filter),
                LKeep(LTextCells.RoutingIndex), LKeep(LTextCells.RoutingSearch)};
    }
    const TUtf8Texts::TKnown LKnown = LAscii ? TUtf8Texts::TKnown::Ascii : TUtf8Texts::TKnown::ValidUtf8;
    const auto [LFound, LNew] = LByName.try_emplace(std::string_view(LCells.Name.data(), std::size_t(LCells.Name.size())),
                                                    static_cast<quint32>(LTable.FNames.Count()));
    if (LNew)
    {
      // Every cell is valid UTF-8 here: ASCII, or encoded from the decoded line.
      LTable.FNames.Append(LCells.Name, LKnown);
      LTable.FFilters.Append(Unless(LCells.Filter), LKnown);
      LTable.FRoutingIndices.Append(Unless(LCells.RoutingIndex), LKnown);
      LTable.FRoutingSearches.Append(Unless(LCells.RoutingSearch), LKnown);
    }
    if (!(LCells.Index.size() == 1 && LCells.Index[0] == '-'))
      LIndexCells.emplace_back(LFound->second, LCells.Index);
  }

  // The aliases in name order, each with its indices in line order.
  const int LCount = LTable.FNames.Count();
  std::vector<int> LOrder(static_cast<size_t>(LCount));
  std::iota(LOrder.begin(), LOrder.end(), 0);
  const auto LLess = [&LTable](int A, int B) { return CompareAsUtf16(LTable.FNames.At(A), LTable.FNames.At(B)) < 0; };
  // Tables that come in name order are left in it.
  if (!std::is_sorted(LOrder.begin(), LOrder.end(), LLess))
    std::stable_sort(LOrder.begin(), LOrder.end(), LLess);
  std::vector<quint32> LPlace(static_cast<size_t>(LCount));
  for (int I = 0; I < LCount; ++I)
    LPlace[static_cast<size_t>(LOrder[static_cast<size_t>(I)])] = static_cast<quint32>(I);
  LTable.FNames.Reorder(LOrder);
  LTable.FFilters.Reorder(LOrder);
  LTable.FRoutingIndices.Reorder(LOrder);
  LTable.FRoutingSearches.Reorder(LOrder);
  // A counting sort of the index cells by their alias's place.
  LTable.FIndexEnds.assign(static_cast<size_t>(LCount), 0);
  for (const auto& [LAlias, LIndex] : LIndexCells)
    ++LTable.FIndexEnds[LPlace[LAlias]];
  std::partial_sum(LTable.FIndexEnds.begin(), LTable.FIndexEnds.end(), LTable.FIndexEnds.begin());
  std::vector<QByteArrayView> LSorted(LIndexCells.size());
  std::vector<quint32> LNext(static_cast<size_t>(LCount));
  for (int I = 0; I < LCount; ++I)
    LNext[static_cast<size_t>(I)] = I == 0 ? 0 : LTable.FIndexEnds[static_cast<size_t>(I) - 1];
  for (const auto& [LAlias, LIndex] : LIndexCells)
    LSorted[LNext[LPlace[LAlias]]++] = LIndex;
  qsizetype LIndexBytes = 0;
  for (const QByteArrayView LIndex : LSorted)
    LIndexBytes += LIndex.size();
  LTable.FIndices.Reserve(static_cast<qsizetype>(LSorted.size()), LIndexBytes);
  for (const QByteArrayView LIndex : LSorted)
    LTable.FIndices.Append(LIndex, TUtf8Texts::TKnown::ValidUtf8);
  return LTable;
}
