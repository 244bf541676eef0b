#include "cluster/Alias.h"

#include "Common/Exceptions.h"
#include "Common/Utilities.h"
#include "cluster/EndPointClient.h"
#include "cluster/ModelList.h"
#include "cluster/Shard.h"

#include <QHash>

#include <algorithm>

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
// The text of ALine from AStart to the character before AEnd (AEnd -1: to
// the end of the line), trimmed of characters of code 32 and below. A start
// of -1 (its title is missing) or a start beyond the line gives an empty cut.
QString CutColumn(QStringView ALine, qsizetype AStart, qsizetype AEnd)
{
  if (AStart < 0 || AStart >= ALine.size() || (AEnd >= 0 && AEnd <= AStart))
    return QString();
  QStringView LCell = AEnd < 0 ? ALine.mid(AStart) : ALine.mid(AStart, AEnd - AStart);
  qsizetype LFrom = 0;
  qsizetype LTo = LCell.size();
  while (LFrom < LTo && LCell[LFrom].unicode() <= 32)
    ++LFrom;
  while (LTo > LFrom && LCell[LTo - 1].unicode() <= 32)
    --LTo;
  return LCell.mid(LFrom, LTo - LFrom).toString();
}

// A column boundary of one line. In the server's layout the character
// before every title's position is the blank that separates two columns, so
// the boundary stays where the header puts it. Hand-aligned tables (such as
// the examples of the server's documentation) sometimes start a value one
// character left of its title; a boundary that would cut into a value is
// moved to the start of that value, never to or before AFloor.
qsizetype Boundary(QStringView ALine, qsizetype AHeaderPos, qsizetype AFloor)
{
  if (AHeaderPos < 0 || AHeaderPos > ALine.size())
    return AHeaderPos;
  qsizetype LPos = AHeaderPos;
  while (LPos > AFloor + 1 && ALine[LPos - 1].unicode() > 32)
    --LPos;
  return LPos;
}

}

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

  const QStringView LHeader = LLines.front();
  auto LFind = [&](QStringView ATitle) -> qsizetype { return LHeader.indexOf(ATitle); };
  const qsizetype LIndexPos = LFind(u"index");
  const qsizetype LFilterPos = LFind(u"filter");
  const qsizetype LRoutingIndexPos = LFind(u"routing.index");
  const qsizetype LRoutingSearchPos = LFind(u"routing.search");
  qsizetype LAfterSearch = -1;
  if (LRoutingSearchPos >= 0)
  {
    qsizetype LPos = LRoutingSearchPos + qsizetype(sizeof("routing.search") - 1);
    while (LPos < LHeader.size() && LHeader[LPos].unicode() <= 32)
      ++LPos;
    if (LPos < LHeader.size())
      LAfterSearch = LPos;
  }

  auto LList = std::make_unique<TAliasList>();
  QHash<QString, TAlias*> LByName;
  const QString LNone = QStringLiteral("-");
  for (std::size_t LLine = 1; LLine < LLines.size(); ++LLine)
  {
    const QStringView LText = LLines[LLine];
    if (TUtilities::IsBlank(LText))
      continue;
    // Column starts of this line: index, filter, routing.index, routing.search,
    // and the end of the search routing (-1: the end of the line).
    const qsizetype LIndexStart = Boundary(LText, LIndexPos, 0);
    const qsizetype LFilterStart = Boundary(LText, LFilterPos, std::max<qsizetype>(LIndexStart, 0));
    const qsizetype LRoutingIndexStart = Boundary(LText, LRoutingIndexPos, std::max<qsizetype>(LFilterStart, 0));
    const qsizetype LRoutingSearchStart = Boundary(LText, LRoutingSearchPos, std::max<qsizetype>(LRoutingIndexStart, 0));
    const qsizetype LSearchEnd = Boundary(LText, LAfterSearch, std::max<qsizetype>(LRoutingSearchStart, 0));
    // A column whose closing title is missing is cut empty, as is one whose starting title is.
    auto LCut = [&](qsizetype AStart, qsizetype AEnd) { return AEnd < 0 ? QString() : CutColumn(LText, AStart, AEnd); };

    const QString LName = LCut(0, LIndexStart);
    TAlias* LAlias = LByName.value(LName, nullptr);
    if (!LAlias)
    {
      auto LNew = std::make_unique<TAlias>(LName);
      const QString LFilter = LCut(LFilterStart, LRoutingIndexStart);
      const QString LRoutingIndex = LCut(LRoutingIndexStart, LRoutingSearchStart);
      const QString LRoutingSearch = LRoutingSearchStart < 0 ? QString() : CutColumn(LText, LRoutingSearchStart, LSearchEnd);
      if (LFilter != LNone)
        LNew->SetFilter(LFilter);
      if (LRoutingIndex != LNone)
        LNew->SetRoutingIndex(LRoutingIndex);
      if (LRoutingSearch != LNone)
        LNew->SetRoutingSearch(LRoutingSearch);
      LAlias = LNew.get();
      LByName.insert(LName, LAlias);
      LList->Add(std::move(LNew));
    }
    const QString LIndex = LCut(LIndexStart, LFilterStart);
    if (LIndex != LNone)
      LAlias->Indices().append(LIndex);
  }
  LList->Sort();
  return LList;
}
