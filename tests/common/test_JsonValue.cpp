/*
 * Pins down TJsonValue: parsing, reading, editing, building and writing. Tables of texts go
 * through Parse, and the outcome is checked with ToJson, ToJsonUtf8 or the accessors, so parser
 * and writer largely check each other. Several tests vary what surrounds the text instead of the
 * text itself: spare capacity behind it, memory owned elsewhere, a large enclosing document, or a
 * value that is copied and then edited. Two heavier tests run threads over one shared value and
 * compare acceptance with simdjson on randomly edited documents.
 */
#include "Common/JsonValue.h"

#include "TestLocale.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <QRegularExpression>

#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>
#include <ostream>

// Readable QString output in assertion messages (internal linkage: other test
// files may print QStrings their own way).
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

// The length is taken from the terminating zero, so a text with a zero byte inside cannot pass
// through here. Such a row has to give QByteArray an explicit length.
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
    // This second parse starts from a QString, so the overload for UTF-16 text has to give a value
    // equal to the one read from UTF-8.
    EXPECT_EQ(TJsonValue::Parse(Value.ToJson()), Value);
  }
  // All of them twice in one large document.
  QByteArray Large = "[\"" + QByteArray(5000, 'f') + "\"";
  // The array was opened with a 5000-character string, so each case can simply put a comma before
  // itself, and even the first one lands in a document much larger than when it was parsed alone.
  for (int Round = 0; Round < 2; ++Round)
    for (const char* Text : Cases)
      Large += QByteArray(",") + Text;
  Large += "]";
  EXPECT_EQ(TJsonValue::Parse(Large).ToJsonUtf8(), Large);
}

TEST(JsonValue, NumbersKeepTheirLiteralWhateverTheSpacing)
{
  // Blanks, a tab and line breaks stand on both sides of the numbers. They must neither end up in
  // a literal nor survive into the compact output checked last.
  const TJsonValue Value = TJsonValue::Parse(Utf8("{ \"a\" : 1.50 ,\n\t\"b\":[ -0 , 1e400\r\n], \"c\" : 12345678901234567890 }"));
  EXPECT_TRUE(Value.Find(u"a")->IsNumber());
  EXPECT_EQ(Value.Find(u"a")->ScalarText(), QStringLiteral("1.50"));
  EXPECT_EQ(Value.Find(u"b")->At(0).Text(), QStringLiteral("-0"));
  EXPECT_EQ(Value.Find(u"b")->At(1).Text(), QStringLiteral("1e400"));
  // MemberText returns an optional, which compares equal to a plain string when it holds that
  // string.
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
  // Some literals are split in two because a C++ hex escape takes in as many hex digits as follow:
  // "\xbfbom" would read the b as part of the escape. Raw strings do not process \x at all, so raw
  // bytes need an ordinary literal between them.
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
    // U+FEFF at a string's start is one of its characters, raw or escaped,
    // with escapes after it or none.
    {"\"\xef\xbb\xbf" "bom\"", QStringLiteral("\ufeffbom")},
    {"\"\xef\xbb\xbf" "\\/\"", QStringLiteral("\ufeff/")},
    {R"("\ufeffbom")", QStringLiteral("\ufeffbom")},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Json);
    const TJsonValue Value = TJsonValue::Parse(Utf8(Case.Json));
    // ASSERT and not EXPECT, because the checks that follow make sense only for a string.
    ASSERT_TRUE(Value.IsString());
    EXPECT_EQ(Value.ScalarText(), Case.Expected);
    // The same text as a member name and inside an array decodes the same.
    const QByteArray Wrapped = QByteArray("{") + Case.Json + ":[" + Case.Json + "]}";
    // For the first row the wrapped text is {"plain":["plain"]}, which puts the same literal
    // through the decoding of names and of nested values.
    const TJsonValue Object = TJsonValue::Parse(Wrapped);
    ASSERT_EQ(Object.Count(), 1);
    EXPECT_EQ(Object.Members()[0].first, Case.Expected);
    EXPECT_EQ(Object.Members()[0].second.At(0).ScalarText(), Case.Expected);
    // The same inside a large document, where repeated texts are shared.
    const QByteArray Large = "[" + QByteArray(8000, ' ') + Wrapped + "," + Wrapped + "]";
    // The 8000 blanks make the document large without adding values, and the wrapped object
    // appears twice so that its texts are repeated.
    const TJsonValue Many = TJsonValue::Parse(Large);
    for (const TJsonValue& Element : Many.Elements())
    {
      EXPECT_EQ(Element.Members()[0].first, Case.Expected);
      EXPECT_EQ(Element.Members()[0].second.At(0).ScalarText(), Case.Expected);
    }
  }
  // QString counts UTF-16 units, so the one character U+1F600 has size 2.
  EXPECT_EQ(TJsonValue::Parse(Utf8(R"("\ud83d\ude00")")).ScalarText().size(), 2);
  // A member whose name starts with U+FEFF is found by that name only.
  const TJsonValue Bom = TJsonValue::Parse(QByteArray("{\"\xef\xbb\xbfk\":1,\"k\":2}"));
  // The result is dereferenced on the next line, so a missing member has to stop the test here.
  ASSERT_NE(Bom.Find(u"\ufeffk"), nullptr);
  EXPECT_EQ(Bom.Find(u"\ufeffk")->Text(), QStringLiteral("1"));
  EXPECT_EQ(Bom.Find(u"k")->Text(), QStringLiteral("2"));
}

// Escapes and multi-byte characters at every position of longer strings (the
// decoder copies plain ASCII in blocks between them).
TEST(JsonValue, LongStringsDecodeAtEveryOffset)
{
  // Offsets 0 to 19 move the first escape through successive positions, and the lengths lie just
  // below, at and just above 8, as well as at 16 and 33. An error at the edge of a copied block
  // then shows up in at least one combination.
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
      // Names must decode as values do, so the same literal is used again as the name of a single
      // member.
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
    // Quote and a string value's ToJson have to agree, so text quoted by hand can be joined with
    // written values.
    EXPECT_EQ(TJsonValue::Quote(Case.Text), Case.Expected);
    EXPECT_EQ(TJsonValue::MakeString(Case.Text).ToJson(), Case.Expected);
    // Written, encoded as UTF-8 and read back: the same characters.
    EXPECT_EQ(TJsonValue::Parse(TJsonValue::MakeString(Case.Text).ToJsonUtf8()).ScalarText(), Case.Text);
    // The text serves as both name and value, which shows that names get the same escaping.
    TJsonValue Object = TJsonValue::MakeObject();
    Object.Add(Case.Text, TJsonValue::MakeString(Case.Text));
    EXPECT_EQ(Object.ToJson(), QStringLiteral("{") + Case.Expected + QStringLiteral(":") + Case.Expected + QStringLiteral("}"));
    // Reading the object back and comparing it as a whole covers the lone surrogates too: their
    // escapes have to become the same single units again.
    EXPECT_EQ(TJsonValue::Parse(Object.ToJsonUtf8()), Object);
  }
}

// Parsed strings are written back in one form whatever escapes they came
// with: only what must be escaped is, in its short form where it has one.
TEST(JsonValue, WriterGivesParsedEscapesOneForm)
{
  struct TCase
  {
    const char* Json;
    const char* Written;
  };
  const TCase Cases[] = {
    {R"(["\u00e9\u20AC\/"])", "[\"\xc3\xa9\xe2\x82\xac/\"]"},
    {R"(["\ud83d\ude00 \uD834\uDD1E"])", "[\"\xf0\x9f\x98\x80 \xf0\x9d\x84\x9e\"]"},
    {R"(["\u0022\u005C\u0009\u000a\u0008\u000C\u000D"])", R"(["\"\\\t\n\b\f\r"])"},
    {R"(["\u001F\u0000\u007f"])", "[\"\\u001f\\u0000\x7f\"]"},
    {R"(["lone \ud800 and \udc00 and \ud800\u0041"])", R"(["lone \ud800 and \udc00 and \ud800A"])"},
    {R"({"k\u0065y\n":"v"})", R"({"key\n":"v"})"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Json);
    const TJsonValue Value = TJsonValue::Parse(Utf8(Case.Json));
    EXPECT_EQ(Value.ToJsonUtf8(), QByteArray(Case.Written));
    // The UTF-16 writer must agree with the UTF-8 one. Written converts without loss because lone
    // surrogates appear in it as plain ASCII escapes.
    EXPECT_EQ(Value.ToJson(), QString::fromUtf8(Case.Written));
    // The same as a part of a larger value.
    const TJsonValue Outer = TJsonValue::Parse(QByteArray("{\"x\":") + Case.Json + "}");
    // Writing an inner value must give its own text alone, in the same form as when it was the
    // whole document.
    EXPECT_EQ(Outer.Find(u"x")->ToJsonUtf8(), QByteArray(Case.Written));
  }
}

TEST(JsonValue, TextGivesEachKindItsTextValue)
{
  // The spacing inside "a" and "o" is uneven on purpose: Text has to give arrays and objects in
  // compact form, not as the piece of source they came from.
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
  // Asking a string for its truth value is allowed and gives false.
  EXPECT_FALSE(Value.Find(u"s")->BoolValue());
  EXPECT_EQ(Value.Find(u"t")->ScalarText(), QStringLiteral("true"));
  EXPECT_TRUE(Value.Find(u"z")->IsNull());
  // A default-constructed value is JSON null.
  EXPECT_EQ(TJsonValue().Text(), QStringLiteral("null"));
}

TEST(JsonValue, ParseErrorsRaiseEJsonParseError)
{
  // In ordinary literals \t and \x01 are real control characters, so the "tab" row holds a raw tab
  // inside a JSON string, which JSON forbids. Rows such as "1." or "0x10" begin with a valid
  // number, so a parser that stopped at the longest valid prefix would wrongly accept them.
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
      // The fixed prefix is 18 characters long, so a longer message is one that also gives a
      // reason.
      EXPECT_GT(E.Message().size(), 18);
    }
  }
  // EJsonParseError belongs to the program's exception family.
  EXPECT_THROW((void)TJsonValue::Parse(QString()), EError);
}

// Exactly one valid value is accepted; everything else is refused with the
// reason and the line and column (in characters) where the text goes wrong.
TEST(JsonValue, ParseRefusesMalformedTextNamingWhere)
{
  struct TCase
  {
    // A byte array rather than a C string, because one row contains a zero byte in the middle of
    // its text.
    QByteArray Text;
    const char* Reason;
    int Line;
    int Column;
  };
  // Builds arrays inside one another: Nested(2) gives [[]].
  const auto Nested = [](int ADepth) { return QByteArray(ADepth, '[') + QByteArray(ADepth, ']'); };
  // The position depends on the error. An unclosed string is reported at its opening quote, an
  // unclosed array or object just past the end of the text, a bad escape at its backslash, and a
  // bad number or literal at its first character. In the last row the 1 is the seventh character,
  // although its byte offset would give column 10.
  const TCase Cases[] = {
    // Structure that a walk checking only the end of the outermost value lets through.
    {R"(["a":"b"}])", "expected ',' or ']' after an array element", 1, 5},
    {R"({"k":["a":"b"}]})", "expected ',' or ']' after an array element", 1, 10},
    {R"({"a":"b":"c"},"d":"e"})", "expected ',' or '}' after an object member", 1, 9},
    // More than one value, or something after it.
    {"{\"a\":1} x", "unexpected text after the value", 1, 9},
    {"1 2", "unexpected text after the value", 1, 3},
    {"{}{}", "unexpected text after the value", 1, 3},
    {"[\"a\"]]", "unexpected text after the value", 1, 6},
    {"\"abc\" \"def\"", "unexpected text after the value", 1, 7},
    // Unclosed, or nothing at all.
    {"", "expected a value", 1, 1},
    {"  \n\t", "expected a value", 2, 2},
    {"{\"a\":1", "unclosed object", 1, 7},
    {"{\"a\":", "unclosed object", 1, 6},
    {"{\"a\"", "expected ':' after a member name", 1, 5},
    {"[1,2", "unclosed array", 1, 5},
    {"[", "unclosed array", 1, 2},
    {"\"abc", "unclosed string", 1, 1},
    {"[\"a\",\"b]", "unclosed string", 1, 6},
    // Misplaced separators and names.
    {"[1,]", "expected a value", 1, 4},
    {"[,1]", "expected a value", 1, 2},
    {"{\"a\":1,}", "expected a member name", 1, 8},
    {"{1:2}", "expected a member name", 1, 2},
    {"{'a':1}", "expected a member name", 1, 2},
    {"{a:1}", "expected a member name", 1, 2},
    {"{\"a\" 1}", "expected ':' after a member name", 1, 6},
    {"{\"a\"::1}", "expected a value", 1, 6},
    {"[1:2]", "expected ',' or ']' after an array element", 1, 3},
    {"{\"a\":1 \"b\":2}", "expected ',' or '}' after an object member", 1, 8},
    {":", "expected a value", 1, 1},
    // Escapes.
    {R"("a\x")", "invalid escape in a string", 1, 3},
    {R"(["\u12G4"])", "invalid \\u escape in a string", 1, 3},
    {R"("\u12")", "invalid \\u escape in a string", 1, 2},
    {R"({"k\q":1})", "invalid escape in a string", 1, 4},
    {"\"\\\xc3\xa9\"", "invalid escape in a string", 1, 2},
    // Numbers and literals.
    {"01", "invalid number", 1, 1},
    {"[1.]", "invalid number", 1, 2},
    {"-", "invalid number", 1, 1},
    {"1e+", "invalid number", 1, 1},
    {"0x10", "invalid number", 1, 1},
    {"[1e5x]", "invalid number", 1, 2},
    {"-Infinity", "invalid number", 1, 1},
    {"[.5]", "unexpected character", 1, 2},
    {"+1", "unexpected character", 1, 1},
    {"[NaN]", "unexpected character", 1, 2},
    {"tru", "invalid literal", 1, 1},
    {"nulll", "invalid literal", 1, 1},
    {"[True]", "unexpected character", 1, 2},
    {"[true1]", "invalid literal", 1, 2},
    // Characters JSON does not allow where they stand.
    {"\"tab\there\"", "control character in a string", 1, 5},
    {"[\"\x01\"]", "control character in a string", 1, 3},
    {"{\"a\nb\":1}", "control character in a string", 1, 4},
    {"[1,\f2]", "unexpected character", 1, 4},
    {QByteArray("[1,\0]", 5), "unexpected character", 1, 4},
    {"\xef\xbb\xbf{}", "unexpected character", 1, 1},
    {"[1] // note", "unexpected text after the value", 1, 5},
    {"\"\xff\"", "invalid UTF-8", 1, 2},
    {"\"\xc3\"", "invalid UTF-8", 1, 2},
    {"[\n\"\xc0\xaf\"]", "invalid UTF-8", 2, 2},
    {"\"\xed\xa0\x80\"", "invalid UTF-8", 1, 2},
    {"\"\xf4\x90\x80\x80\"", "invalid UTF-8", 1, 2},
    // Depth.
    {Nested(1025), "nesting deeper than 1024 arrays and objects", 1, 1025},
    // Lines and columns count characters, not bytes.
    {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected ':' after a member name", 3, 7},
    {"[\"\xc3\xa9\xe2\x82\xac\" 1]", "expected ',' or ']' after an array element", 1, 7},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Text.toStdString());
    // The whole message is rebuilt here, so a change to its wording or to the position rules has
    // to be made in this pattern and in the table together.
    const QString Expected = QStringLiteral("JSON parse error: %1 at line %2, column %3")
                                 .arg(QString::fromUtf8(Case.Reason))
                                 .arg(Case.Line)
                                 .arg(Case.Column);
    // Parsed where it lies (room after the text) and from a padded copy.
    QByteArray Roomy;
    // Spare capacity behind the text is what lets the parser work on the caller's memory. squeeze,
    // used for the second array, drops such capacity. Copying both into the loop's list shares
    // their allocations, so the difference is still there when Parse sees them.
    Roomy.reserve(Case.Text.size() + 4096);
    Roomy.append(Case.Text);
    QByteArray Tight = Case.Text;
    Tight.squeeze();
    for (const QByteArray& Text : {Roomy, Tight})
    {
      try
      {
        (void)TJsonValue::Parse(Text);
        ADD_FAILURE() << "parsed without error";
      }
      catch (const EJsonParseError& E)
      {
        // The comparison is exact, so both buffer shapes must report the same reason, line and
        // column.
        EXPECT_EQ(E.Message(), Expected);
      }
    }
  }
}

TEST(JsonValue, ParseAcceptsEveryValidShape)
{
  struct TCase
  {
    QByteArray Text;
    const char* Compact;
  };
  const TCase Cases[] = {
    {" \t\n\r[ 1 , \"a\" ]\r\n", R"([1,"a"])"},
    {R"({"":""})", R"({"":""})"},
    {"[-0,0.0e0,1E+2,-1e-2,1e400,123456789012345678901234567890]",
     "[-0,0.0e0,1E+2,-1e-2,1e400,123456789012345678901234567890]"},
    {R"(["\/","\"","\\","\u0000"])", "[\"/\",\"\\\"\",\"\\\\\",\"\\u0000\"]"},
    {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
    {"[[[]],{},{\"a\":{}},[{}]]", "[[[]],{},{\"a\":{}},[{}]]"},
    {" 42 ", "42"},
    {"true", "true"},
    {"\nnull\n", "null"},
    {"\"s\"", "\"s\""},
    {"\"\xf4\x8f\xbf\xbf \x7f\"", "\"\xf4\x8f\xbf\xbf \x7f\""},
    {R"("\uD83D\uDE00")", "\"\xf0\x9f\x98\x80\""},
    {R"({"k":[1,{"m":"]}[,:"}],"n":"{\"}"})", R"({"k":[1,{"m":"]}[,:"}],"n":"{\"}"})"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Text.toStdString());
    EXPECT_EQ(TJsonValue::Parse(Case.Text).ToJsonUtf8(), QByteArray(Case.Compact));
  }
}

// Every member name, string and number is read where it lies in the text.
TEST(JsonValue, NamesAndScalarsAreReadWithoutCopies)
{
  using namespace Qt::Literals::StringLiterals;
  // The positions used below follow the text: n is 0, d is 1, big is 2, the escaped name is 3, f
  // is 4 and the accented name is 5.
  const TJsonValue Value = TJsonValue::Parse(Utf8(R"({"n":-12,"d":"2.5e1","big":99999999999999999999,)"
                                                  R"("esc\u0061":"\u0031\u0032","f":1.5,"caf)" "\xc3\xa9" R"(":true})"));
  ASSERT_EQ(Value.Count(), 6);
  EXPECT_TRUE(Value.MemberName(3) == u"esca");
  EXPECT_TRUE(Value.MemberName(3) == "esca"_L1);
  EXPECT_FALSE(Value.MemberName(3) == u"esc");
  EXPECT_EQ(Value.MemberName(3).ToString(), QStringLiteral("esca"));
  EXPECT_TRUE(Value.MemberName(5) == QStringView(u"caf\u00e9"));
  // The same é is one byte in Latin-1, two bytes in the parsed text and one unit in UTF-16, so
  // comparing raw bytes would fail here.
  EXPECT_TRUE(Value.MemberName(5) == QLatin1StringView("caf\xe9"));
  EXPECT_FALSE(Value.MemberName(5) == "cafe"_L1);

  // Both variables are reused by the conversions below. After a failed conversion the test does
  // not look at them until another one has succeeded.
  std::int64_t Integer = 0;
  double Decimal = 0;
  EXPECT_TRUE(Value.Find(u"n")->ScalarView().ToInt64(Integer));
  EXPECT_EQ(Integer, -12);
  // Twenty nines exceed the largest 64-bit integer, 9223372036854775807, and the conversion
  // reports that by returning false.
  EXPECT_FALSE(Value.Find(u"big")->ScalarView().ToInt64(Integer));
  // The member is a string whose two escapes decode to 12, so conversion works on the decoded text
  // and does not require a JSON number.
  EXPECT_TRUE(Value.Find(u"esca")->ScalarView().ToInt64(Integer));
  EXPECT_EQ(Integer, 12);
  // A number with a fraction is refused as an integer, not truncated to 1.
  EXPECT_FALSE(Value.Find(u"f")->ScalarView().ToInt64(Integer));
  EXPECT_TRUE(Value.Find(u"f")->ScalarView().ToDouble(Decimal));
  EXPECT_EQ(Decimal, 1.5);
  EXPECT_TRUE(Value.Find(u"d")->ScalarView().ToDouble(Decimal));
  EXPECT_EQ(Decimal, 25.0);
  EXPECT_TRUE(Value.MemberValue(5).ScalarView() == u"true");
  EXPECT_EQ(Value.MemberValue(0).Text(), QStringLiteral("-12"));

  // Values of the program's own read the same way.
  EXPECT_TRUE(TJsonValue::MakeString(QStringLiteral("7")).ScalarView().ToInt64(Integer));
  EXPECT_EQ(Integer, 7);
  EXPECT_TRUE(TJsonValue::MakeNumberLiteral(QStringLiteral("1.50")).ScalarView() == u"1.50");
  // Both values are temporaries. They live until the end of the whole expression, so the two views
  // are still valid while they are compared.
  EXPECT_TRUE(TJsonValue::MakeNumberLiteral(QStringLiteral("1.50")).ScalarView() ==
              TJsonValue::Parse(Utf8("[1.50]")).At(0).ScalarView());
  TJsonValue Built = TJsonValue::MakeObject();
  Built.Add(QStringLiteral("k"), TJsonValue::MakeInt(1));
  EXPECT_TRUE(Built.MemberName(0) == u"k");
  // The scalar view of null is empty, although Text gives "null" for it.
  EXPECT_TRUE(TJsonValue().ScalarView().IsEmpty());

  // There are six members, so 6 is the first index past the end. An array has no member names,
  // which makes even index 0 out of range there.
  EXPECT_THROW((void)Value.MemberName(6), EArgumentOutOfRange);
  EXPECT_THROW((void)Value.MemberValue(-1), EArgumentOutOfRange);
  EXPECT_THROW((void)TJsonValue::Parse(Utf8("[1]")).MemberName(0), EArgumentOutOfRange);
}

// A parsed value shares the caller's bytes only where that is safe: a later
// change to the caller's array never reaches it.
TEST(JsonValue, ParsedValuesKeepTheirTextWhateverTheCallerDoes)
{
  const QByteArray Original = R"({"a":"x","b":[1,2]})";
  QByteArray Roomy;
  Roomy.reserve(4096);
  Roomy.append(Original);
  const TJsonValue FromRoomy = TJsonValue::Parse(Roomy);
  // Index 6 is the x in {"a":"x". The non-const data() detaches an array whose bytes are shared,
  // so this write must not reach a value that still holds them.
  Roomy.data()[6] = 'y';
  Roomy.append("garbage");
  Roomy.clear();

  QByteArray Buffer = Original;
  // fromRawData wraps Buffer's bytes without owning them, and the fill that follows overwrites
  // them. The value comes through intact only if Parse took a copy.
  const TJsonValue FromRaw = TJsonValue::Parse(QByteArray::fromRawData(Buffer.constData(), Buffer.size()));
  Buffer.fill('x');

  for (const TJsonValue* Value : {&FromRoomy, &FromRaw})
    EXPECT_EQ(Value->ToJsonUtf8(), Original);
}

// Copies of parsed values share their document; editing one gives it its own
// members and leaves the others, and what was read from them, as they were.
TEST(JsonValue, EditingACopyLeavesTheParsedValue)
{
  const QString Before = QStringLiteral(R"({"a":{"b":[1,2]},"c":"d"})");
  const TJsonValue Parsed = TJsonValue::Parse(Before);
  // This pointer leads into Parsed and is used again after the edits, so editing a copy must
  // neither move nor change the nodes of the original.
  const TJsonValue* List = Parsed.FindPath({u"a", u"b"});
  TJsonValue Copy = Parsed;
  // The edit lies two levels down, so the copy needs its own version of "a" and of "b", not just
  // of its top level.
  Copy.Find(u"a")->Find(u"b")->Append(TJsonValue::MakeInt(3));
  Copy.Set(QStringLiteral("c"), TJsonValue::MakeString(QStringLiteral("e")));
  // Here a part is copied and not the whole value. Adding to it must leave "a" inside Parsed as it
  // was.
  TJsonValue Part = *Parsed.Find(u"a");
  Part.Add(QStringLiteral("z"), TJsonValue());
  EXPECT_EQ(Parsed.ToJson(), Before);
  EXPECT_EQ(List->Count(), 2);
  EXPECT_EQ(Copy.ToJson(), QStringLiteral(R"({"a":{"b":[1,2,3]},"c":"e"})"));
  EXPECT_EQ(Part.ToJson(), QStringLiteral(R"({"b":[1,2],"z":null})"));
  EXPECT_NE(Copy, Parsed);
  EXPECT_EQ(*Copy.Find(u"a")->Find(u"b"), TJsonValue::Parse(Utf8("[1,2,3]")));

  // A part outlives the value it was taken from, and an edited value still
  // holds the parts it did not touch.
  TJsonValue Kept;
  {
    TJsonValue Whole = TJsonValue::Parse(Utf8(R"({"x":{"y":["z"]},"w":1})"));
    // as_const selects the const Find, so the part is taken by reading the value and not through a
    // reference meant for editing.
    Kept = *std::as_const(Whole).Find(u"x");
    Whole.Remove(u"w");
    EXPECT_EQ(Whole.ToJson(), QStringLiteral(R"({"x":{"y":["z"]}})"));
  }
  // Whole has been edited and destroyed by now, so Kept must itself keep alive the text that it
  // reads from.
  EXPECT_EQ(Kept.ToJson(), QStringLiteral(R"({"y":["z"]})"));
}

TEST(JsonValue, ParsedValuesAreSharedSafelyBetweenThreads)
{
  // Each element holds an escaped é, so reading the strings in the threads involves decoding and
  // not just copying plain bytes.
  QByteArray Text = "[";
  for (int I = 0; I < 2000; ++I)
    Text += (I > 0 ? "," : "") + QByteArray(R"({"i":)") + QByteArray::number(I) + R"(,"s":"t\u00e9xt"})";
  Text += "]";
  const TJsonValue Shared = TJsonValue::Parse(Text);
  // The threads only count differences, and the main thread makes the single check once they have
  // finished. The counter is atomic because they may raise it at the same time.
  std::atomic<int> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back(
        [&]
        {
          for (int Round = 0; Round < 5; ++Round)
          {
            // Copying 2000 elements and dropping them at the end of each round makes the threads
            // take and release their hold on the same document concurrently.
            std::vector<TJsonValue> Copies(Shared.Elements().begin(), Shared.Elements().end());
            for (int I = 0; I < int(Copies.size()); ++I)
              if (Copies[std::size_t(I)].MemberText(u"i") != QString::number(I) ||
                  Copies[std::size_t(I)].MemberText(u"s") != QStringLiteral("t\u00e9xt"))
                ++Mismatches;
            // Each thread parses as well, with its own buffers.
            if (TJsonValue::Parse(Text) != Shared)
              ++Mismatches;
          }
        });
  // Joining comes first because the threads refer to local variables, and because destroying a
  // std::thread that is still joinable ends the program. The count is also final only after this.
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Mismatches.load(), 0);
}

// Large documents take the tables a freed one left behind: two parsed
// after it, both alive, each keep tables of their own and read their own
// values (tables of several megabytes, both the elements' and the members').
TEST(JsonValue, LargeDocumentsParsedAfterAFreedOneKeepTheirOwnValues)
{
  // With a one-digit value each item is the 7 bytes {"k":1}. The reserve of 200000 * 8 + 2 bytes
  // covers the items, their commas and the brackets, so the loop appends without growing the
  // buffer.
  const auto LText = [](int AValue)
  {
    QByteArray LResult = "[";
    const QByteArray LItem = R"({"k":)" + QByteArray::number(AValue) + "}";
    LResult.reserve(200000 * (LItem.size() + 1) + 2);
    for (int I = 0; I < 200000; ++I)
      LResult += (I > 0 ? "," : "") + LItem;
    return LResult + "]";
  };
  {
    // The block ends this value's life before the next two are parsed. That order is the point of
    // the test: moved out of the block, the value would leave no freed tables to take.
    const TJsonValue LFreed = TJsonValue::Parse(LText(1));
    ASSERT_EQ(LFreed.Count(), 200000);
  }
  const QByteArray LFirstText = LText(2);
  const QByteArray LSecondText = LText(3);
  // The two documents have the same shape and differ in their numbers alone, so a table shared by
  // mistake would show as 2 in place of 3 or the reverse.
  const TJsonValue LFirst = TJsonValue::Parse(LFirstText);
  const TJsonValue LSecond = TJsonValue::Parse(LSecondText);
  EXPECT_EQ(LFirst.ToJsonUtf8(), LFirstText);
  EXPECT_EQ(LSecond.ToJsonUtf8(), LSecondText);
  EXPECT_EQ(LFirst.At(199999).MemberText(u"k"), u"2");
  EXPECT_EQ(LSecond.At(0).MemberText(u"k"), u"3");
}

// Small random edits of valid documents, each parsed by the layer and by
// simdjson's validating DOM parser: both accept, or both refuse. The layer
// differs from it on purpose only where it keeps what that parser cannot
// hold (numbers beyond a double, escaped lone surrogates); such cases are
// left out.
TEST(JsonValue, AcceptsExactlyWhatAValidatingParserAccepts)
{
  // The seeds cover nesting, escapes, raw multi-byte characters, outer blanks and a bare string,
  // so that small edits reach many different parser states.
  const char* const Seeds[] = {
    R"({"took":5,"hits":{"total":{"value":2,"relation":"eq"},"hits":[{"_index":"a","_id":"1","_score":1.5,)"
    R"("_source":{"t":"x y","n":[1,-2.5e3,true,false,null]}}]}})",
    R"([{"a":"\"q\" \\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00"},[],{},[[0]],"",0.5,-0,1E+2])",
    "{\"caf\xc3\xa9\":\"\xe2\x82\xac\",\"k\":{\"l\":{\"m\":[\"n\",{\"o\":\"p\"}]}}}",
    " [ 1 , 2 ] ",
    "\"s\"",
  };
  // Structural characters, digits, the letters of literals and escapes, a control byte, and the
  // two bytes of é. Those two are drawn separately, so an edit can easily leave broken UTF-8
  // behind.
  const char Alphabet[] = "{}[],:\"\\ \t\n0123456789-+.eEtrufalsnu/x\x01\xc3\xa9";
  // Deliberately broad: 18 or more digits in a row, or an exponent of three or more digits. It
  // excuses a difference only together with a number error from simdjson.
  const QRegularExpression BeyondADouble(QStringLiteral("[0-9]{18,}|[eE][+-]?[0-9]{3,}"));
  const QRegularExpression Surrogate(QStringLiteral("\\\\u[dD][89a-fA-F]"));
  // The fixed seed makes the generator repeat the same sequence, so a failing text turns up again
  // on the next run.
  std::mt19937 Random(20240517);
  simdjson::dom::parser Dom;
  int Compared = 0;
  for (int Round = 0; Round < 30000; ++Round)
  {
    QByteArray Text = Seeds[Random() % std::size(Seeds)];
    for (int Edit = 1 + int(Random() % 3); Edit > 0; --Edit)
    {
      // The position may equal the size: an insert then appends, a removal does nothing and a
      // replacement is skipped. The + 1 also keeps the divisor above zero when earlier removals
      // have emptied a short text.
      const qsizetype Position = qsizetype(Random() % std::uint32_t(Text.size() + 1));
      // One is subtracted from the size so that the literal's terminating zero is not drawn.
      const char Byte = Alphabet[Random() % (sizeof(Alphabet) - 1)];
      switch (Random() % 3)
      {
      case 0:
        Text.insert(Position, Byte);
        break;
      case 1:
        Text.remove(Position, 1);
        break;
      default:
        if (Position < Text.size())
          Text[Position] = Byte;
      }
    }
    bool Ours = true;
    try
    {
      (void)TJsonValue::Parse(Text);
    }
    catch (const EJsonParseError&)
    {
      Ours = false;
    }
    // simdjson reads in blocks that may run past the end, so it gets a copy of the text with
    // padding behind it.
    const simdjson::padded_string Padded(Text.constData(), std::size_t(Text.size()));
    simdjson::dom::element Root;
    const simdjson::error_code Error = Dom.parse(Padded).get(Root);
    // An error code of zero means success, so !Error says that simdjson accepted the text. Equal
    // answers count as agreement whether both accepted or both refused.
    if (Ours == !Error)
    {
      ++Compared;
      continue;
    }
    // Latin-1 maps each byte to one character, so the patterns can search even a text that is not
    // valid UTF-8.
    const QString Latin = QString::fromLatin1(Text);
    // Both exceptions below also require that the layer accepted the text. A text refused here but
    // accepted by simdjson is therefore reported as a failure whatever it contains.
    const bool NumberRange = Error == simdjson::NUMBER_ERROR || Error == simdjson::NUMBER_OUT_OF_RANGE;
    if (Ours && NumberRange && Latin.contains(BeyondADouble))
      continue;
    if (Ours && Error == simdjson::STRING_ERROR && Latin.contains(Surrogate))
      continue;
    ADD_FAILURE() << (Ours ? "accepted" : "refused") << " against simdjson (" << simdjson::error_message(Error)
                  << "): " << Text.toStdString();
  }
  // Of the 30000 rounds fewer than 1000 may end without agreement, so exceptions that grew too
  // wide would fail the test instead of quietly hiding differences.
  EXPECT_GT(Compared, 29000);
}

TEST(JsonValue, ParseObjectWantsAnObject)
{
  // The third text is a string that contains braces, so the kind of the parsed value decides and
  // not the characters in it.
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
  // Starts at the outermost array. The loop then goes down 499 times, which ends at the innermost
  // of the 500, the empty one.
  Inner = &Value;
  for (int I = 1; I < Deep; ++I)
    Inner = &Inner->At(0);
  EXPECT_TRUE(Inner->IsArray());
  EXPECT_EQ(Inner->Count(), 0);

  // 1025 is one level past the limit, while 100000 is deep enough to threaten the stack of a
  // parser that recursed without checking.
  for (int TooDeep : {1025, 100000})
  {
    EXPECT_THROW((void)TJsonValue::Parse(QByteArray(TooDeep, '[') + QByteArray(TooDeep, ']')), EJsonParseError);
    QByteArray Objects;
    // Two rounds would give {"a":{"a":1}} once closed. Objects go through a different branch of
    // the grammar than arrays, so the limit has to hold for them separately.
    for (int I = 0; I < TooDeep; ++I)
      Objects += "{\"a\":";
    Objects += "1" + QByteArray(TooDeep, '}');
    EXPECT_THROW((void)TJsonValue::Parse(Objects), EJsonParseError);
  }
  // Exactly 1024 levels are still accepted, which fixes the limit from the other side.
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
  // Raw borrows the bytes of Utf8Text, which therefore has to stay alive and unchanged while Raw
  // is in use.
  const QByteArray Raw = QByteArray::fromRawData(Utf8Text.constData(), Utf8Text.size());
  // Free space before the text: the data pointer sits inside the allocation.
  QByteArray Shifted = QByteArray("xxxxxxxxxxxxxxxx") + Utf8Text;
  Shifted.reserve(Shifted.size() + 4096);
  // The capacity was reserved before this removal, so no later reallocation can close the gap at
  // the front.
  Shifted.remove(0, 16);
  // A text whose last bytes would make a valid value if the padding were read as text.
  QByteArray Truncated = QByteArray("[1,2,3]").left(6);
  // The text is [1,2,3 without its closing bracket. Adding the bracket and chopping it off again
  // leaves spare room behind an unclosed array, and Parse has to go by the size alone.
  Truncated.reserve(4096);
  Truncated.append("]");
  Truncated.chop(1);
  // Raw is const and the other arrays are not. as_const makes the four pointers one type, without
  // which the braced list would have no common element type.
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
  // The change is made at the deepest object, so a copy that shared any level on the way down
  // would alter Original as well.
  Copy.Find(u"a")->Find(u"b")->At(1).Set(QStringLiteral("c"), TJsonValue::MakeString(QStringLiteral("changed")));
  Copy.Find(u"a")->Find(u"b")->Append(TJsonValue::MakeInt(2));
  Copy.Remove(u"e");
  EXPECT_EQ(Original.ToJson(), Before);
  EXPECT_EQ(Copy.ToJson(), QStringLiteral(R"({"a":{"b":[1,{"c":"changed"},2]}})"));

  TJsonValue Assigned;
  Assigned = Original;
  // This time the source is edited after the assignment, through the reference that At returns,
  // and the assigned value must not follow it.
  Original.Find(u"a")->Find(u"b")->At(0) = TJsonValue::MakeBool(true);
  EXPECT_EQ(Assigned.ToJson(), Before);
  Assigned = Assigned;  // self-assignment keeps the value
  EXPECT_EQ(Assigned.ToJson(), Before);

  TJsonValue Moved(std::move(Assigned));
  EXPECT_EQ(Moved.ToJson(), Before);

  // A part of a value taking the whole value's place, by copy and by move.
  TJsonValue Nested = TJsonValue::Parse(Utf8(R"({"a":{"b":[{"c":"d"},2]}})"));
  // The right side lies inside the value being replaced, so the assignment has to secure the part
  // before it lets go of the whole. The next two steps do the same by move: {"b":[...]} becomes
  // the array, and the array becomes {"c":"d"}.
  Nested = *Nested.Find(u"a");
  EXPECT_EQ(Nested.ToJson(), QStringLiteral(R"({"b":[{"c":"d"},2]})"));
  Nested = std::move(*Nested.Find(u"b"));
  EXPECT_EQ(Nested.ToJson(), QStringLiteral(R"([{"c":"d"},2])"));
  Nested = std::move(Nested.At(0));
  EXPECT_EQ(Nested.ToJson(), QStringLiteral(R"({"c":"d"})"));
  EXPECT_THROW((void)Nested.At(0), EArgumentOutOfRange);  // an object now
  // For an object ScalarText is empty, unlike Text, which would give its JSON.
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
  // Each name goes one object further down, and the result points into Value instead of holding a
  // copy.
  const TJsonValue* Mem = Value.FindPath({u"nodes", u"abc", u"jvm", u"mem"});
  ASSERT_NE(Mem, nullptr);
  EXPECT_EQ(Mem->ToJson(), QStringLiteral(R"({"heap":1})"));
  EXPECT_EQ(Value.FindPath({u"nodes", u"abc", u"jvm", u"mem", u"heap"})->Text(), QStringLiteral("1"));
  EXPECT_EQ(Value.FindPath({u"nodes", u"missing", u"jvm"}), nullptr);
  EXPECT_EQ(Value.FindPath({u"nodes", u"arr", u"x"}), nullptr);  // through an array
  // "heap" is a number, so a path that goes on past it ends in null and not in an exception.
  EXPECT_EQ(Value.FindPath({u"nodes", u"abc", u"jvm", u"mem", u"heap", u"deeper"}), nullptr);
  // An empty path has no step to take and gives the address of the starting value itself.
  EXPECT_EQ(Value.FindPath({}), &Value);
}

TEST(JsonValue, BuildingObjectsAndArrays)
{
  TJsonValue Body = TJsonValue::MakeObject();
  EXPECT_EQ(Body.ToJson(), QStringLiteral("{}"));
  // Add returns the member as stored in Body, so what is added through the reference appears in
  // Body. The next line uses the same property to nest a further object in one expression.
  TJsonValue& Properties = Body.Add(QStringLiteral("properties"), TJsonValue::MakeObject());
  Properties.Add(QStringLiteral("title"), TJsonValue::MakeObject()).Add(QStringLiteral("type"), TJsonValue::MakeString(QStringLiteral("text")));
  // Adding this member ends the validity of Properties, which is why it is not used from here on.
  TJsonValue& NewList = Body.Add(QStringLiteral("list"), TJsonValue::MakeArray());
  // The lowest 64-bit integer has no positive counterpart, so a writer that negated it before
  // printing the digits would go wrong here.
  NewList.Append(TJsonValue::MakeInt(std::numeric_limits<std::int64_t>::min()));
  NewList.Append(TJsonValue::MakeInt(42));
  NewList.Append(TJsonValue::MakeBool(false));
  NewList.Append(TJsonValue());
  NewList.Append(TJsonValue::MakeNumberLiteral(QStringLiteral("1.50")));
  // Add does not look for an existing name, so both members stay, in the order they were added.
  Body.Add(QStringLiteral("dup"), TJsonValue::MakeInt(1));
  Body.Add(QStringLiteral("dup"), TJsonValue::MakeInt(2));
  EXPECT_EQ(Body.ToJson(), QStringLiteral(R"({"properties":{"title":{"type":"text"}},"list":[-9223372036854775808,42,false,null,1.50],"dup":1,"dup":2})"));

  Body.Set(QStringLiteral("dup"), TJsonValue::MakeInt(3));     // replaces the first
  Body.Set(QStringLiteral("new"), TJsonValue::MakeArray());    // appends
  EXPECT_EQ(Body.ToJson(), QStringLiteral(R"({"properties":{"title":{"type":"text"}},"list":[-9223372036854775808,42,false,null,1.50],"dup":3,"dup":2,"new":[]})"));
  // Remove takes out both members called "dup" and returns how many there were, which makes 0 the
  // answer the second time.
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
  // Changing a value of the wrong kind throws EInvalidCast, while reading it as the other kind
  // gives an empty list. Remove on a string counts as finding nothing and returns 0.
  EXPECT_THROW(List.Add(QStringLiteral("x"), TJsonValue()), EInvalidCast);
  EXPECT_THROW(Body.Append(TJsonValue()), EInvalidCast);
  EXPECT_THROW(TJsonValue::MakeString(QStringLiteral("s")).Set(QStringLiteral("x"), TJsonValue()), EInvalidCast);
  EXPECT_EQ(TJsonValue::MakeString(QStringLiteral("s")).Remove(u"x"), 0);
  EXPECT_TRUE(TJsonValue::MakeString(QStringLiteral("s")).Members().empty());
  EXPECT_TRUE(Body.Elements().empty());
  EXPECT_EQ(TJsonValue::MakeInt(7).Count(), 0);

  // The text has to be exactly one JSON number. Even the leading blank in " 1" is refused,
  // although Parse allows blanks around a value.
  for (const char* Bad : {"", "1.", "01", "abc", "1,5", " 1", "--1"})
  {
    SCOPED_TRACE(Bad);
    EXPECT_THROW((void)TJsonValue::MakeNumberLiteral(QString::fromUtf8(Bad)), EJsonParseError);
  }
}

TEST(JsonValue, EqualityComparesKindsLiteralsAndOrder)
{
  EXPECT_EQ(TJsonValue::Parse(Utf8(R"({"a":[1,"x",null]})")), TJsonValue::Parse(Utf8(R"( { "a" : [ 1 , "x" , null ] } )")));
  // Numbers compare by their literal, so 1.0 and 1 differ although they are equal as doubles.
  EXPECT_NE(TJsonValue::Parse(Utf8("1.0")), TJsonValue::Parse(Utf8("1")));
  EXPECT_NE(TJsonValue::Parse(Utf8(R"({"a":1,"b":2})")), TJsonValue::Parse(Utf8(R"({"b":2,"a":1})")));
  EXPECT_NE(TJsonValue::Parse(Utf8(R"("1")")), TJsonValue::Parse(Utf8("1")));
  EXPECT_NE(TJsonValue::MakeBool(true), TJsonValue::MakeBool(false));
  // Where a value came from does not matter: one built in code equals one that was parsed.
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
    // ASSERT stops at the first wrong hit, which avoids thousands of follow-up failures and
    // protects the fixed indexes below.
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
  // The object lives to the end of the test, so the conversions below run while it is in place.
  const TCommaLocale Locale;

  struct TCase
  {
    double Value;
    const char* Text;
  };
  // The expected text is the shortest that reads back to the same double, so 100.0 has no decimal
  // point and one third stops after sixteen digits. Negative zero keeps its sign, and 5e-324 is
  // the smallest double above zero.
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
    // from_chars takes no notice of the locale, so the expected text can be read back here while
    // the other locale is in place.
    std::from_chars(Case.Text, Case.Text + std::strlen(Case.Text), ReadBack);
    // 0.0 and -0.0 compare equal, so the sign of zero is settled by the text comparison above and
    // not by this one.
    EXPECT_EQ(ReadBack, Case.Value);
  }
  EXPECT_EQ(TJsonValue::Parse(Utf8("[1.5]")).At(0).Text(), QStringLiteral("1.5"));
  // JSON has no literal for NaN or infinity, so neither can become a number value, and the
  // conversion throws.
  EXPECT_THROW((void)TJsonValue::MakeDouble(std::nan("")), EConvertError);
  EXPECT_THROW((void)TJsonValue::MakeDouble(std::numeric_limits<double>::infinity()), EConvertError);
}

}  // namespace
