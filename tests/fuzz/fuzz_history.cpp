// The stored form of a query or console history: whatever text is stored,
// its entries written again read back the same.
#include "FuzzTarget.h"

#include "ui/tools/History.h"

const TFuzzSeeds CorvantisFuzzSeeds{
    {},
    false,
    {QByteArray("GET /"), QByteArray("a|b|c"), QByteArray("\"a|b\"|\"say \"\"hi\"\"\"|plain"),
     QByteArray("_search\x04{\"query\":{\"match_all\":{}}}|_cat/indices?v\x04"), QByteArray("\"\"|\" \"||x"),
     QByteArray("\"unclosed|rest"), QByteArray("a\\0x7Cb|\xc3\xa9\xe2\x82\xac")}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  THistory History;
  History.LoadFromText(Fuzz::Text(AData, ASize));
  QStringList Entries;
  for (bool More = History.MoveFirst(); More; More = History.MoveNext())
    Entries.append(History.Current());
  Fuzz::Check(Entries.size() == History.Count(), "every entry can be stepped to");

  THistory Again;
  Again.LoadFromText(History.SaveToText());
  QStringList Read;
  for (bool More = Again.MoveFirst(); More; More = Again.MoveNext())
    Read.append(Again.Current());
  Fuzz::Check(Read == Entries, "the entries written read back the same");
  return 0;
}
