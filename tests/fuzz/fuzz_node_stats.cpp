// Node statistics ("_nodes/<id>/stats") of every major version (first byte), and the deep copy of its list.
#include "FuzzTarget.h"

#include "cluster/ElasticNode.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"nodes-stats"}, true, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  if (ASize < 1)
    return 0;
  try
  {
    const auto List = TNodeStatsList::GetAll(Fuzz::Text(AData + 1, ASize - 1), Fuzz::MajorOf(AData[0]));
    const TNodeStatsList Copy(List.get());
    Fuzz::Check(Copy.Count() == List->Count(), "the copy holds every node");
  }
  catch (const EError&)
  {
  }
  return 0;
}
