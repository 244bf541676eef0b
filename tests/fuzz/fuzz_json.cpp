// The JSON layer: it accepts exactly the texts that hold one valid JSON
// value (held against StrictJson), and what it accepted, written and parsed
// again, is the same value and the same text.
//
// CORVANTIS_FUZZ_JSON_LAX=1 in the environment leaves out the check that
// nothing invalid is accepted (to fuzz the rest while that is known to fail).
#include "FuzzTarget.h"

#include "StrictJson.h"

#include "Common/JsonValue.h"

#include <QStringDecoder>

const TFuzzSeeds CorvantisFuzzSeeds{
    {"root", "cluster-health", "nodes", "search", "mapping", "security-user", "xpack-security-user", "error-",
     "cat-shards-format-json"},
    false,
    {QByteArray("[\"a\":\"b\"}]"), QByteArray("{\"k\":[\"a\":\"b\"}]}"), QByteArray("{\"a\":\"b\":\"c\"},\"d\":\"e\"}"),
     QByteArray(" {\"n\":-0.5e+10,\"s\":\"\\ud800\\u00e9\\\"\\/\",\"t\":[true,false,null,[],{}]} "),
     QByteArray("12345678901234567890123"), QByteArray("\"\xf0\x9f\x98\x80\"")}};

namespace
{
bool Lax()
{
  static const bool Value = qEnvironmentVariableIntValue("CORVANTIS_FUZZ_JSON_LAX") != 0;
  return Value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
  const QByteArray Bytes = Fuzz::Bytes(AData, ASize);
  const StrictJson::TResult Expected = StrictJson::Check(AData, ASize);
  TJsonValue Value;
  bool Accepted = false;
  try
  {
    Value = TJsonValue::Parse(Bytes);
    Accepted = true;
  }
  catch (const EJsonParseError&)
  {
  }

  // Strictness. Nesting near the layer's limit of 1024 and a leading byte-order
  // mark (which RFC 8259 lets a parser ignore) give no verdict.
  const bool Verdict = Expected.MaxDepth < 1000 && !Bytes.startsWith("\xef\xbb\xbf");
  if (Verdict)
  {
    if (Expected.Valid)
      Fuzz::Check(Accepted, "a valid JSON text is accepted");
    else if (!Lax())
      Fuzz::Check(!Accepted, "an invalid JSON text is refused");
  }
  if (!Accepted)
    return 0;

  // Round trip: written, parsed again, the same value and the same text.
  const QByteArray Written = Value.ToJsonUtf8();
  Fuzz::Check(Value.ToJson().toUtf8() == Written, "the text and UTF-8 writers agree");
  TJsonValue Again;
  try
  {
    Again = TJsonValue::Parse(Written);
  }
  catch (const EJsonParseError&)
  {
    Fuzz::Fail("what the layer wrote it parses again");
  }
  Fuzz::Check(Again == Value, "the value read back is the same");
  Fuzz::Check(Again.ToJsonUtf8() == Written, "the text written again is the same");
  const TJsonValue Copy = Value;
  Fuzz::Check(Copy == Value, "a copy is the same value");

  // The same text given as characters reads the same.
  QStringDecoder Decoder(QStringConverter::Utf8);
  const QString Text = Decoder.decode(Bytes);
  if (!Decoder.hasError())
  {
    try
    {
      Fuzz::Check(TJsonValue::Parse(Text) == Value, "text and bytes parse alike");
    }
    catch (const EJsonParseError&)
    {
      Fuzz::Fail("text and bytes parse alike");
    }
  }
  return 0;
}
