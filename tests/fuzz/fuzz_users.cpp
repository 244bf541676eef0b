// Security users ("_security/user"): the dictionary read from an answer, and
// its list written as JSON and read back.
#include "FuzzTarget.h"

#include "cluster/Elastic.User.h"

#include <memory>

const TFuzzSeeds CorvantisFuzzSeeds{{"security-user", "xpack-security-user"}, false, {}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  std::unique_ptr<TElasticUserList> List;
  try
  {
    const TElasticUserDictionary Users(Fuzz::Text(AData, ASize));
    List = Users.ToList();
    Fuzz::Check(List->Count() == Users.Count(), "the list holds every user");
  }
  catch (const EError&)
  {
    return 0;
  }
  // What the program wrote it must read again (an exception here is a finding).
  const TElasticUserList Again(List->AsJsonString());
  Fuzz::Check(Again.Count() == List->Count(), "the list reads back whole");
  Fuzz::Check(Again.AsJsonString() == List->AsJsonString(), "the list reads back the same");
  return 0;
}
