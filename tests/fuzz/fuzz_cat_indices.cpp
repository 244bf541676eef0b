// The "_cat/indices" table of every major version (first byte), and the deep copy of its list.
#include "FuzzTarget.h"

#include "cluster/ElasticIndex.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-indices"}, true, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  return Fuzz::WithMajor(
      AData, ASize,
      [](const QString& AText, int AMajor)
      { Fuzz::ParsedAndCopied<TElasticIndices>([&] { return TElasticIndices::GetAll(AText, AMajor); }); });
}
