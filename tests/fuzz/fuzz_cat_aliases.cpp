// The "_cat/aliases?v" table (seeded from every major version), and the deep copy of its list.
#include "FuzzTarget.h"

#include "cluster/Alias.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cat-aliases"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  return Fuzz::ParsedAndCopied<TAliasList>([&] { return TAliasList::GetAll(Fuzz::Text(AData, ASize)); });
}
