// The "_cat/indices" table of every major version (first byte), and the deep copy of its list.
#include "FuzzTarget.h"

#include "cluster/ElasticIndex.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-indices"}, true, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  if (ASize < 1)
    return 0;
  try
  {
    const auto List = TElasticIndices::GetAll(Fuzz::Text(AData + 1, ASize - 1), Fuzz::MajorOf(AData[0]));
    const TElasticIndices Copy(List.get());
    Fuzz::Check(Copy.Count() == List->Count(), "the copy holds every index");
  }
  catch (const EError&)
  {
  }
  return 0;
}
