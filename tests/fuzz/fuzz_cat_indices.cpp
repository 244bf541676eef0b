// The "_cat/indices" table of every major version (first byte), and the deep
// copy of its list; the table kept by column, read from the same bytes, holds
// row for row what the list holds.
#include "FuzzTarget.h"

#include "cluster/ElasticIndex.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-indices"}, true, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  if (ASize < 1)
    return 0;
  const int LMajor = Fuzz::MajorOf(AData[0]);
  const QByteArray LBytes = Fuzz::Bytes(AData + 1, ASize - 1);
  const auto LList = TElasticIndices::GetAll(QString::fromUtf8(LBytes), LMajor);
  Fuzz::Check(TElasticIndices(LList.get()).Count() == LList->Count(), "the copy holds every item");
  const TIndexTable LTable = TIndexTable::Parse(LBytes, LMajor);
  Fuzz::Check(LTable.Count() == LList->Count(), "the table holds the list's rows");
  for (int I = 0; I < LTable.Count(); ++I)
  {
    const TElasticIndex& LWant = *LList->Indices(I);
    const TElasticIndex LGot = LTable.Row(I);
    Fuzz::Check(LGot.IndexName() == LWant.IndexName() && LGot.UUID() == LWant.UUID() &&
                    LGot.Health() == LWant.Health() && LGot.Status() == LWant.Status() &&
                    LGot.PRI() == LWant.PRI() && LGot.Rep() == LWant.Rep() && LGot.DocCount() == LWant.DocCount() &&
                    LGot.DeletedDocCount() == LWant.DeletedDocCount() && LGot.StoreSize() == LWant.StoreSize() &&
                    LGot.PrimaryStoreSize() == LWant.PrimaryStoreSize(),
                "a row of the table is the list's row");
    Fuzz::Check(LTable.Find(LWant.IndexName()) >= 0, "the table finds every name");
  }
  return 0;
}
