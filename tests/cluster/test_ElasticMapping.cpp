/*
 * Checks both directions of index mappings: GetMappings turns the server's JSON into a list of
 * mappings with their fields, and GetPutRequestBody writes a mapping back as the JSON text for a
 * given major version. Reading accepts documents with type names and documents without them, where
 * the single mapping gets the name "_default". Writing leaves out what the version or the field
 * type does not take, and KeptBy gives the field as the server would then report it. Whether
 * "_all" was stated or is a default is remembered from reading through copying to writing.
 * Expected bodies are compared as exact text, spaces included.
 */
#include "cluster/ElasticMapping.h"

#include "Common/Exceptions.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// The names come in list order, so a comparison also checks that the fields keep the order of the
// document.
QStringList FieldNames(const TElasticMapping& AMapping)
{
  QStringList LNames;
  for (int LIndex = 0; LIndex < AMapping.Fields()->Count(); ++LIndex)
    LNames << AMapping.Fields()->Fields(LIndex)->FieldName();
  return LNames;
}

// Sets what the tests vary and leaves the analyser alone. Settings that do not suit the type are
// stored as given; dropping them is the work of GetPutRequestBody and KeptBy, which is what the
// callers test.
std::unique_ptr<TElasticField> MakeField(const QString& AName, const QString& AType, bool AStored = false, int AIgnoreAbove = 0,
                                         const QString& AFormat = QString())
{
  auto LField = std::make_unique<TElasticField>();
  LField->SetFieldName(AName);
  LField->SetFieldType(AType);
  LField->SetFieldStored(AStored);
  LField->SetIgnoreAbove(AIgnoreAbove);
  LField->SetFormat(AFormat);
  return LField;
}

// --- reading "<index>/_mapping" --------------------------------------------------

TEST(ElasticMappingList, ReadsTheTypedFormWithEveryFieldMember)
{
  // Called without a version, GetMappings has to work out the form from the document itself. Most
  // tests here use this way; the version matters for what the document leaves out, such as "_all".
  const auto LList = TElasticMappingList::GetMappings(ReadFixture(QStringLiteral("es2/mapping-typed-all.json")));
  ASSERT_EQ(LList->Count(), 1);
  const TElasticMapping* LMapping = LList->Mappings(0);
  EXPECT_EQ(LMapping->IndexName(), u"gb");
  EXPECT_EQ(LMapping->MappingName(), u"tweet");
  EXPECT_TRUE(LMapping->All());
  EXPECT_FALSE(LMapping->Source());  // "false" as a string counts too
  // ASSERT, because the checks below address the four fields by position.
  ASSERT_EQ(FieldNames(*LMapping), (QStringList{u"date"_qs, u"name"_qs, u"tag"_qs, u"user_id"_qs}));
  const TElasticField* LDate = LMapping->Fields()->Fields(0);
  EXPECT_EQ(LDate->FieldType(), u"date");
  EXPECT_EQ(LDate->Format(), u"strict_date_optional_time||epoch_millis");
  EXPECT_TRUE(LDate->Analyser().isEmpty());  // absent "analyzer" reads empty, not "standard"
  const TElasticField* LName = LMapping->Fields()->Fields(1);
  EXPECT_TRUE(LName->FieldStored());  // "store": "true" as a string
  EXPECT_EQ(LName->Analyser(), u"english");
  EXPECT_EQ(LMapping->Fields()->Fields(2)->IgnoreAbove(), 256);
  EXPECT_EQ(LMapping->Fields()->Fields(3)->IgnoreAbove(), 0);
  EXPECT_FALSE(LMapping->Fields()->Fields(3)->FieldStored());
}

TEST(ElasticMappingList, ReadsSeveralTypesInDocumentOrder)
{
  const auto LList = TElasticMappingList::GetMappings(ReadFixture(QStringLiteral("es5/mapping-typed-two-types.json")));
  ASSERT_EQ(LList->Count(), 2);
  // "product" before "order" is the order of the document; a list sorted by name would have them
  // the other way round.
  EXPECT_EQ(LList->Mappings(0)->MappingName(), u"product");
  EXPECT_FALSE(LList->Mappings(0)->All());
  EXPECT_TRUE(LList->Mappings(0)->Source());
  EXPECT_EQ(FieldNames(*LList->Mappings(0)), (QStringList{u"sku"_qs, u"title"_qs}));
  EXPECT_TRUE(LList->Mappings(0)->Fields()->Fields(0)->FieldStored());
  EXPECT_EQ(LList->Mappings(1)->MappingName(), u"order");
  EXPECT_EQ(LList->Mappings(1)->IndexName(), u"shop");
  EXPECT_EQ(LList->Mappings(1)->Fields()->Fields(0)->Format(), u"yyyy/MM/dd HH:mm:ss||yyyy/MM/dd");
}

TEST(ElasticMappingList, ObjectFieldIsOneFieldWithoutType)
{
  const auto LList = TElasticMappingList::GetMappings(ReadFixture(QStringLiteral("es6/mapping-typed-object-field.json")));
  ASSERT_EQ(LList->Count(), 1);
  const TElasticMapping* LMapping = LList->Mappings(0);
  EXPECT_EQ(LMapping->MappingName(), u"_doc");
  // The object field "address" takes one place in the list. Its inner fields are not listed as
  // fields of the mapping.
  ASSERT_EQ(FieldNames(*LMapping), (QStringList{u"address"_qs, u"created"_qs, u"name"_qs, u"variants"_qs}));
  // An object field states no type, and the empty type is what marks it when the body is written:
  // it goes out as { }.
  EXPECT_TRUE(LMapping->Fields()->Fields(0)->FieldType().isEmpty());
  EXPECT_EQ(LMapping->Fields()->Fields(2)->IgnoreAbove(), 0);  // the multi-field's is not the field's
  EXPECT_EQ(LMapping->Fields()->Fields(3)->FieldType(), u"nested");
}

TEST(ElasticMappingList, TypelessFormGivesOneMappingOfTheFirstIndex)
{
  const auto LList = TElasticMappingList::GetMappings(ReadFixture(QStringLiteral("es8/mapping-typeless-alias.json")));
  ASSERT_EQ(LList->Count(), 1);
  const TElasticMapping* LMapping = LList->Mappings(0);
  EXPECT_EQ(LMapping->IndexName(), u"logs-2099.01");
  // A stand-alone name for mappings without a type. It differs by one underscore from "_default_",
  // which is a real type name in older versions.
  EXPECT_EQ(LMapping->MappingName(), u"_default");
  EXPECT_FALSE(LMapping->Source());
  EXPECT_EQ(FieldNames(*LMapping), (QStringList{u"@timestamp"_qs, u"host"_qs, u"message"_qs}));
  EXPECT_EQ(LMapping->Fields()->Fields(2)->FieldType(), u"match_only_text");
}

TEST(ElasticMappingList, ShapesAtTheEdges)
{
  // Indices without mappings: typed form, nothing to list.
  EXPECT_EQ(TElasticMappingList::GetMappings(QStringLiteral(R"({"a":{"mappings":{}},"b":{"mappings":{}}})"))->Count(), 0);

  // First index empty, so the document is read as typed; "properties" of a
  // later index is no mapping type.
  EXPECT_EQ(TElasticMappingList::GetMappings(
                QStringLiteral(R"({"a":{"mappings":{}},"b":{"mappings":{"properties":{"f":{"type":"keyword"}}}}})"))
                ->Count(),
            0);
  // So also from 7 on: an index that was never given a mapping lists none.
  EXPECT_EQ(TElasticMappingList::GetMappings(QStringLiteral(R"({"a":{"mappings":{}}})"), 7)->Count(), 0);

  // "ignore_above" that is not an integer reads 0; flags other than true-like texts are false.
  const auto LOdd = TElasticMappingList::GetMappings(
      QStringLiteral(R"({"i":{"mappings":{"t":{"properties":{"f":{"type":"keyword","ignore_above":"x","store":1}}}}}})"));
  // The field itself is still read; an unusable parameter costs just its own value.
  EXPECT_EQ(LOdd->Mappings(0)->Fields()->Fields(0)->IgnoreAbove(), 0);
  // The number 1 is not a true flag, while the string "true" is, as the first test of this list
  // shows.
  EXPECT_FALSE(LOdd->Mappings(0)->Fields()->Fields(0)->FieldStored());
}

struct TParametersCase
{
  const char* Fixture;
  int MajorVersion;
  // "index/mapping" of each mapping with Source false marked "-", in document order.
  QStringList Mappings;
};

// Real answers for indices whose mapping states only parameters ("dynamic":
// "strict", "_source" disabled): each index has its one mapping without
// fields, read with the server's version and without it.
TEST(ElasticMappingList, MappingsOfParametersOnlyHaveNoFields)
{
  // Within each major version one mapping states "dynamic" and another disables "_source". In the
  // answers without types these members sit where type names could stand, so the reader must not
  // take them for types.
  const TParametersCase LCases[] = {
      {"es8/mapping-dynamic-strict-8.7.1.json", 8, {u"mp-strict/_default"_qs}},
      {"es8/mapping-source-disabled-8.7.1.json", 8, {u"mp-nosrc/_default-"_qs}},
      {"es7/mapping-dynamic-strict-7.17.29.json", 7, {u"mp-strict/_default"_qs}},
      {"es7/mapping-source-disabled-7.17.29.json", 7, {u"mp-nosrc/_default-"_qs}},
      {"es6/mapping-parameters-only-6.8.23.json", 6, {u"mp-nosrc/t-"_qs, u"mp-strict/t"_qs}},
      {"es5/mapping-parameters-only-5.6.16.json", 5, {u"mp-nosrc/t-"_qs, u"mp-strict/t"_qs}},
      {"es2/mapping-parameters-only-2.4.6.json", 2, {u"mp-strict/t"_qs, u"mp-nosrc/t-"_qs}},
      {"es1/mapping-parameters-only-1.7.6.json", 1, {u"mp-strict/t"_qs, u"mp-nosrc/t-"_qs}},
  };
  // Each answer is read twice, first with its own version and then with 0, which stands for a
  // version that is not known. Both must give the same mappings.
  for (const TParametersCase& LCase : LCases)
    for (const int LMajor : {LCase.MajorVersion, 0})
    {
      SCOPED_TRACE(std::string(LCase.Fixture) + " read as version " + std::to_string(LMajor));
      const auto LList = TElasticMappingList::GetMappings(ReadFixture(QString::fromLatin1(LCase.Fixture)), LMajor);
      QStringList LRead;
      for (int I = 0; I < LList->Count(); ++I)
      {
        const TElasticMapping* LMapping = LList->Mappings(I);
        // Packs index, mapping and source flag into one text: an index "mp-nosrc" with type "t"
        // and a disabled source becomes "mp-nosrc/t-".
        LRead << LMapping->IndexName() + u'/' + LMapping->MappingName() + (LMapping->Source() ? u""_qs : u"-"_qs);
        EXPECT_EQ(LMapping->Fields()->Count(), 0) << LMapping->IndexName().toStdString();
      }
      // Also checks the order: the fixtures for 5 and 6 start with "mp-nosrc", those for 1 and 2
      // with "mp-strict", so the list must follow the document and not sort.
      EXPECT_EQ(LRead, LCase.Mappings);
    }
}

// The mapping's own parameters are neither types nor fields, whatever else
// the mapping holds; "_default_" of versions 5 and 6 is a type.
TEST(ElasticMappingList, ParametersAreNeitherTypesNorFields)
{
  // The parameters are chosen to mislead: "_meta" holds an object with a "type" member, just like
  // a field, and the others are flags, an array and a nested object. Only "properties" may supply
  // fields.
  const QString LTypeless = QStringLiteral(
      R"({"i":{"mappings":{"_meta":{"owner":{"type":"x"}},"dynamic":false,"dynamic_templates":[{"s":{"match":"*"}}],)"
      R"("date_detection":false,"numeric_detection":true,"_routing":{"required":true},"properties":{"f":{"type":"keyword"}}}}})");
  for (const int LMajor : {7, 8, 0})
  {
    const auto LList = TElasticMappingList::GetMappings(LTypeless, LMajor);
    ASSERT_EQ(LList->Count(), 1) << LMajor;
    EXPECT_EQ(LList->Mappings(0)->MappingName(), u"_default");
    EXPECT_EQ(FieldNames(*LList->Mappings(0)), QStringList{u"f"_qs});
  }
  const auto LTyped = TElasticMappingList::GetMappings(
      QStringLiteral(R"({"i":{"mappings":{"_default_":{"_all":{"enabled":false}},)"
                     R"("t":{"_meta":{"v":{"type":"k"}},"_source":{"enabled":false},"dynamic":"strict","properties":{"f":{"type":"long"}}}}}})"),
      6);
  // "_default_" and "t" count as types, but the "_meta" and "_source" inside "t" do not.
  ASSERT_EQ(LTyped->Count(), 2);
  EXPECT_EQ(LTyped->Mappings(0)->MappingName(), u"_default_");
  // "_default_" holds nothing but "_all", so it is listed as a mapping without fields.
  EXPECT_EQ(LTyped->Mappings(0)->Fields()->Count(), 0);
  EXPECT_EQ(LTyped->Mappings(1)->MappingName(), u"t");
  EXPECT_FALSE(LTyped->Mappings(1)->Source());
  EXPECT_EQ(FieldNames(*LTyped->Mappings(1)), QStringList{u"f"_qs});
}

// Servers before 6 have "_all" on where the mapping does not state it (6
// cannot switch it on): the list shows what the server has.
TEST(ElasticMappingList, AllIsTheServersDefaultWhenNotStated)
{
  // Three types that differ in "_all": "plain" does not state it, "off" disables it and "on"
  // enables it.
  const QString LText = QStringLiteral(
      R"({"i":{"mappings":{"plain":{"properties":{"f":{"type":"long"}}},"off":{"_all":{"enabled":false}},"on":{"_all":{"enabled":true}}}}})");
  const struct
  {
    int MajorVersion;
    // The value expected for the type "plain", whose "_all" depends on the version alone. With
    // version 0 the server is not known and it reads false.
    bool Plain;
  } LCases[] = {{1, true}, {2, true}, {5, true}, {6, false}, {0, false}};
  for (const auto& LCase : LCases)
  {
    const auto LList = TElasticMappingList::GetMappings(LText, LCase.MajorVersion);
    ASSERT_EQ(LList->Count(), 3);
    EXPECT_EQ(LList->Mappings(0)->All(), LCase.Plain) << LCase.MajorVersion;
    // Stays false even where All() is true: All() gives the effective value, AllStated() tells
    // whether the document contained it. Writing the body depends on this difference.
    EXPECT_FALSE(LList->Mappings(0)->AllStated());
    // A stated value wins over the default in each of the versions, here and in the next check.
    EXPECT_FALSE(LList->Mappings(1)->All()) << LCase.MajorVersion;
    EXPECT_TRUE(LList->Mappings(2)->All()) << LCase.MajorVersion;
  }
  const auto LReal = TElasticMappingList::GetMappings(ReadFixture(QStringLiteral("es5/mapping-parameters-only-5.6.16.json")), 5);
  EXPECT_TRUE(LReal->Mappings(0)->All());
}

TEST(ElasticMappingList, DocumentsThatAreNotMappingsRaise)
{
  // Structure is strict at each level, down to a field that is a text instead of an object. An
  // index must have "mappings", although that object may be empty. In the last text the first
  // index is good and the second lacks "mappings", and that fails the whole document.
  const char* const LBad[] = {
      "not json",
      "[]",
      "{}",
      R"({"i": 1})",
      R"({"i": {}})",
      R"({"i": {"mappings": []}})",
      R"({"i": {"mappings": {"t": {"properties": []}}}})",
      R"({"i": {"mappings": {"t": {"properties": {"f": "keyword"}}}}})",
      R"({"i": {"mappings": {"t": {"_all": true}}}})",
      R"({"i": {"mappings": {"t": {}}}, "j": {"settings": {}}})",
  };
  for (const char* LText : LBad)
    EXPECT_THROW(TElasticMappingList::GetMappings(QString::fromUtf8(LText)), EError) << LText;
}

TEST(ElasticMappingList, DefaultsAndDeepCopies)
{
  const TElasticField LDefaultField(nullptr);
  // The default for a field made from nothing. A field read from a document without "analyzer" has
  // an empty analyser instead.
  EXPECT_EQ(LDefaultField.Analyser(), u"standard");
  EXPECT_EQ(LDefaultField.IgnoreAbove(), 0);
  const TElasticMapping LDefaultMapping(nullptr);
  EXPECT_TRUE(LDefaultMapping.Source());
  EXPECT_FALSE(LDefaultMapping.All());
  EXPECT_EQ(LDefaultMapping.Fields()->Count(), 0);

  // The source is changed at each level before it goes: a field is renamed, another deleted and a
  // mapping replaced. The copy must show none of this.
  auto LList = TElasticMappingList::GetMappings(ReadFixture(QStringLiteral("es5/mapping-typed-two-types.json")));
  TElasticMappingList LCopy(LList.get());
  LList->Mappings(0)->Fields()->Fields(0)->SetFieldName(QStringLiteral("changed"));
  LList->Mappings(0)->Fields()->Delete(1);
  LList->SetMappings(1, std::make_unique<TElasticMapping>());
  LList.reset();
  ASSERT_EQ(LCopy.Count(), 2);
  EXPECT_EQ(FieldNames(*LCopy.Mappings(0)), (QStringList{u"sku"_qs, u"title"_qs}));
  EXPECT_EQ(LCopy.Mappings(1)->MappingName(), u"order");

  EXPECT_THROW(LCopy.Mappings(2), EArgumentOutOfRange);
  EXPECT_THROW(LCopy.Mappings(0)->Fields()->Fields(-1), EArgumentOutOfRange);
  EXPECT_THROW(LCopy.Mappings(0)->Fields()->Delete(2), EArgumentOutOfRange);
  // A field list can be copied on its own and must survive the mapping it came from, which the
  // next line removes.
  TElasticFieldList LFields(LCopy.Mappings(0)->Fields());
  LCopy.Clear();
  EXPECT_EQ(LFields.Count(), 2);
  LFields.SetFields(0, MakeField(QStringLiteral("x"), QStringLiteral("long")));
  EXPECT_EQ(LFields.Fields(0)->FieldType(), u"long");
  LFields.Clear();
  EXPECT_EQ(LFields.Count(), 0);
}

// --- the mapping body ----------------------------------------------------------

TElasticMapping SampleMapping(bool AAll, bool ASource)
{
  // Built from a null source, so it starts with the defaults and has no index name; the body does
  // not need one.
  TElasticMapping LMapping(nullptr);
  LMapping.SetMappingName(QStringLiteral("tweet"));
  // Calling the setter makes the "_all" value a stated one, so the body carries it as given, even
  // when it is false.
  LMapping.SetAll(AAll);
  LMapping.SetSource(ASource);
  // The three fields cover three outcomes in the body: "name" has "store" and "ignore_above",
  // "date" has a format, and "user_id" has neither of those extras.
  LMapping.Fields()->Add(MakeField(QStringLiteral("name"), QStringLiteral("keyword"), true, 256));
  LMapping.Fields()->Add(MakeField(QStringLiteral("date"), QStringLiteral("date"), false, 0,
                                   QStringLiteral("yyyy/MM/dd HH:mm:ss||yyyy/MM/dd")));
  LMapping.Fields()->Add(MakeField(QStringLiteral("user_id"), QStringLiteral("long")));
  return LMapping;
}

struct TBodyCase
{
  // Used as the googletest case name, so it must be unique and consist of letters, digits and
  // underscores.
  const char* Name;
  int MajorVersion;
  bool All;
  bool Source;
  bool WithFields;
  QString Body;
};

void PrintTo(const TBodyCase& ACase, std::ostream* AStream)
{
  *AStream << ACase.Name;
}

class ElasticMappingBody : public testing::TestWithParam<TBodyCase>
{
};

TEST_P(ElasticMappingBody, IsTheExactTextEachVersionAccepts)
{
  const TBodyCase& LCase = GetParam();
  // A fresh copy for each case, because the fields may be cleared below.
  TElasticMapping LMapping = SampleMapping(LCase.All, LCase.Source);
  if (!LCase.WithFields)
    LMapping.Fields()->Clear();
  // A text comparison, not a JSON one: a change of spacing or of member order in the writer fails
  // here even if the server would accept the result.
  EXPECT_EQ(LMapping.GetPutRequestBody(LCase.MajorVersion), LCase.Body);
}

// The part from the comma after "_source" to the end of "properties", shared by the expected
// bodies for versions 5, 6 and 7. It begins with the comma because a mapping without fields has
// neither.
const QString CTypedFields = uR"(,  "properties" : {  "name" : { "type": "keyword", "store": true , "ignore_above": 256}, "date" : { "type": "date", "store": false , "format": "yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"}, "user_id" : { "type": "long", "store": false } })"_qs;

// The same fields as text for version 2: "keyword" becomes a "string" with "index":
// "not_analyzed", while the date and the long stay as they are.
const QString CStringFields = uR"(,  "properties" : {  "name" : { "type": "string", "index": "not_analyzed", "store": true , "ignore_above": 256}, "date" : { "type": "date", "store": false , "format": "yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"}, "user_id" : { "type": "long", "store": false } })"_qs;

// Shows the two version limits. "_all" is written up to version 5 and left out from 6 on, even
// where the case sets it to true. The type name "tweet" wraps the body up to version 6 and
// disappears from 7 on.
INSTANTIATE_TEST_SUITE_P(
    Versions, ElasticMappingBody,
    testing::Values(
        TBodyCase{"V5Typed", 5, false, true, true,
                  uR"({ "tweet" : { "_all" : { "enabled" : false } ,  "_source" : { "enabled" : true } )"_qs + CTypedFields + u" } }"_qs},
        // Before 5 text fields are strings: keyword is a string that is not analysed.
        TBodyCase{"V2AllOn", 2, true, false, true,
                  uR"({ "tweet" : { "_all" : { "enabled" : true } ,  "_source" : { "enabled" : false } )"_qs + CStringFields + u" } }"_qs},
        TBodyCase{"V1NoFields", 1, false, true, false,
                  uR"({ "tweet" : { "_all" : { "enabled" : false } ,  "_source" : { "enabled" : true }  } })"_qs},
        TBodyCase{"V6TypedWithoutAll", 6, true, true, true,
                  uR"({ "tweet" : { "_source" : { "enabled" : true } )"_qs + CTypedFields + u" } }"_qs},
        TBodyCase{"V7Typeless", 7, false, true, true, uR"({ "_source" : { "enabled" : true } )"_qs + CTypedFields + u" }"_qs},
        TBodyCase{"V8TypelessNoFields", 8, true, false, false, uR"({ "_source" : { "enabled" : false }  })"_qs}),
    [](const testing::TestParamInfo<TBodyCase>& AInfo) { return std::string(AInfo.param.Name); });

// Fields read from a server come back in the body, also object fields; a
// body with "type": "" or with parameters a type refuses would be refused
// as a whole, and the new property with it.
TEST(ElasticMappingBodyFields, WritesEachFieldWithWhatItsTypeTakes)
{
  TElasticMapping LMapping(nullptr);
  LMapping.SetMappingName(QStringLiteral("_doc"));
  // Has each of the settings but no type. As an object field it must come out as a bare { },
  // without any of them.
  LMapping.Fields()->Add(MakeField(QStringLiteral("address"), QString(), true, 256, QStringLiteral("x")));
  // "nested" is a type without "store", so the flag set here must not appear.
  LMapping.Fields()->Add(MakeField(QStringLiteral("variants"), QStringLiteral("nested"), true));
  // What is kept depends on the version: as "text" in version 6 it loses both "ignore_above" and
  // the format, while as "string" in versions 1 and 2 it keeps "ignore_above": 256 and loses just
  // the format.
  LMapping.Fields()->Add(MakeField(QStringLiteral("title"), QStringLiteral("text"), false, 256, QStringLiteral("yyyy")));
  LMapping.Fields()->Add(MakeField(QStringLiteral("span"), QStringLiteral("date_range"), false, 0, QStringLiteral("yyyy")));
  // A type name from a plugin: it is passed on under its own name, with "ignore_above" kept.
  LMapping.Fields()->Add(MakeField(QStringLiteral("custom"), QStringLiteral("icu_collation_keyword"), false, 100));
  EXPECT_EQ(LMapping.GetPutRequestBody(6),
            uR"({ "_doc" : { "_source" : { "enabled" : true } ,  "properties" : {  "address" : { }, "variants" : { "type": "nested"}, "title" : { "type": "text", "store": false }, "span" : { "type": "date_range", "store": false , "format": "yyyy"}, "custom" : { "type": "icu_collation_keyword", "store": false , "ignore_above": 100} } } })"_qs);
  // Version 1 drops the parameters a type does not take: they are not sent
  // either; text is a string there.
  EXPECT_EQ(LMapping.GetPutRequestBody(1),
            uR"({ "_doc" : { "_all" : { "enabled" : true } ,  "_source" : { "enabled" : true } ,  "properties" : {  "address" : { }, "variants" : { "type": "nested"}, "title" : { "type": "string", "store": false , "ignore_above": 256}, "span" : { "type": "date_range", "store": false , "format": "yyyy"}, "custom" : { "type": "icu_collation_keyword", "store": false , "ignore_above": 100} } } })"_qs);
  // Version 2 takes "ignore_above" for a string, no "format".
  EXPECT_TRUE(LMapping.GetPutRequestBody(2).contains(uR"("title" : { "type": "string", "store": false , "ignore_above": 256})"_qs));
}

// A new field made with the settings the property editor remembers from
// the last field, whatever its type (store, ignore above 30, format
// "yyyy"): the body carries only what the chosen type takes on that
// version, and the field as the server keeps it (what a read of the mapping
// gives back) has only those, with the server's own defaults. Checked
// against real 1.7, 2.4, 5.6, 6.8, 7.17 and 8.7 nodes.
struct TKeptCase
{
  const char* Name;
  int MajorVersion;
  const char* Type;
  const char16_t* Sent; // the field's text in the body
  const char16_t* Kept; // type|stored|ignore above|format|analyzer
};

void PrintTo(const TKeptCase& ACase, std::ostream* AStream)
{
  *AStream << ACase.Name;
}

class ElasticFieldKept : public testing::TestWithParam<TKeptCase>
{
};

TEST_P(ElasticFieldKept, SentAndKeptAreWhatTheTypeTakes)
{
  const TKeptCase& LCase = GetParam();
  TElasticMapping LMapping(nullptr);
  LMapping.SetMappingName(QStringLiteral("doc"));
  // The same three settings for each type: stored, ignore above 30 and the format "yyyy". What
  // differs between the cases is therefore due to the type and the version.
  LMapping.Fields()->Add(MakeField(QStringLiteral("f"), QString::fromLatin1(LCase.Type), true, 30, QStringLiteral("yyyy")));
  const QString LBody = LMapping.GetPutRequestBody(LCase.MajorVersion);
  // Has to match the writer's spacing exactly, including the two blanks before the name and the
  // one after the colon; otherwise the search below finds nothing.
  const QString LProperties = QStringLiteral(R"("properties" : {  "f" : )");
  const qsizetype LAt = LBody.indexOf(LProperties);
  ASSERT_GE(LAt, 0) << LBody.toStdString();
  // Cuts out the field's own object: the text after the name up to the first closing brace, which
  // section() drops and which is added again. This works because the object written for such a
  // field has no inner braces.
  EXPECT_EQ(LBody.mid(LAt + LProperties.size()).section(u'}', 0, 0) + u'}', QString::fromUtf16(LCase.Sent));
  // Asks the field itself and not the body, so the two checks together show that what is sent and
  // what is expected back agree.
  const auto LKept = LMapping.Fields()->Fields(0)->KeptBy(LCase.MajorVersion);
  // Joins five values into one text: "long|stored|0||" means type long, stored, no ignore above,
  // no format and no analyser.
  EXPECT_EQ(QStringList({LKept->FieldType(), LKept->FieldStored() ? u"stored"_qs : u"-"_qs, QString::number(LKept->IgnoreAbove()),
                         LKept->Format(), LKept->Analyser()})
                .join(u'|'),
            QString::fromUtf16(LCase.Kept));
  EXPECT_EQ(LKept->FieldName(), u"f");
}

// Two rows deserve a look. A keyword sent to version 1 comes back as "string", since that is the
// type the server was given. A completion field takes none of the three settings and comes back
// unstored, with the analyser "simple".
INSTANTIATE_TEST_SUITE_P(
    Versions, ElasticFieldKept,
    testing::Values(
        TKeptCase{"V1Long", 1, "long", uR"({ "type": "long", "store": true })", u"long|stored|0||"},
        TKeptCase{"V1Keyword", 1, "keyword", uR"({ "type": "string", "index": "not_analyzed", "store": true , "ignore_above": 30})",
                  u"string|stored|30||"},
        TKeptCase{"V1Date", 1, "date", uR"({ "type": "date", "store": true , "format": "yyyy"})", u"date|stored|0|yyyy|"},
        TKeptCase{"V2Text", 2, "text", uR"({ "type": "string", "store": true , "ignore_above": 30})", u"string|stored|30||"},
        TKeptCase{"V2Boolean", 2, "boolean", uR"({ "type": "boolean", "store": true })", u"boolean|stored|0||"},
        TKeptCase{"V5Keyword", 5, "keyword", uR"({ "type": "keyword", "store": true , "ignore_above": 30})", u"keyword|stored|30||"},
        TKeptCase{"V6DateRange", 6, "date_range", uR"({ "type": "date_range", "store": true , "format": "yyyy"})",
                  u"date_range|stored|0|yyyy|"},
        TKeptCase{"V7Text", 7, "text", uR"({ "type": "text", "store": true })", u"text|stored|0||"},
        TKeptCase{"V7Completion", 7, "completion", uR"({ "type": "completion"})", u"completion|-|0||simple"},
        TKeptCase{"V8GeoPoint", 8, "geo_point", uR"({ "type": "geo_point", "store": true })", u"geo_point|stored|0||"}),
    [](const testing::TestParamInfo<TKeptCase>& AInfo) { return std::string(AInfo.param.Name); });

// A date sent without a format gets the server's own before 5.
TEST(ElasticFieldKept, DateWithoutFormatGetsTheServersDefault)
{
  // A format of nothing but blanks counts as no format, so the server's default applies.
  const auto LDate = MakeField(QStringLiteral("d"), QStringLiteral("date"), false, 0, QStringLiteral("  "));
  EXPECT_EQ(LDate->KeptBy(1)->Format(), u"dateOptionalTime");
  EXPECT_EQ(LDate->KeptBy(2)->Format(), u"strict_date_optional_time||epoch_millis");
  // From version 5 on the expected format is empty: the default is not reported back, so the field
  // must not claim one.
  EXPECT_EQ(LDate->KeptBy(5)->Format(), QString());
  EXPECT_EQ(LDate->KeptBy(8)->Format(), QString());
}

TEST(ElasticMappingBodyFields, EscapesNamesAndKeepsFormatsUnchanged)
{
  TElasticMapping LMapping(nullptr);
  LMapping.SetMappingName(QStringLiteral("ty\"pe"));
  // The backslash and the line break must be escaped in the body, as must the quote in the mapping
  // name above. The blank format is left out altogether.
  LMapping.Fields()->Add(MakeField(QStringLiteral("we\\ird\n"), QStringLiteral("date"), false, 0, QStringLiteral("  ")));
  // The accented letter needs no escape and goes out as it is, and the single quotes of the format
  // are not touched.
  LMapping.Fields()->Add(MakeField(QStringLiteral("caf\u00e9"), QStringLiteral("date"), false, 0, QStringLiteral("dd/MM/yyyy'T'")));
  EXPECT_EQ(LMapping.GetPutRequestBody(5),
            uR"({ "ty\"pe" : { "_all" : { "enabled" : true } ,  "_source" : { "enabled" : true } ,  "properties" : {  "we\\ird\n" : { "type": "date", "store": false }, "caf)"_qs +
                QChar(0xe9) + uR"(" : { "type": "date", "store": false , "format": "dd/MM/yyyy'T'"} } } })"_qs);
}

// Servers before 6 leave "_all" out of a mapping where it is enabled, their
// default, and refuse a body that disables it on an existing mapping: what
// the document does not state goes back as enabled, what it states as stated.
TEST(ElasticMappingBodyFields, AllGoesBackAsTheServerHasIt)
{
  // Read without a version, so "_all" of the type "doc" is neither stated nor known from a
  // default.
  const auto LList = TElasticMappingList::GetMappings(QStringLiteral(
      R"({"shop":{"mappings":{"doc":{"properties":{"sku":{"type":"keyword"}}},"off":{"_all":{"enabled":false}}}}})"));
  ASSERT_EQ(LList->Count(), 2);
  const TElasticMapping* LDefault = LList->Mappings(0);
  EXPECT_FALSE(LDefault->All());
  EXPECT_FALSE(LDefault->AllStated());
  // Writing from a copy shows that the copy also takes over whether "_all" was stated, not just
  // its value.
  TElasticMapping LCopy(LDefault);
  // The body says true although All() is false: for a value that was not stated, the writer uses
  // the default of the servers before 6.
  EXPECT_TRUE(LCopy.GetPutRequestBody(5).startsWith(uR"({ "doc" : { "_all" : { "enabled" : true } ,)"_qs));
  EXPECT_FALSE(LCopy.GetPutRequestBody(6).contains(u"_all"));
  TElasticMapping LOff(LList->Mappings(1));
  EXPECT_TRUE(LOff.AllStated());
  EXPECT_TRUE(LOff.GetPutRequestBody(2).startsWith(uR"({ "off" : { "_all" : { "enabled" : false } ,)"_qs));
  // The user's choice for a new mapping is stated.
  TElasticMapping LNew(nullptr);
  LNew.SetMappingName(QStringLiteral("entry"));
  // false is what All() gives anyway on a new mapping. The call still matters, because without it
  // the value would count as not stated and be written as true.
  LNew.SetAll(false);
  EXPECT_TRUE(LNew.GetPutRequestBody(1).startsWith(uR"({ "entry" : { "_all" : { "enabled" : false } ,)"_qs));
}

// A format read from a response comes back unchanged when a property is added to that mapping.
TEST(ElasticMappingBodyFields, ReadFieldsGoBackInTheBody)
{
  auto LList = TElasticMappingList::GetMappings(ReadFixture(QStringLiteral("es6/mapping-typed-object-field.json")));
  TElasticMapping* LMapping = LList->Mappings(0);
  // Follows the path of adding a property: read the mapping, append one field and send the whole
  // back. The new field goes to the end, after those that were read.
  LMapping->Fields()->Add(MakeField(QStringLiteral("sku"), QStringLiteral("keyword"), true, 64));
  // The read fields must come back in a form the server takes: "address" as { } for want of a
  // type, "variants" with its type alone, and the date format of "created" with its slashes
  // unescaped.
  EXPECT_EQ(LMapping->GetPutRequestBody(6),
            uR"({ "_doc" : { "_source" : { "enabled" : true } ,  "properties" : {  "address" : { }, "created" : { "type": "date", "store": false , "format": "yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"}, "name" : { "type": "text", "store": false }, "variants" : { "type": "nested"}, "sku" : { "type": "keyword", "store": true , "ignore_above": 64} } } })"_qs);
}
}  // namespace
