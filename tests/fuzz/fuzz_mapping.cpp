// Index mappings ("<index>/_mapping"), typed and typeless, and the deep copy of the list.
#include "FuzzTarget.h"

#include "cluster/ElasticMapping.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"mapping"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  return Fuzz::ParsedAndCopied<TElasticMappingList>(
      [&] { return TElasticMappingList::GetMappings(Fuzz::Text(AData, ASize)); });
}
