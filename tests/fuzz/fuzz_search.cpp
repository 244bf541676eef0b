// Search results ("_search" answers), and the deep copy of the results.
#include "FuzzTarget.h"

#include "cluster/ElasticSearchResults.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"search"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  try
  {
    const auto Results = TElasticSearchResults::GetAll(Fuzz::Text(AData, ASize));
    const TElasticSearchResults Copy(Results.get());
    Fuzz::Check(Copy.Count() == Results->Count(), "the copy holds every hit");
  }
  catch (const EError&)
  {
  }
  return 0;
}
