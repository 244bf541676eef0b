// The "_cat/aliases?v" table (seeded from every major version), and the deep
// copy of its list; the table kept by column, read from the same bytes, holds
// alias for alias what the list holds.
#include "FuzzTarget.h"

#include "cluster/Alias.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-aliases"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  const QByteArray LBytes = Fuzz::Bytes(AData, ASize);
  std::unique_ptr<TAliasList> LList;
  try
  {
    LList = TAliasList::GetAll(QString::fromUtf8(LBytes));
  }
  catch (const EError&)
  {
    // No header line: the table refuses it as well.
    bool LRefused = false;
    try
    {
      (void)TAliasTable::Parse(LBytes);
    }
    catch (const EError&)
    {
      LRefused = true;
    }
    Fuzz::Check(LRefused, "the table refuses what the list refuses");
    return 0;
  }
  Fuzz::Check(TAliasList(LList.get()).Count() == LList->Count(), "the copy holds every item");
  const TAliasTable LTable = TAliasTable::Parse(LBytes);
  Fuzz::Check(LTable.Count() == LList->Count(), "the table holds the list's aliases");
  for (int I = 0; I < LTable.Count(); ++I)
  {
    const TAlias& LWant = *LList->Aliases(I);
    const TAlias LGot = LTable.Row(I);
    Fuzz::Check(LGot.AliasName() == LWant.AliasName() && LGot.Indices() == LWant.Indices() &&
                    LGot.Filter() == LWant.Filter() && LGot.RoutingIndex() == LWant.RoutingIndex() &&
                    LGot.RoutingSearch() == LWant.RoutingSearch(),
                "an alias of the table is the list's alias");
  }
  return 0;
}
