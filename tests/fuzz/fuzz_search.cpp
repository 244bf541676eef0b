// Search results ("_search" answers), and the deep copy of the results.
#include "FuzzTarget.h"

#include "cluster/ElasticSearchResults.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"search"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  return Fuzz::ParsedAndCopied<TElasticSearchResults>(
      [&] { return TElasticSearchResults::GetAll(Fuzz::Text(AData, ASize)); });
}
