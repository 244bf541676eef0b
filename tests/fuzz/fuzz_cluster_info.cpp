// The cluster's root document ("GET /"), and the deep copy of the cluster info.
#include "FuzzTarget.h"

#include "cluster/ClusterInfo.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"root"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  try
  {
    const auto Info = TClusterInfo::FromJsonString(Fuzz::Text(AData, ASize));
    const TClusterInfo Copy(Info.get());
    Fuzz::Check(Copy.ClusterName() == Info->ClusterName(), "the copy holds the cluster's name");
  }
  catch (const EError&)
  {
  }
  return 0;
}
