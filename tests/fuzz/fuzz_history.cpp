// The stored form of a query or console history: whatever text is stored,
// its entries written again read back the same. And the secrets scan that
// decides which entries are stored: on any text it ends, and the detector
// and the masker agree (a text carries a secret exactly when masking
// changes it), for a body and for a resource.
#include "FuzzTarget.h"

#include "Common/Secrets.h"
#include "ui/tools/History.h"

const TFuzzSeeds CorvantisFuzzSeeds{
    {},
    false,
    {QByteArray("GET /"), QByteArray("a|b|c"), QByteArray("\"a|b\"|\"say \"\"hi\"\"\"|plain"),
     QByteArray("_search\x04{\"query\":{\"match_all\":{}}}|_cat/indices?v\x04"), QByteArray("\"\"|\" \"||x"),
     QByteArray("\"unclosed|rest"), QByteArray("a\\0x7Cb|\xc3\xa9\xe2\x82\xac"),
     QByteArray("{\"password\":{\"type\":\"keyword\"},\"api_tokens\":[\"t\",1,[2]],\"pass\\u0077ord\":\"p\"}"),
     QByteArray("{\"body\":\"{\\\"token\\\":\\\"x\\\"}\",\"url\":\"http:\\/\\/u:p\\u0040h\"}"),
     QByteArray("_x?%70assword=p&cb=http%3A%2F%2Fu%3Ap%40h Authorization: Basic ZWxhc3RpYzpwdw=="),
     QByteArray("curl -u a:b -H 'Authorization: Bearer eyJx.y' --user=c:d\npassword=x&y==z\nsecret: 's'")}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  const QString Text = Fuzz::Text(AData, ASize);
  THistory History;
  History.LoadFromText(Text);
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

  for (const TSecrets::TKind Kind : {TSecrets::TKind::Body, TSecrets::TKind::Resource})
    Fuzz::Check(TSecrets::CarriesSecret(Text, Kind) == (TSecrets::Masked(Text, Kind) != Text),
                "a text carries a secret exactly when masking changes it");
  return 0;
}
