// The "_cat/shards" table (seeded from every major version), and the deep
// copy of its list; the table kept by column, read from the same bytes, holds
// row for row what the list holds.
#include "FuzzTarget.h"

#include "cluster/Shard.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-shards"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  const QByteArray LBytes = Fuzz::Bytes(AData, ASize);
  const auto LList = TShardList::GetAll(QString::fromUtf8(LBytes));
  Fuzz::Check(TShardList(LList.get()).Count() == LList->Count(), "the copy holds every item");
  const TShardTable LTable = TShardTable::Parse(LBytes);
  Fuzz::Check(LTable.Count() == LList->Count(), "the table holds the list's rows");
  for (int I = 0; I < LTable.Count(); ++I)
  {
    const TShard& LWant = *LList->Shards(I);
    const TShard LGot = LTable.Row(I);
    Fuzz::Check(LGot.IndexName() == LWant.IndexName() && LGot.ShardNumber() == LWant.ShardNumber() &&
                    LGot.Primary() == LWant.Primary() && LGot.State() == LWant.State() &&
                    LGot.Documents() == LWant.Documents() && LGot.Store() == LWant.Store() && LGot.IP() == LWant.IP() &&
                    LGot.Node() == LWant.Node(),
                "a row of the table is the list's row");
  }
  return 0;
}
