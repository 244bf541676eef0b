// The "_cat/shards" table (seeded from every major version), and the deep copy of its list.
#include "FuzzTarget.h"

#include "cluster/Shard.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-shards"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  return Fuzz::ParsedAndCopied<TShardList>([&] { return TShardList::GetAll(Fuzz::Text(AData, ASize)); });
}
