// Node statistics ("_nodes/<id>/stats") of every major version (first byte), and the deep copy of its list.
#include "FuzzTarget.h"

#include "cluster/ElasticNode.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"nodes-stats"}, true, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  return Fuzz::WithMajor(AData, ASize,
                         [](const QString& AText, int AMajor) {
                           Fuzz::ParsedAndCopied<TNodeStatsList>([&] { return TNodeStatsList::GetAll(AText, AMajor); });
                         });
}
