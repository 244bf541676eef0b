// Cluster health of every major version (first byte): the record, its list,
// and the per-index health of "?level=shards" (text and bytes).
#include "FuzzTarget.h"

#include "cluster/ElasticHealth.h"

const TFuzzSeeds CorvantisFuzzSeeds{{"cluster-health"}, true, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  if (ASize < 1)
    return 0;
  const QString Text = Fuzz::Text(AData + 1, ASize - 1);
  const int Major = Fuzz::MajorOf(AData[0]);
  try
  {
    const auto List = TElasticHealthList::GetAll(Text, Major);
    const TElasticHealthList Copy(List.get());
    Fuzz::Check(Copy.Count() == List->Count(), "the copy holds every record");
  }
  catch (const EError&)
  {
  }
  qsizetype FromText = -1;
  try
  {
    const auto Indices = TElasticIndexHealthList::GetAll(Text);
    const TElasticIndexHealthList Copy(Indices.get());
    Fuzz::Check(Copy.Count() == Indices->Count(), "the copy holds every index");
    FromText = Indices->Count();
  }
  catch (const EError&)
  {
  }
  if (Text.toUtf8() == Fuzz::Bytes(AData + 1, ASize - 1)) // valid UTF-8: both overloads read the same
  {
    qsizetype FromBytes = -1;
    try
    {
      FromBytes = TElasticIndexHealthList::GetAll(Fuzz::Bytes(AData + 1, ASize - 1))->Count();
    }
    catch (const EError&)
    {
    }
    Fuzz::Check(FromBytes == FromText, "text and bytes give the same indices");
  }
  return 0;
}
