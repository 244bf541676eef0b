#include "cluster/ElasticIndex.h"

#include "Common/Exceptions.h"
#include "cluster/ModelList.h"
#include "cluster/Shard.h"

#include <algorithm>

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
  std::stable_sort(FIndices.begin(), FIndices.end(),
                   [](const std::unique_ptr<TElasticIndex>& ALeft, const std::unique_ptr<TElasticIndex>& ARight) {
                     return ALeft->IndexName() < ARight->IndexName();
                   });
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
bool IsStatusWord(QStringView AToken)
{
  return AToken == u"open" || AToken == u"close";
}

double SizeToKilobytes(QStringView AToken)
{
  return TShardList::SizeToBytes(AToken) / 1024.0;
}
}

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
std::unique_ptr<TElasticIndices> TElasticIndices::GetAll(const QString& ACatData, int AMajorVersion)
{
  auto LList = std::make_unique<TElasticIndices>();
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
    return LList;

  constexpr std::size_t CFullFigures = 6;
  std::vector<QStringView> LTokens;
  CatText::ForEachLine(ACatData, [&](QStringView ALine) {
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

    auto LIndex = std::make_unique<TElasticIndex>();
    if (LStatus == 1)
      LIndex->SetHealth(LTokens[0].toString());
    LIndex->SetStatus(LTokens[LStatus].toString());
    LIndex->SetIndexName(LTokens[LStatus + 1].toString());
    if (LHasUUID)
      LIndex->SetUUID(LTokens[LStatus + 2].toString());
    const QStringView* LFigure = LTokens.data() + LFirstFigure;
    if (LFigures >= 1)
      LIndex->SetPRI(CatText::ToInt32(LFigure[0]));
    if (LFigures >= 2)
      LIndex->SetRep(CatText::ToInt32(LFigure[1]));
    if (LFull)
    {
      LIndex->SetDocCount(CatText::ToInt64(LFigure[2]));
      LIndex->SetDeletedDocCount(CatText::ToInt64(LFigure[3]));
      LIndex->SetStoreSize(SizeToKilobytes(LFigure[4]));
      LIndex->SetPrimaryStoreSize(SizeToKilobytes(LFigure[5]));
    }
    LList->Add(std::move(LIndex));
  });
  LList->Sort();
  return LList;
}
