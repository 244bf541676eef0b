// The "_cat/shards" table (seeded from every major version), and the deep copy of its list.
#include "FuzzTarget.h"

#include "cluster/Shard.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-shards"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  try
  {
    const auto List = TShardList::GetAll(Fuzz::Text(AData, ASize));
    const TShardList Copy(List.get());
    Fuzz::Check(Copy.Count() == List->Count(), "the copy holds every shard");
  }
  catch (const EError&)
  {
  }
  return 0;
}
