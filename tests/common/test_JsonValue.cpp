#include "Common/JsonValue.h"

#include "TestLocale.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <ostream>

// Readable QString output in assertion messages (internal linkage: other test
// files may print QStrings their own way).
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

QByteArray Utf8(const char* AText) { return QByteArray(AText); }

// Texts that must come back byte for byte from Parse followed by ToJson: the
// writer is compact, so every case is written without white space.
TEST(JsonValue, RoundTripKeepsTextByteForByte)
{
  const char* Cases[] = {
    "1.50", "-0", "1e400", "-1e-400", "12345678901234567890", "-98765432109876543210987654321", "0.0", "1E+2",
    "2.5e-3", "true", "false", "null", "\"\"", "[]", "{}", "[1.0,2.50e+10,-0.0]",
    R"({"a":1,"a":2,"b":[true,false,null,{}],"c":{"d":"e"}})",
    R"({"took":5,"hits":{"total":{"value":10000,"relation":"gte"},"max_score":1.0,"hits":[]}})",
    R"("quote \" backslash \\ newline \n tab \t cr \r bs \b ff \f nul \u0000 us \u001f")",
    "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 / \x7f\"",
    R"({"a\\":"\\","\"":"\""})",
  };
  for (const char* Text : Cases)
  {
    SCOPED_TRACE(Text);
    const TJsonValue Value = TJsonValue::Parse(Utf8(Text));
    EXPECT_EQ(Value.ToJsonUtf8(), QByteArray(Text));
    EXPECT_EQ(TJsonValue::Parse(Value.ToJson()), Value);
  }
  // All of them twice in one large document.
  QByteArray Large = "[\"" + QByteArray(5000, 'f') + "\"";
  for (int Round = 0; Round < 2; ++Round)
    for (const char* Text : Cases)
      Large += QByteArray(",") + Text;
  Large += "]";
  EXPECT_EQ(TJsonValue::Parse(Large).ToJsonUtf8(), Large);
}

TEST(JsonValue, NumbersKeepTheirLiteralWhateverTheSpacing)
{
  const TJsonValue Value = TJsonValue::Parse(Utf8("{ \"a\" : 1.50 ,\n\t\"b\":[ -0 , 1e400\r\n], \"c\" : 12345678901234567890 }"));
  EXPECT_TRUE(Value.Find(u"a")->IsNumber());
  EXPECT_EQ(Value.Find(u"a")->ScalarText(), QStringLiteral("1.50"));
  EXPECT_EQ(Value.Find(u"b")->At(0).Text(), QStringLiteral("-0"));
  EXPECT_EQ(Value.Find(u"b")->At(1).Text(), QStringLiteral("1e400"));
  EXPECT_EQ(Value.MemberText(u"c"), QStringLiteral("12345678901234567890"));
  EXPECT_EQ(Value.ToJson(), QStringLiteral(R"({"a":1.50,"b":[-0,1e400],"c":12345678901234567890})"));
}

TEST(JsonValue, MembersKeepDocumentOrderAndDuplicates)
{
  const TJsonValue Value = TJsonValue::Parse(Utf8(R"({"z":1,"a":2,"m":3,"a":4})"));
  ASSERT_EQ(Value.Count(), 4);
  const QString Names[] = {QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("a")};
  for (int I = 0; I < 4; ++I)
  {
    EXPECT_EQ(Value.Members()[std::size_t(I)].first, Names[I]);
    EXPECT_EQ(Value.Members()[std::size_t(I)].second.Text(), QString::number(I + 1));
  }
  EXPECT_EQ(Value.Find(u"a")->Text(), QStringLiteral("2"));  // the first one
  EXPECT_EQ(Value.Find(u"A"), nullptr);                       // names are case-sensitive
  EXPECT_EQ(Value.MemberText(u"missing"), std::nullopt);
  EXPECT_EQ(Value.MemberText(u"missing", QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST(JsonValue, StringsAreDecoded)
{
  struct TCase
  {
    const char* Json;
    QString Expected;
  };
  const TCase Cases[] = {
    {R"("plain")", QStringLiteral("plain")},
    {R"("a\"b\\c\/d")", QStringLiteral("a\"b\\c/d")},
    {R"("\b\f\n\r\t")", QStringLiteral("\b\f\n\r\t")},
    {R"("\u0041\u00e9\u20AC")", QStringLiteral("A\u00e9\u20ac")},
    {"\"caf\xc3\xa9 \xe2\x82\xac\"", QStringLiteral("caf\u00e9 \u20ac")},
    {R"("x\u0000y")", QString(QStringLiteral("x")) + QChar(0) + QStringLiteral("y")},
    // Non-BMP characters, escaped as a surrogate pair or raw as four UTF-8 bytes.
    {R"("\ud83d\ude00")", QString::fromUcs4(U"\U0001F600", 1)},
    {"\"\xf0\x9f\x98\x80 and \xf0\x90\x8d\x88\"", QString::fromUcs4(U"\U0001F600 and \U00010348")},
    {R"("mixed \u00e9 and raw )" "\xc3\xa9" R"( \ud834\udd1e end")", QString::fromUcs4(U"mixed \u00e9 and raw \u00e9 \U0001D11E end")},
    // A lone escaped surrogate is kept rather than failing the document.
    {R"("a\ud800b")", QString(QStringLiteral("a")) + QChar(0xD800) + QStringLiteral("b")},
    {R"("ends with backslash \\")", QStringLiteral("ends with backslash \\")},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Json);
    const TJsonValue Value = TJsonValue::Parse(Utf8(Case.Json));
    ASSERT_TRUE(Value.IsString());
    EXPECT_EQ(Value.ScalarText(), Case.Expected);
    // The same text as a member name and inside an array decodes the same.
    const QByteArray Wrapped = QByteArray("{") + Case.Json + ":[" + Case.Json + "]}";
    const TJsonValue Object = TJsonValue::Parse(Wrapped);
    ASSERT_EQ(Object.Count(), 1);
    EXPECT_EQ(Object.Members()[0].first, Case.Expected);
    EXPECT_EQ(Object.Members()[0].second.At(0).ScalarText(), Case.Expected);
    // The same inside a large document, where repeated texts are shared.
    const QByteArray Large = "[" + QByteArray(8000, ' ') + Wrapped + "," + Wrapped + "]";
    const TJsonValue Many = TJsonValue::Parse(Large);
    for (const TJsonValue& Element : Many.Elements())
    {
      EXPECT_EQ(Element.Members()[0].first, Case.Expected);
      EXPECT_EQ(Element.Members()[0].second.At(0).ScalarText(), Case.Expected);
    }
  }
  EXPECT_EQ(TJsonValue::Parse(Utf8(R"("\ud83d\ude00")")).ScalarText().size(), 2);
}

// Escapes and multi-byte characters at every position of longer strings (the
// decoder copies plain ASCII in blocks between them).
TEST(JsonValue, LongStringsDecodeAtEveryOffset)
{
  for (int Offset = 0; Offset < 20; ++Offset)
  {
    for (int Length : {0, 7, 8, 9, 16, 33})
    {
      SCOPED_TRACE(testing::Message() << "offset " << Offset << " length " << Length);
      const QByteArray Plain(Offset, 'p');
      const QByteArray Tail(Length, 't');
      const QByteArray Json = "\"" + Plain + "\\\"" + Tail + "\xc3\xa9" + Plain + "\\u20ac\\\\" + Tail + "\xf0\x9f\x98\x80" + Tail + "\\n\"";
      const QString Expected = QString::fromLatin1(Plain) + QLatin1Char('"') + QString::fromLatin1(Tail) + QChar(0xE9) +
                               QString::fromLatin1(Plain) + QChar(0x20AC) + QLatin1Char('\\') + QString::fromLatin1(Tail) +
                               QString::fromUcs4(U"\U0001F600") + QString::fromLatin1(Tail) + QLatin1Char('\n');
      EXPECT_EQ(TJsonValue::Parse(Json).ScalarText(), Expected);
      EXPECT_EQ(TJsonValue::Parse("{" + Json + ":1}").Members()[0].first, Expected);
    }
  }
}

TEST(JsonValue, WriterEscapesAsRfc8259)
{
  struct TCase
  {
    QString Text;
    QString Expected;
  };
  const TCase Cases[] = {
    {QStringLiteral("plain"), QStringLiteral(R"("plain")")},
    {QStringLiteral("a\"b\\c"), QStringLiteral(R"("a\"b\\c")")},
    {QStringLiteral("no/escape/for/slash"), QStringLiteral(R"("no/escape/for/slash")")},
    {QStringLiteral("\b\f\n\r\t"), QStringLiteral(R"("\b\f\n\r\t")")},
    {QString(QChar(0)) + QChar(1) + QChar(0x1F) + QChar(0x7F), QStringLiteral("\"\\u0000\\u0001\\u001f\u007f\"")},
    {QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\"caf\u00e9 \u20ac\"")},
    {QString::fromUcs4(U"\U0001F600"), QStringLiteral("\"") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("\"")},
    // Lone surrogates have no UTF-8 form: they are written as escapes so they survive.
    {QString(QChar(0xDC00)) + QStringLiteral("x") + QChar(0xD800), QStringLiteral(R"("\udc00x\ud800")")},
    {QString(), QStringLiteral(R"("")")},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Expected.toStdString());
    EXPECT_EQ(TJsonValue::Quote(Case.Text), Case.Expected);
    EXPECT_EQ(TJsonValue::MakeString(Case.Text).ToJson(), Case.Expected);
    // Written, encoded as UTF-8 and read back: the same characters.
    EXPECT_EQ(TJsonValue::Parse(TJsonValue::MakeString(Case.Text).ToJsonUtf8()).ScalarText(), Case.Text);
    TJsonValue Object = TJsonValue::MakeObject();
    Object.Add(Case.Text, TJsonValue::MakeString(Case.Text));
    EXPECT_EQ(Object.ToJson(), QStringLiteral("{") + Case.Expected + QStringLiteral(":") + Case.Expected + QStringLiteral("}"));
    EXPECT_EQ(TJsonValue::Parse(Object.ToJsonUtf8()), Object);
  }
}

TEST(JsonValue, TextGivesEachKindItsTextValue)
{
  const TJsonValue Value = TJsonValue::Parse(Utf8(R"({
      "s": "chars \"quoted\"", "n": 1.50, "t": true, "f": false, "z": null,
      "a": [ 1, "two", { "x" : null } ], "o": { "k" : [ ] , "e" : { } }
    })"));
  struct TCase
  {
    const char16_t* Name;
    QString Text;
  };
  const TCase Cases[] = {
    {u"s", QStringLiteral("chars \"quoted\"")},
    {u"n", QStringLiteral("1.50")},
    {u"t", QStringLiteral("true")},
    {u"f", QStringLiteral("false")},
    {u"z", QStringLiteral("null")},
    {u"a", QStringLiteral(R"([1,"two",{"x":null}])")},
    {u"o", QStringLiteral(R"({"k":[],"e":{}})")},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Text.toStdString());
    EXPECT_EQ(Value.Find(Case.Name)->Text(), Case.Text);
    EXPECT_EQ(Value.MemberText(Case.Name), Case.Text);
  }
  EXPECT_TRUE(Value.Find(u"t")->BoolValue());
  EXPECT_FALSE(Value.Find(u"f")->BoolValue());
  EXPECT_FALSE(Value.Find(u"s")->BoolValue());
  EXPECT_EQ(Value.Find(u"t")->ScalarText(), QStringLiteral("true"));
  EXPECT_TRUE(Value.Find(u"z")->IsNull());
  EXPECT_EQ(TJsonValue().Text(), QStringLiteral("null"));
}

TEST(JsonValue, ParseErrorsRaiseEJsonParseError)
{
  const char* Cases[] = {
    "", "   \n\t", "{", "[", "]", "}", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\"}", "{\"a\":}", "{a:1}", "{'a':1}",
    "[1 2]", "{\"a\":1 \"b\":2}", "01", "1.", ".5", "-", "+1", "1e", "1e+", "0x10", "NaN", "Infinity", "[1e5x]",
    "tru", "nul", "nulll", "truex", "[True]", "{} x", "{}{}", "[] []", "123 456", "\"abc\" x", "\"abc",
    "\"a\\x\"", "\"\\u12G4\"", "{\"a\\x\":1}", "{\"\\u12G4\":1}", "{\"k\" 1}", "\"\\u12\"", "\"tab\there\"", "\"\x01\"", "\"\xff\"", "\"\xc3\"", "[\"a\"]]", "{\"k\":\"v\"}}",
  };
  for (const char* Text : Cases)
  {
    SCOPED_TRACE(Text);
    try
    {
      (void)TJsonValue::Parse(Utf8(Text));
      ADD_FAILURE() << "parsed without error";
    }
    catch (const EJsonParseError& E)
    {
      EXPECT_TRUE(E.Message().startsWith(QStringLiteral("JSON parse error: "))) << E.what();
      EXPECT_GT(E.Message().size(), 18);
    }
  }
  // EJsonParseError belongs to the program's exception family.
  EXPECT_THROW((void)TJsonValue::Parse(QString()), EError);
}

TEST(JsonValue, ParseObjectWantsAnObject)
{
  for (const char* Text : {"[1]", "1", "\"{}\"", "null", "true"})
  {
    SCOPED_TRACE(Text);
    EXPECT_THROW((void)TJsonValue::ParseObject(QString::fromUtf8(Text)), EJsonParseError);
    EXPECT_THROW((void)TJsonValue::ParseObject(Utf8(Text)), EJsonParseError);
  }
  EXPECT_EQ(TJsonValue::ParseObject(QStringLiteral(" {\"a\":1} ")).Count(), 1);
}

TEST(JsonValue, NestingIsBoundedWithoutCrashing)
{
  const int Deep = 500;
  const QByteArray Fine = QByteArray(Deep, '[') + QByteArray(Deep, ']');
  const TJsonValue* Inner = nullptr;
  const TJsonValue Value = TJsonValue::Parse(Fine);
  Inner = &Value;
  for (int I = 1; I < Deep; ++I)
    Inner = &Inner->At(0);
  EXPECT_TRUE(Inner->IsArray());
  EXPECT_EQ(Inner->Count(), 0);

  for (int TooDeep : {1025, 100000})
  {
    EXPECT_THROW((void)TJsonValue::Parse(QByteArray(TooDeep, '[') + QByteArray(TooDeep, ']')), EJsonParseError);
    QByteArray Objects;
    for (int I = 0; I < TooDeep; ++I)
      Objects += "{\"a\":";
    Objects += "1" + QByteArray(TooDeep, '}');
    EXPECT_THROW((void)TJsonValue::Parse(Objects), EJsonParseError);
  }
  EXPECT_NO_THROW((void)TJsonValue::Parse(QByteArray(1024, '[') + QByteArray(1024, ']')));
}

TEST(JsonValue, ParseAcceptsQStringAndBuffersOfEveryShape)
{
  const QString Text = QStringLiteral("{\"n\u00e4me\":\"v\u00e4lue \u20ac\",\"x\":[1,2]}");
  const TJsonValue FromString = TJsonValue::Parse(Text);
  EXPECT_EQ(FromString.Find(u"n\u00e4me")->ScalarText(), QStringLiteral("v\u00e4lue \u20ac"));

  const QByteArray Utf8Text = Text.toUtf8();
  // Room after the text (parsed in place), no room, and raw data owned elsewhere.
  QByteArray Roomy;
  Roomy.reserve(Utf8Text.size() + 4096);
  Roomy.append(Utf8Text);
  QByteArray Tight = Utf8Text;
  Tight.squeeze();
  const QByteArray Raw = QByteArray::fromRawData(Utf8Text.constData(), Utf8Text.size());
  // Free space before the text: the data pointer sits inside the allocation.
  QByteArray Shifted = QByteArray("xxxxxxxxxxxxxxxx") + Utf8Text;
  Shifted.reserve(Shifted.size() + 4096);
  Shifted.remove(0, 16);
  // A text whose last bytes would make a valid value if the padding were read as text.
  QByteArray Truncated = QByteArray("[1,2,3]").left(6);
  Truncated.reserve(4096);
  Truncated.append("]");
  Truncated.chop(1);
  for (const QByteArray* Buffer : {&std::as_const(Roomy), &std::as_const(Tight), &Raw, &std::as_const(Shifted)})
  {
    const QByteArray Before = *Buffer;
    EXPECT_EQ(TJsonValue::Parse(*Buffer), FromString);
    EXPECT_EQ(*Buffer, Before);
  }
  EXPECT_THROW((void)TJsonValue::Parse(Truncated), EJsonParseError);
}

TEST(JsonValue, CopiesAreDeepAndIndependent)
{
  TJsonValue Original = TJsonValue::Parse(Utf8(R"({"a":{"b":[1,{"c":"d"}]},"e":"f"})"));
  const QString Before = Original.ToJson();

  TJsonValue Copy(Original);
  Copy.Find(u"a")->Find(u"b")->At(1).Set(QStringLiteral("c"), TJsonValue::MakeString(QStringLiteral("changed")));
  Copy.Find(u"a")->Find(u"b")->Append(TJsonValue::MakeInt(2));
  Copy.Remove(u"e");
  EXPECT_EQ(Original.ToJson(), Before);
  EXPECT_EQ(Copy.ToJson(), QStringLiteral(R"({"a":{"b":[1,{"c":"changed"},2]}})"));

  TJsonValue Assigned;
  Assigned = Original;
  Original.Find(u"a")->Find(u"b")->At(0) = TJsonValue::MakeBool(true);
  EXPECT_EQ(Assigned.ToJson(), Before);
  Assigned = Assigned;  // self-assignment keeps the value
  EXPECT_EQ(Assigned.ToJson(), Before);

  TJsonValue Moved(std::move(Assigned));
  EXPECT_EQ(Moved.ToJson(), Before);

  // A part of a value taking the whole value's place, by copy and by move.
  TJsonValue Nested = TJsonValue::Parse(Utf8(R"({"a":{"b":[{"c":"d"},2]}})"));
  Nested = *Nested.Find(u"a");
  EXPECT_EQ(Nested.ToJson(), QStringLiteral(R"({"b":[{"c":"d"},2]})"));
  Nested = std::move(*Nested.Find(u"b"));
  EXPECT_EQ(Nested.ToJson(), QStringLiteral(R"([{"c":"d"},2])"));
  Nested = std::move(Nested.At(0));
  EXPECT_EQ(Nested.ToJson(), QStringLiteral(R"({"c":"d"})"));
  EXPECT_THROW((void)Nested.At(0), EArgumentOutOfRange);  // an object now
  EXPECT_EQ(Nested.ScalarText(), QString());
  Nested = TJsonValue::MakeString(QStringLiteral("s"));
  EXPECT_EQ(Nested.ScalarText(), QStringLiteral("s"));
  EXPECT_EQ(Nested.Count(), 0);
  {
    // A copy outlives the source it was made from.
    auto Source = std::make_unique<TJsonValue>(TJsonValue::Parse(Utf8(R"({"k":["v"]})")));
    TJsonValue Survivor = *Source;
    Source.reset();
    EXPECT_EQ(Survivor.ToJson(), QStringLiteral(R"({"k":["v"]})"));
  }
}

TEST(JsonValue, FindPathFollowsObjectMembers)
{
  const TJsonValue Value = TJsonValue::Parse(Utf8(R"({"nodes":{"abc":{"jvm":{"mem":{"heap":1}}},"arr":[{"x":1}]}})"));
  const TJsonValue* Mem = Value.FindPath({u"nodes", u"abc", u"jvm", u"mem"});
  ASSERT_NE(Mem, nullptr);
  EXPECT_EQ(Mem->ToJson(), QStringLiteral(R"({"heap":1})"));
  EXPECT_EQ(Value.FindPath({u"nodes", u"abc", u"jvm", u"mem", u"heap"})->Text(), QStringLiteral("1"));
  EXPECT_EQ(Value.FindPath({u"nodes", u"missing", u"jvm"}), nullptr);
  EXPECT_EQ(Value.FindPath({u"nodes", u"arr", u"x"}), nullptr);  // through an array
  EXPECT_EQ(Value.FindPath({u"nodes", u"abc", u"jvm", u"mem", u"heap", u"deeper"}), nullptr);
  EXPECT_EQ(Value.FindPath({}), &Value);
}

TEST(JsonValue, BuildingObjectsAndArrays)
{
  TJsonValue Body = TJsonValue::MakeObject();
  EXPECT_EQ(Body.ToJson(), QStringLiteral("{}"));
  TJsonValue& Properties = Body.Add(QStringLiteral("properties"), TJsonValue::MakeObject());
  Properties.Add(QStringLiteral("title"), TJsonValue::MakeObject()).Add(QStringLiteral("type"), TJsonValue::MakeString(QStringLiteral("text")));
  TJsonValue& NewList = Body.Add(QStringLiteral("list"), TJsonValue::MakeArray());
  NewList.Append(TJsonValue::MakeInt(std::numeric_limits<std::int64_t>::min()));
  NewList.Append(TJsonValue::MakeInt(42));
  NewList.Append(TJsonValue::MakeBool(false));
  NewList.Append(TJsonValue());
  NewList.Append(TJsonValue::MakeNumberLiteral(QStringLiteral("1.50")));
  Body.Add(QStringLiteral("dup"), TJsonValue::MakeInt(1));
  Body.Add(QStringLiteral("dup"), TJsonValue::MakeInt(2));
  EXPECT_EQ(Body.ToJson(), QStringLiteral(R"({"properties":{"title":{"type":"text"}},"list":[-9223372036854775808,42,false,null,1.50],"dup":1,"dup":2})"));

  Body.Set(QStringLiteral("dup"), TJsonValue::MakeInt(3));     // replaces the first
  Body.Set(QStringLiteral("new"), TJsonValue::MakeArray());    // appends
  EXPECT_EQ(Body.ToJson(), QStringLiteral(R"({"properties":{"title":{"type":"text"}},"list":[-9223372036854775808,42,false,null,1.50],"dup":3,"dup":2,"new":[]})"));
  EXPECT_EQ(Body.Remove(u"dup"), 2);
  EXPECT_EQ(Body.Remove(u"dup"), 0);
  EXPECT_EQ(Body.ToJsonUtf8(), QByteArray(R"({"properties":{"title":{"type":"text"}},"list":[-9223372036854775808,42,false,null,1.50],"new":[]})"));

  // References returned by Add stay valid only until the next member is added.
  TJsonValue& List = *Body.Find(u"list");
  EXPECT_EQ(List.Count(), 5);
  EXPECT_EQ(List.Elements().size(), 5u);
  EXPECT_TRUE(List.At(3).IsNull());
  EXPECT_THROW((void)List.At(5), EArgumentOutOfRange);
  EXPECT_THROW((void)List.At(-1), EArgumentOutOfRange);
  EXPECT_THROW((void)Body.At(0), EArgumentOutOfRange);  // not an array
  EXPECT_THROW(List.Add(QStringLiteral("x"), TJsonValue()), EInvalidCast);
  EXPECT_THROW(Body.Append(TJsonValue()), EInvalidCast);
  EXPECT_THROW(TJsonValue::MakeString(QStringLiteral("s")).Set(QStringLiteral("x"), TJsonValue()), EInvalidCast);
  EXPECT_EQ(TJsonValue::MakeString(QStringLiteral("s")).Remove(u"x"), 0);
  EXPECT_TRUE(TJsonValue::MakeString(QStringLiteral("s")).Members().empty());
  EXPECT_TRUE(Body.Elements().empty());
  EXPECT_EQ(TJsonValue::MakeInt(7).Count(), 0);

  for (const char* Bad : {"", "1.", "01", "abc", "1,5", " 1", "--1"})
  {
    SCOPED_TRACE(Bad);
    EXPECT_THROW((void)TJsonValue::MakeNumberLiteral(QString::fromUtf8(Bad)), EJsonParseError);
  }
}

TEST(JsonValue, EqualityComparesKindsLiteralsAndOrder)
{
  EXPECT_EQ(TJsonValue::Parse(Utf8(R"({"a":[1,"x",null]})")), TJsonValue::Parse(Utf8(R"( { "a" : [ 1 , "x" , null ] } )")));
  EXPECT_NE(TJsonValue::Parse(Utf8("1.0")), TJsonValue::Parse(Utf8("1")));
  EXPECT_NE(TJsonValue::Parse(Utf8(R"({"a":1,"b":2})")), TJsonValue::Parse(Utf8(R"({"b":2,"a":1})")));
  EXPECT_NE(TJsonValue::Parse(Utf8(R"("1")")), TJsonValue::Parse(Utf8("1")));
  EXPECT_NE(TJsonValue::MakeBool(true), TJsonValue::MakeBool(false));
  EXPECT_EQ(TJsonValue::MakeObject(), TJsonValue::Parse(Utf8("{}")));
}

// Many distinct and repeated names and values: the parser shares repeated
// short texts, which must never hand one text the characters of another.
TEST(JsonValue, ManyRepeatedAndDistinctTexts)
{
  QByteArray Text = "[";
  for (int I = 0; I < 5000; ++I)
  {
    if (I > 0)
      Text += ',';
    Text += "{\"_index\":\"idx-" + QByteArray::number(I % 7) + "\",\"key" + QByteArray::number(I) + "\":\"value" +
            QByteArray::number(I % 13) + "\",\"n\":" + QByteArray::number(I % 3) + ",\"esc\\u0061ped\":\"a\\u0062\"}";
  }
  Text += "]";
  const TJsonValue Value = TJsonValue::Parse(Text);
  ASSERT_EQ(Value.Count(), 5000);
  for (int I = 0; I < 5000; ++I)
  {
    const TJsonValue& Hit = Value.At(I);
    ASSERT_EQ(Hit.Count(), 4);
    ASSERT_EQ(Hit.Members()[0].first, QStringLiteral("_index"));
    ASSERT_EQ(Hit.Members()[0].second.ScalarText(), QStringLiteral("idx-%1").arg(I % 7));
    ASSERT_EQ(Hit.Members()[1].first, QStringLiteral("key%1").arg(I));
    ASSERT_EQ(Hit.Members()[1].second.ScalarText(), QStringLiteral("value%1").arg(I % 13));
    ASSERT_EQ(Hit.Members()[2].second.ScalarText(), QString::number(I % 3));
    ASSERT_EQ(Hit.Members()[3].first, QStringLiteral("escaped"));
    ASSERT_EQ(Hit.Members()[3].second.ScalarText(), QStringLiteral("ab"));
  }
  EXPECT_EQ(Value.ToJsonUtf8().size(), Text.size() - 5000 * 10);  // the two escapes per hit are written plainly
}

// Decimal numbers are written with "." whatever the locale of Qt or of the C library.
TEST(JsonValue, MakeDoubleIsLocaleIndependent)
{
  const TCommaLocale Locale;

  struct TCase
  {
    double Value;
    const char* Text;
  };
  const TCase Cases[] = {
    {0.1, "0.1"}, {1.5, "1.5"}, {-2.25, "-2.25"}, {100.0, "100"}, {0.0, "0"}, {-0.0, "-0"}, {1e21, "1e+21"},
    {1.0 / 3.0, "0.3333333333333333"}, {5e-324, "5e-324"}, {1234567.875, "1234567.875"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Text);
    const TJsonValue Value = TJsonValue::MakeDouble(Case.Value);
    EXPECT_TRUE(Value.IsNumber());
    EXPECT_EQ(Value.ScalarText(), QString::fromLatin1(Case.Text));
    // The text is a JSON number that reads back to the same double.
    EXPECT_EQ(TJsonValue::Parse(Value.ToJsonUtf8()), Value);
    double ReadBack = 0;
    std::from_chars(Case.Text, Case.Text + std::strlen(Case.Text), ReadBack);
    EXPECT_EQ(ReadBack, Case.Value);
  }
  EXPECT_EQ(TJsonValue::Parse(Utf8("[1.5]")).At(0).Text(), QStringLiteral("1.5"));
  EXPECT_THROW((void)TJsonValue::MakeDouble(std::nan("")), EConvertError);
  EXPECT_THROW((void)TJsonValue::MakeDouble(std::numeric_limits<double>::infinity()), EConvertError);
}

}  // namespace
