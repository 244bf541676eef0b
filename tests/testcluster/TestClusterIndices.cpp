/*
 * Plays the index and document side of a search server over an in-memory state, so a client can be
 * tested against several major versions. Each route handler runs inside Guarded, which hands it
 * the state; the handler takes names from the path, resolves them to indices, and reads or changes
 * those. Errors leave by exception: helpers call Fail, which does not return, so the code after a
 * check can rely on it. The query evaluator raises an exception of its own for a kind it does not
 * know, which searching and deleting by query turn into the version's error. Mappings are
 * validated, merged and stored in one path, shared by index creation and mapping updates.
 */
#include "TestClusterRoutes.h"

#include "Common/JsonComments.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>

// Index routes: create, read and delete indices, read and put mappings,
// search, delete documents (by query and in bulk), and the alias actions.
// Each answers as the cluster's major version does: typed mappings and
// "_type" before 7, "hits.total" as a number before 7 and as an object from
// 7 on, the validation of mapping bodies that each version applies, and the
// version's error bodies.

namespace
{
using TestClusterHttp::SendError;
using TestClusterHttp::SendJson;

using TestClusterHttp::Fail;
using TestClusterHttp::Guarded;
using TestClusterHttp::IndexClosed;
using TestClusterHttp::IndexNotFound;

TJsonValue Str(const QString& AText)
{
  return TJsonValue::MakeString(AText);
}

TJsonValue Acknowledged()
{
  TJsonValue LBody = TJsonValue::MakeObject();
  LBody.Add(QStringLiteral("acknowledged"), TJsonValue::MakeBool(true));
  return LBody;
}

// --- names -------------------------------------------------------------------------

std::vector<TTestIndex*> Resolve(TTestClusterState& AState, const QString& ANames)
{
  return TestClusterHttp::ResolveIndices(AState, ANames);
}

// Refuses a name the servers do not take for an index, as they word it:
// "Invalid index name [name], <why>" (1.x with "[name] " before it), with
// "index" from 2.x on and "index_uuid" "_na_" from 5.x on.
void CheckIndexName(int AMajor, const QString& AName)
{
  // Builds the error for whichever rule is broken and does not return, so the checks below run in
  // order and the first one broken decides the message: "_Abc" is refused for its underscore, not
  // for its capital.
  const auto LFail = [AMajor, &AName](const QString& AWhy)
  {
    TJsonValue LExtra = TJsonValue::MakeObject();
    if (AMajor >= 5)
      LExtra.Add(QStringLiteral("index_uuid"), Str(QStringLiteral("_na_")));
    if (AMajor >= 2)
      LExtra.Add(QStringLiteral("index"), Str(AName));
    Fail(400, QStringLiteral("invalid_index_name_exception"),
         (AMajor <= 1 ? QStringLiteral("[%1] ").arg(AName) : QString()) + QStringLiteral("Invalid index name [%1], %2").arg(AName, AWhy),
         LExtra);
  };
  static const QString CForbidden = QStringLiteral("\\/*?\"<>| ,#:");
  // The length is counted in UTF-8 bytes, not characters: 128 letters of two bytes each make 256
  // and are too long. An empty name, "." and "..", and a name that is too long share the message
  // about characters.
  bool LValid = !AName.isEmpty() && AName != u"." && AName != u".." && AName.toUtf8().size() <= 255;
  for (QChar LChar : AName)
  {
    if (CForbidden.contains(LChar))
      LValid = false;
  }
  if (!LValid)
    LFail(QStringLiteral("must not contain the following characters [\\, /, *, ?, \", <, >, |,  , ,]"));
  if (AName.startsWith(u'_'))
    LFail(AMajor >= 5 ? QStringLiteral("must not start with '_', '-', or '+'") : QStringLiteral("must not start with '_'"));
  if (AName.startsWith(u'-') || AName.startsWith(u'+'))
    LFail(QStringLiteral("must not start with '_', '-', or '+'"));
  // Compares the name with its own lower-case form, so letters outside ASCII are covered too,
  // while digits and signs pass.
  if (AName.toLower() != AName)
    LFail(QStringLiteral("must be lowercase"));
}

// --- mapping validation ------------------------------------------------------------------

// Parameters each field type takes (besides "type"), as the servers check
// them from version 2 on. Types not listed here are accepted with any
// parameter.
const QSet<QString>& CommonParameters()
{
  // One set for all listed types: a parameter found here is accepted for any of them, whether or
  // not it makes sense for that type. It is consulted only for types that TypeParameters knows.
  static const QSet<QString> LSet = {QStringLiteral("store"),        QStringLiteral("index"),          QStringLiteral("doc_values"),
                                     QStringLiteral("boost"),        QStringLiteral("null_value"),     QStringLiteral("copy_to"),
                                     QStringLiteral("fields"),       QStringLiteral("ignore_malformed"), QStringLiteral("coerce"),
                                     QStringLiteral("meta"),         QStringLiteral("similarity"),     QStringLiteral("norms"),
                                     QStringLiteral("index_options"), QStringLiteral("term_vector"),   QStringLiteral("eager_global_ordinals"),
                                     QStringLiteral("include_in_all"), QStringLiteral("script"),       QStringLiteral("on_script_error")};
  return LSet;
}

// Gives the parameters a type takes beyond the common ones. No value and an empty set mean
// different things: no value says the type is not listed, and the callers then neither refuse nor
// drop any of its parameters.
std::optional<QSet<QString>> TypeParameters(const QString& AType, int AMajor)
{
  // More than numbers, despite the name: these are the types whose only parameter beyond the
  // common ones is "precision_step". "date_range" is not among them, since it takes a format and
  // is handled with the dates below.
  static const QStringList CNumbers = {QStringLiteral("long"),   QStringLiteral("integer"), QStringLiteral("short"),
                                       QStringLiteral("byte"),   QStringLiteral("double"),  QStringLiteral("float"),
                                       QStringLiteral("half_float"), QStringLiteral("boolean"), QStringLiteral("binary"),
                                       QStringLiteral("ip"),     QStringLiteral("integer_range"), QStringLiteral("float_range"),
                                       QStringLiteral("long_range"), QStringLiteral("double_range"), QStringLiteral("geo_point"),
                                       QStringLiteral("geo_shape")};
  if (CNumbers.contains(AType))
    return QSet<QString>{QStringLiteral("precision_step")};
  if (AType == u"keyword")
    return QSet<QString>{QStringLiteral("ignore_above"), QStringLiteral("normalizer"), QStringLiteral("split_queries_on_whitespace")};
  if (AType == u"text")
    return QSet<QString>{QStringLiteral("analyzer"), QStringLiteral("search_analyzer"), QStringLiteral("search_quote_analyzer"),
                         QStringLiteral("position_increment_gap"), QStringLiteral("index_prefixes"), QStringLiteral("index_phrases"),
                         QStringLiteral("fielddata"), QStringLiteral("fielddata_frequency_filter")};
  if (AType == u"string" && AMajor <= 5)
    return QSet<QString>{QStringLiteral("ignore_above"), QStringLiteral("analyzer"), QStringLiteral("search_analyzer"),
                         QStringLiteral("index_analyzer"), QStringLiteral("position_increment_gap"), QStringLiteral("position_offset_gap"),
                         QStringLiteral("fielddata")};
  if (AType == u"date" || AType == u"date_nanos" || AType == u"date_range")
    return QSet<QString>{QStringLiteral("format"), QStringLiteral("locale"), QStringLiteral("precision_step"), QStringLiteral("numeric_resolution")};
  if (AType == u"scaled_float")
    return QSet<QString>{QStringLiteral("scaling_factor")};
  if (AType == u"completion" || AType == u"token_count")
    return QSet<QString>{QStringLiteral("analyzer"), QStringLiteral("search_analyzer"), QStringLiteral("max_input_length"),
                         QStringLiteral("preserve_separators"), QStringLiteral("preserve_position_increments"), QStringLiteral("contexts"),
                         QStringLiteral("enable_position_increments")};
  return std::nullopt;
}

// Completion fields keep no stored value: refused, except by 7.x, which
// drops it; geo shapes refuse it too (2.x to 6.x).
bool RefusesStore(const QString& AType, int AMajor)
{
  return (AType == u"completion" && AMajor != 7) || (AType == u"geo_shape" && AMajor >= 2 && AMajor <= 6);
}

// Tells whether a version has the type at all. This is separate from TypeParameters: "nested" is
// known but has no parameter list, while "keyword" has a list yet is refused before 5.
bool KnownType(const QString& AType, int AMajor)
{
  if (AType == u"string")
    return AMajor <= 5;
  // Any name ending in "_range" is taken here, so the range types need no entry in the set below.
  if (AType == u"text" || AType == u"keyword" || AType == u"scaled_float" || AType == u"half_float" || AType.endsWith(u"_range"))
    return AMajor >= 5;
  static const QSet<QString> LOthers = {
      QStringLiteral("long"),      QStringLiteral("integer"),    QStringLiteral("short"),       QStringLiteral("byte"),
      QStringLiteral("double"),    QStringLiteral("float"),      QStringLiteral("boolean"),     QStringLiteral("binary"),
      QStringLiteral("date"),      QStringLiteral("ip"),         QStringLiteral("geo_point"),   QStringLiteral("geo_shape"),
      QStringLiteral("completion"), QStringLiteral("token_count"), QStringLiteral("murmur3"),   QStringLiteral("object"),
      QStringLiteral("nested"),    QStringLiteral("date_nanos"), QStringLiteral("match_only_text"), QStringLiteral("wildcard"),
      QStringLiteral("flattened"), QStringLiteral("alias"),      QStringLiteral("join"),        QStringLiteral("percolator")};
  return LOthers.contains(AType);
}

[[noreturn]] void MapperParsing(const QString& AReason)
{
  Fail(400, QStringLiteral("mapper_parsing_exception"), AReason);
}

// Declared ahead because the two functions call each other: a field may hold "properties", whose
// fields are checked in the same way.
void ValidateProperties(const TJsonValue& AProperties, int AMajor);

// Checks one field and, through its "properties", the fields below it. The order of the checks
// decides which error a field with several mistakes gets: an unknown type first, then unsupported
// parameters, then a missing scaling factor, then the inner fields.
void ValidateField(const QString& AName, const TJsonValue& ADefinition, int AMajor)
{
  if (!ADefinition.IsObject())
    MapperParsing(QStringLiteral("Expected map for property [fields] on field [%1] but got a class java.lang.String").arg(AName));
  QString LType;
  // A field without "type" is an object field and leaves LType empty; a "type" that is given but
  // empty is refused.
  if (const TJsonValue* LTypeValue = ADefinition.Find(u"type"))
  {
    LType = LTypeValue->Text();
    if (LType.isEmpty() || !KnownType(LType, AMajor))
      MapperParsing(QStringLiteral("No handler for type [%1] declared on field [%2]").arg(LType, AName));
  }
  const bool LObject = LType.isEmpty() || LType == u"object" || LType == u"nested";
  // Collected rather than refused at once, so that one error names all of them.
  QStringList LUnsupported;
  for (const auto& LMember : ADefinition.Members())
  {
    const QString& LParameter = LMember.first;
    if (LParameter == u"type")
      continue;
    // Stays true when no branch below objects, which is how a known type without a parameter list
    // accepts anything. The test for "store" comes before the parameter lists because "store" is a
    // common parameter and would pass there.
    bool LTaken = true;
    if (LObject)
      LTaken = LParameter == u"properties" || LParameter == u"dynamic" || LParameter == u"enabled" || LParameter == u"include_in_parent" ||
               LParameter == u"include_in_root" || (LParameter == u"include_in_all" && AMajor < 7);
    else if (LParameter == u"store" && RefusesStore(LType, AMajor))
      LTaken = false;
    else if (const auto LParameters = TypeParameters(LType, AMajor))
      LTaken = CommonParameters().contains(LParameter) || LParameters->contains(LParameter);
    // 1.x reads a completion field's parameters itself and refuses any other.
    if (!LTaken && AMajor == 1 && LType == u"completion")
      MapperParsing(QStringLiteral("Unknown field [%1]").arg(LParameter));
    if (!LTaken)
      LUnsupported << QStringLiteral("%1 : %2").arg(LParameter, LMember.second.Text());
  }
  // Before 2 the collected parameters are ignored here; StoredField leaves them out when the field
  // is stored. A keyword field "tag" with "analyzer": "x" and "boots": 2 gives "... for [tag] has
  // unsupported parameters:  [analyzer : x] [boots : 2]" if the members come in that order.
  if (!LUnsupported.isEmpty() && AMajor >= 2)
    MapperParsing(QStringLiteral("Mapping definition for [%1] has unsupported parameters:  [%2]").arg(AName, LUnsupported.join(QStringLiteral("] ["))));
  if (LType == u"scaled_float" && !ADefinition.Contains(u"scaling_factor"))
    MapperParsing(QStringLiteral("Field [scaling_factor] is required"));
  if (LObject)
  {
    if (const TJsonValue* LProperties = ADefinition.Find(u"properties"))
      ValidateProperties(*LProperties, AMajor);
  }
}

void ValidateProperties(const TJsonValue& AProperties, int AMajor)
{
  if (!AProperties.IsObject())
    MapperParsing(QStringLiteral("Expected map for property [properties] but got a class java.lang.String"));
  for (const auto& LField : AProperties.Members())
    ValidateField(LField.first, LField.second, AMajor);
}

// Checks a mapping object (the one holding "properties") as a server of
// that version does before it merges it.
void ValidateMapping(const TJsonValue& AMapping, int AMajor)
{
  // Called by PutMapping before it changes anything. Root members are checked first and the fields
  // last, so a wrong root member is reported even if a field is wrong too.
  if (!AMapping.IsObject())
    MapperParsing(QStringLiteral("Failed to parse mapping: the mapping definition must be an object"));
  static const QSet<QString> CRoot = {QStringLiteral("properties"), QStringLiteral("_source"),        QStringLiteral("dynamic"),
                                      QStringLiteral("_routing"),   QStringLiteral("_meta"),          QStringLiteral("dynamic_templates"),
                                      QStringLiteral("date_detection"), QStringLiteral("numeric_detection"), QStringLiteral("_field_names"),
                                      QStringLiteral("dynamic_date_formats"), QStringLiteral("enabled")};
  QStringList LUnsupported;
  for (const auto& LMember : AMapping.Members())
  {
    // Handled apart from the set of root members because the answer depends on the version: before
    // 6 it is accepted, in 6 only switching it on is refused, and from 7 on it counts as
    // unsupported whatever it holds. The "continue" keeps it from being reported a second time
    // below.
    if (LMember.first == u"_all")
    {
      if (AMajor >= 7)
        LUnsupported << QStringLiteral("_all : %1").arg(LMember.second.ToJson());
      else if (AMajor == 6)
      {
        const TJsonValue* LEnabled = LMember.second.Find(u"enabled");
        if (LEnabled && LEnabled->Text().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
          Fail(400, QStringLiteral("illegal_argument_exception"),
               QStringLiteral("Enabling [_all] is disabled in 6.0. As a replacement, you can use [copy_to] on mapping fields to create your "
                              "own catch all field."));
      }
      continue;
    }
    if (!CRoot.contains(LMember.first))
      LUnsupported << QStringLiteral("%1 : %2").arg(LMember.first, LMember.second.ToJson());
  }
  // In 1.x unknown root members pass, and PutMapping then stores them with the rest of a new
  // mapping.
  if (!LUnsupported.isEmpty() && AMajor >= 2)
    MapperParsing(QStringLiteral("Root mapping definition has unsupported parameters:  [%1]").arg(LUnsupported.join(QStringLiteral("] ["))));
  if (const TJsonValue* LSource = AMapping.Find(u"_source"))
  {
    if (!LSource->IsObject())
      MapperParsing(QStringLiteral("Expected map for property [_source]"));
  }
  if (const TJsonValue* LProperties = AMapping.Find(u"properties"))
    ValidateProperties(*LProperties, AMajor);
}

// A mapping keeps its source unless "_source.enabled" reads "false", in any case. A missing
// "_source", or one without "enabled", therefore counts as enabled.
bool SourceEnabled(const TJsonValue& AMapping)
{
  const TJsonValue* LEnabled = AMapping.FindPath({u"_source", u"enabled"});
  return !LEnabled || LEnabled->Text().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// Parameters a field keeps for good once it is mapped: an update that sends
// the field again with another value, or without a value it has, is refused.
void CheckUnchangeable(const QString& AName, const TJsonValue& AOld, const TJsonValue& ANew, int AMajor)
{
  // Each parameter with the value that stands for its absence. With these defaults a field sent
  // with "index": true equals one stored without "index", and is no conflict.
  static const std::pair<const char16_t*, const char*> CParameters[] = {
      {u"analyzer", ""}, {u"normalizer", ""}, {u"store", "false"}, {u"index", "true"},
      {u"doc_values", "true"}, {u"format", ""}, {u"scaling_factor", ""}};
  for (const auto& [LParameter, LDefault] : CParameters)
  {
    const QString LName = QString::fromUtf16(LParameter);
    const QString LOld = AOld.MemberText(LName, QString::fromLatin1(LDefault));
    const QString LNew = ANew.MemberText(LName, QString::fromLatin1(LDefault));
    if (LOld == LNew)
      continue;
    // An empty value is shown as "default". On 7, a stored text field without an analyzer that is
    // sent again with "simple" gives "Cannot update parameter [analyzer] from [default] to
    // [simple]". Older versions name only the parameter, not its values.
    if (AMajor >= 7)
      Fail(400, QStringLiteral("illegal_argument_exception"),
           QStringLiteral("Mapper for [%1] conflicts with existing mapper:\n\tCannot update parameter [%2] from [%3] to [%4]")
               .arg(AName, LName, LOld.isEmpty() ? QStringLiteral("default") : LOld, LNew.isEmpty() ? QStringLiteral("default") : LNew));
    Fail(400, QStringLiteral("illegal_argument_exception"),
         QStringLiteral("Mapper for [%1] conflicts with existing mapping:\n[mapper [%1] has different [%2]]").arg(AName, LName));
  }
}

// A field as the servers keep it: without "store": false (the default)
// and, in 1.x, which ignored them, without parameters its type does not
// take (7.x drops a completion field's "store"); with what the servers add
// to a field sent without it: before 5 a date's format, a completion
// field's analyzer and settings; the fields of an object field likewise.
TJsonValue StoredField(const TJsonValue& AField, int AMajor)
{
  const QString LType = AField.MemberText(u"type", QString());
  const std::optional<QSet<QString>> LTaken = TypeParameters(LType, AMajor);
  TJsonValue LResult = TJsonValue::MakeObject();
  for (const auto& LMember : AField.Members())
  {
    // "store": false is dropped since it says nothing beyond the default; a completion field loses
    // "store" whatever its value. CheckUnchangeable reads a missing "store" as "false", so
    // dropping it causes no conflict later.
    if (LMember.first == u"store" && (LMember.second.Text() == u"false" || LType == u"completion"))
      continue;
    // Type itself is spared by name, as it is in neither parameter set. LTaken is empty for a type
    // without a list, and then nothing is dropped here.
    if (AMajor == 1 && LTaken && LMember.first != u"type" && !CommonParameters().contains(LMember.first) && !LTaken->contains(LMember.first))
      continue;
    if (AMajor == 1 && (LType.isEmpty() || LType == u"object" || LType == u"nested") &&
        (LMember.first == u"store" || LMember.first == u"ignore_above" || LMember.first == u"format"))
      continue;
    // Inner fields are rebuilt one by one so that the same omissions and additions apply at each
    // depth. Other members are copied as they are.
    if (LMember.first == u"properties" && LMember.second.IsObject())
    {
      TJsonValue LProperties = TJsonValue::MakeObject();
      for (const auto& LInner : LMember.second.Members())
        LProperties.Add(LInner.first, StoredField(LInner.second, AMajor));
      LResult.Add(LMember.first, std::move(LProperties));
      continue;
    }
    LResult.Add(LMember.first, LMember.second);
  }
  // Adds a member only if the field was sent without it, so a value the client gave wins. It
  // therefore has to run after the members have been copied.
  const auto LDefault = [&LResult](const QString& AName, TJsonValue AValue)
  {
    if (!LResult.Contains(AName))
      LResult.Add(AName, std::move(AValue));
  };
  if (LType == u"date" && AMajor == 1)
    LDefault(QStringLiteral("format"), Str(QStringLiteral("dateOptionalTime")));
  else if (LType == u"date" && AMajor == 2)
    LDefault(QStringLiteral("format"), Str(QStringLiteral("strict_date_optional_time||epoch_millis")));
  else if (LType == u"completion")
  {
    LDefault(QStringLiteral("analyzer"), Str(QStringLiteral("simple")));
    // "payloads" is added up to 2 only; the other settings of a completion field are added in each
    // version.
    if (AMajor <= 2)
      LDefault(QStringLiteral("payloads"), TJsonValue::MakeBool(false));
    LDefault(QStringLiteral("preserve_separators"), TJsonValue::MakeBool(true));
    LDefault(QStringLiteral("preserve_position_increments"), TJsonValue::MakeBool(true));
    LDefault(QStringLiteral("max_input_length"), TJsonValue::MakeInt(50));
  }
  return LResult;
}

// A type change of a field as each version refuses it.
[[noreturn]] void FieldTypeChange(const QString& AName, const QString& AOld, const QString& ANew, int AMajor)
{
  // The wording and the error type both differ: from 7 on a short sentence, before that a text
  // with current and merged type, which 1.x wraps in a merge failure of its own kind. Fail does
  // not return, so the version checks need no "else".
  if (AMajor >= 7)
    Fail(400, QStringLiteral("illegal_argument_exception"),
         QStringLiteral("mapper [%1] cannot be changed from type [%2] to [%3]").arg(AName, AOld, ANew));
  const QString LReason = QStringLiteral("mapper [%1] of different type, current_type [%2], merged_type [%3]").arg(AName, AOld, ANew);
  if (AMajor == 1)
    Fail(400, QStringLiteral("merge_mapping_exception"), QStringLiteral("Merge failed with failures {[%1]}").arg(LReason));
  Fail(400, QStringLiteral("illegal_argument_exception"), LReason);
}

// Merges ANew's properties into AExisting's, refusing a field whose type changes.
void MergeProperties(TJsonValue& AExisting, const TJsonValue& ANew, int AMajor)
{
  // Works in place and may fail halfway, after some fields have been merged. A caller that must
  // not lose the old mapping has to pass a copy, as PutMapping does for a mapping that already
  // exists. Fields that are stored but not sent stay as they are: an update can add or replace
  // fields, not remove them.
  for (const auto& LField : ANew.Members())
  {
    TJsonValue* LOld = AExisting.Find(LField.first);
    if (!LOld)
    {
      AExisting.Add(LField.first, StoredField(LField.second, AMajor));
      continue;
    }
    // A field without a type is an object, so sending "type": "object" for a field stored without
    // one is no change. Object to nested, however, is a change of type and is refused.
    const QString LOldType = LOld->MemberText(u"type", QStringLiteral("object"));
    const QString LNewType = LField.second.MemberText(u"type", QStringLiteral("object"));
    if (LOldType != LNewType)
      FieldTypeChange(LField.first, LOldType, LNewType, AMajor);
    if (LNewType == u"object" || LNewType == u"nested")
    {
      if (const TJsonValue* LNewProperties = LField.second.Find(u"properties"))
      {
        // An object field may have been stored without inner fields. The empty object is added
        // first and then looked up afresh, so the recursion always has a target to merge into.
        if (!LOld->Find(u"properties"))
          LOld->Add(QStringLiteral("properties"), TJsonValue::MakeObject());
        MergeProperties(*LOld->Find(u"properties"), *LNewProperties, AMajor);
      }
    }
    else
    {
      // The check runs before the replacement, as it needs the stored definition. After it the
      // field is replaced as a whole, not merged, so a parameter outside the checked list that is
      // not sent again is gone.
      CheckUnchangeable(LField.first, *LOld, LField.second, AMajor);
      *LOld = StoredField(LField.second, AMajor);
    }
  }
}

// Creates the mapping of a type or merges into the one there is. AType is empty for a typeless
// mapping, which is how the callers pass it from 7 on. Validation comes first, so a mapping that
// cannot be read leaves the index untouched. CreateIndex calls this with an index that is not part
// of the state yet.
void PutMapping(TTestClusterState& AState, TTestIndex& AIndex, const QString& AType, const TJsonValue& AMapping)
{
  const int LMajor = AState.MajorVersion;
  ValidateMapping(AMapping, LMajor);
  TTestMapping* LExisting = AIndex.FindMapping(AType);
  // With a type given, a mapping found under another type does not count as this one's; the
  // mapping is then treated as new. An empty type takes whatever mapping the lookup gives.
  if (LExisting && !AType.isEmpty() && LExisting->Type != AType)
    LExisting = nullptr;
  // Version 6 allows one type an index. A second one is refused with both names, the present one
  // first; older versions go on and hold several mappings side by side.
  if (!LExisting && LMajor == 6 && !AIndex.Mappings.empty())
    Fail(400, QStringLiteral("illegal_argument_exception"),
         QStringLiteral("Rejecting mapping update to [%1] as the final mapping would have more than 1 type: [%2, %3]")
             .arg(AIndex.Name, AIndex.Mappings.front().Type, AType));
  if (!LExisting)
  {
    // Kept as sent, less what the servers leave out: an enabled "_source"
    // and the fields' defaults.
    AIndex.Mappings.push_back(TTestMapping{AType, TJsonValue::MakeObject()});
    // Taken after the push_back, which may move the vector's elements and would leave an earlier
    // pointer dangling.
    LExisting = &AIndex.Mappings.back();
    for (const auto& LMember : AMapping.Members())
    {
      // An enabled source is the default and is not written back; a disabled one is kept, since
      // Search reads it to decide whether a hit returns its document.
      if (LMember.first == u"_source" && SourceEnabled(AMapping))
        continue;
      // Goes through the merge with an empty target, so each field counts as new and gets the form
      // StoredField gives it.
      if (LMember.first == u"properties")
        MergeProperties(LExisting->Body.Add(LMember.first, TJsonValue::MakeObject()), LMember.second, LMajor);
      else
        LExisting->Body.Add(LMember.first, LMember.second);
    }
    // 1.x lists a mapping put without fields with an empty "properties".
    if (LMajor == 1 && !LExisting->Body.Contains(u"properties"))
      LExisting->Body.Add(QStringLiteral("properties"), TJsonValue::MakeObject());
    return;
  }
  TJsonValue& LBody = LExisting->Body;
  // Before 6 "_all" is on unless a mapping turns it off, and cannot change once mapped.
  if (LMajor < 6 && AMapping.Contains(u"_all"))
  {
    // True unless "_all.enabled" reads "false", in any case, so a mapping that never mentioned
    // "_all" compares as enabled.
    const auto LAllEnabled = [](const TJsonValue& AValue)
    {
      const TJsonValue* LEnabled = AValue.FindPath({u"_all", u"enabled"});
      return !LEnabled || LEnabled->Text().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    };
    // Stored without "_all" and now sent with "enabled": false, the sides are true and false, and
    // the reason reads "mapper [_all] enabled is true now encountering false". Sending "enabled":
    // true to the same mapping changes nothing and passes.
    if (LAllEnabled(AMapping) != LAllEnabled(LBody))
    {
      const QString LReason = QStringLiteral("mapper [_all] enabled is %1 now encountering %2")
                                  .arg(LAllEnabled(LBody) ? u"true"_qs : u"false"_qs, LAllEnabled(AMapping) ? u"true"_qs : u"false"_qs);
      if (LMajor == 1)
        Fail(400, QStringLiteral("merge_mapping_exception"), QStringLiteral("Merge failed with failures {[%1]}").arg(LReason));
      Fail(400, QStringLiteral("illegal_argument_exception"), LReason);
    }
  }
  // Compared only if the update mentions "_source"; one that leaves it out keeps the stored
  // setting.
  if (AMapping.Contains(u"_source") && SourceEnabled(AMapping) != SourceEnabled(LBody))
    Fail(400, QStringLiteral("illegal_argument_exception"),
         QStringLiteral("Mapper for [_source] conflicts with existing mapping:\n[Cannot update parameter [enabled] from [%1] to [%2]]")
             .arg(SourceEnabled(LBody) ? QStringLiteral("true") : QStringLiteral("false"),
                  SourceEnabled(AMapping) ? QStringLiteral("true") : QStringLiteral("false")));
  // The merge runs on a copy because a later field may be refused after earlier ones were merged.
  // Only when all members have gone through does the copy replace the stored body at the end.
  TJsonValue LMerged = LBody;
  for (const auto& LMember : AMapping.Members())
  {
    if (LMember.first == u"properties")
    {
      if (!LMerged.Find(u"properties"))
        LMerged.Add(QStringLiteral("properties"), TJsonValue::MakeObject());
      MergeProperties(*LMerged.Find(u"properties"), LMember.second, LMajor);
    }
    // "_all" and "_source" sent again as they are change nothing.
    else if (LMember.first != u"_all" && LMember.first != u"_source")
      LMerged.Set(LMember.first, LMember.second);
  }
  LBody = std::move(LMerged);
}

// --- reading -----------------------------------------------------------------------------

// A mapping as the servers write it: every "properties" object with its
// fields sorted by name, at every depth.
TJsonValue SortedMapping(const TJsonValue& AMapping)
{
  // Returns a sorted copy and leaves the stored mapping in the order it was sent. Anything that is
  // not an object comes back unchanged, which also ends the recursion. Members other than
  // "properties" keep their order.
  if (!AMapping.IsObject())
    return AMapping;
  TJsonValue LResult = TJsonValue::MakeObject();
  for (const auto& LMember : AMapping.Members())
  {
    if (LMember.first != u"properties" || !LMember.second.IsObject())
    {
      LResult.Add(LMember.first, LMember.second);
      continue;
    }
    // Holds pointers to the fields, not copies, so sorting stays cheap. They point into AMapping,
    // which outlives this loop.
    std::vector<std::pair<QString, const TJsonValue*>> LFields;
    for (const auto& LField : LMember.second.Members())
      LFields.emplace_back(LField.first, &LField.second);
    // QString compares by code unit, so capitals come before small letters: "Zip" before "age".
    std::sort(LFields.begin(), LFields.end(), [](const auto& ALeft, const auto& ARight) { return ALeft.first < ARight.first; });
    TJsonValue LProperties = TJsonValue::MakeObject();
    for (const auto& [LName, LField] : LFields)
      LProperties.Add(LName, SortedMapping(*LField));
    LResult.Add(LMember.first, std::move(LProperties));
  }
  return LResult;
}

// Builds the "mappings" object in one of two shapes. Typed, each mapping sits under its type, with
// "_doc" for one stored without a type, and a type given in AType leaves out the others. Untyped,
// the body of the first mapping is the object itself and AType plays no part. An index without
// mappings gives an empty object either way.
TJsonValue MappingsOf(const TTestIndex& AIndex, bool ATyped, const QString& AType)
{
  TJsonValue LMappings = TJsonValue::MakeObject();
  if (ATyped)
  {
    for (const TTestMapping& LMapping : AIndex.Mappings)
    {
      if (AType.isEmpty() || LMapping.Type == AType)
        LMappings.Add(LMapping.Type.isEmpty() ? QStringLiteral("_doc") : LMapping.Type, SortedMapping(LMapping.Body));
    }
  }
  else if (!AIndex.Mappings.empty())
    LMappings = SortedMapping(AIndex.Mappings.front().Body);
  return LMappings;
}

// Typed answers are fixed before 7, a choice of the request in 7, and gone from 8 on, where the
// parameter has no effect.
bool TypedMappings(const TTestClusterState& AState, const httplib::Request& AReq)
{
  if (AState.MajorVersion < 7)
    return true;
  return AState.MajorVersion == 7 && TestClusterHttp::QueryParam(AReq, "include_type_name") == u"true";
}

// --- search ------------------------------------------------------------------------------------

// The values a document holds at a dotted path, arrays flattened.
void ValuesAt(const TJsonValue& ASource, QStringView APath, QStringList& AValues)
{
  // Takes the part before the first dot now and leaves the rest to the recursion. For "user.name"
  // and {"user": [{"name": "Ann"}, {"name": "Bob"}]} it finds the array, goes into both elements
  // with "name" and yields "Ann" and "Bob". A member whose own name contains a dot is not found
  // this way.
  const qsizetype LDot = APath.indexOf(u'.');
  const TJsonValue* LValue = ASource.Find(LDot < 0 ? APath : APath.left(LDot));
  if (!LValue)
    return;
  auto LTake = [&](const TJsonValue& AValue) {
    // At the end of the path the value is taken as text, and null is skipped. That is why "exists"
    // does not match a field that is null or an empty array.
    if (LDot >= 0)
      ValuesAt(AValue, APath.mid(LDot + 1), AValues);
    else if (!AValue.IsNull())
      AValues << AValue.Text();
  };
  if (LValue->IsArray())
  {
    for (const TJsonValue& LElement : LValue->Elements())
      LTake(LElement);
  }
  else
    LTake(*LValue);
}

// Splits a text into lower-case words at each character that is neither letter nor digit:
// "Blue-Sky 42" gives "blue", "sky", "42". Query and document texts both go through here, which
// makes the comparison ignore case and punctuation.
QStringList Words(const QString& AText)
{
  QStringList LWords;
  QString LWord;
  for (QChar LChar : AText)
  {
    if (LChar.isLetterOrNumber())
      LWord += LChar.toLower();
    else if (!LWord.isEmpty())
    {
      LWords << LWord;
      LWord.clear();
    }
  }
  if (!LWord.isEmpty())
    LWords << LWord;
  return LWords;
}

[[noreturn]] void ParsingError(const QString& AReason)
{
  Fail(400, QStringLiteral("parsing_exception"), AReason);
}

// Raised for a query of a kind not known here (see UnknownQueryError).
struct TUnknownQuery
{
  // The query's name as the client wrote it, repeated in the error.
  QString Kind;
};

// The one field and value of {"field": value} or {"field": {"<AValueKey>": value}}.
std::pair<QString, QString> FieldAndValue(const TJsonValue& AQuery, const char* AKind, QStringView AValueKey)
{
  // Accepts the short and the long form: {"age": 5} and {"age": {"value": 5}} both give "age" and
  // "5". Exactly one field is allowed. In the long form only the member named AValueKey is read;
  // others beside it are passed over.
  if (!AQuery.IsObject() || AQuery.Count() != 1)
    ParsingError(QStringLiteral("[%1] query malformed, no start_object after query name").arg(QLatin1String(AKind)));
  const auto& LMember = AQuery.Members().front();
  const TJsonValue* LValue = &LMember.second;
  if (LValue->IsObject())
  {
    LValue = LValue->Find(AValueKey);
    if (!LValue)
      ParsingError(QStringLiteral("[%1] query does not support the given fields").arg(QLatin1String(AKind)));
  }
  return {LMember.first, LValue->Text()};
}

// Declared ahead because a bool query evaluates its clauses through the two helpers below, which
// call back into this function.
bool Matches(const TJsonValue& AQuery, const TTestDocument& ADocument);

// A clause of a bool query is one query object or an array of them.
bool AllMatch(const TJsonValue* AClauses, const TTestDocument& ADocument)
{
  // A clause that is absent, or an empty array, restricts nothing, hence true.
  if (!AClauses)
    return true;
  if (AClauses->IsObject())
    return Matches(*AClauses, ADocument);
  if (!AClauses->IsArray())
    ParsingError(QStringLiteral("[bool] query malformed"));
  for (const TJsonValue& LClause : AClauses->Elements())
  {
    if (!Matches(LClause, ADocument))
      return false;
  }
  return true;
}

// The counterpart of AllMatch for "must_not" and "should". Here an absent clause or an empty array
// gives false, so a query without "must_not" excludes nothing.
bool AnyMatches(const TJsonValue* AClauses, const TTestDocument& ADocument)
{
  if (!AClauses)
    return false;
  if (AClauses->IsObject())
    return Matches(*AClauses, ADocument);
  if (!AClauses->IsArray())
    ParsingError(QStringLiteral("[bool] query malformed"));
  for (const TJsonValue& LClause : AClauses->Elements())
  {
    if (Matches(LClause, ADocument))
      return true;
  }
  return false;
}

// "*:*" and "*" match every document; "field:value" a value of that field;
// a bare word any value of any top-level field.
bool MatchesQueryString(const QString& AQuery, const TTestDocument& ADocument)
{
  const QString LQuery = AQuery.trimmed();
  // A blank query matches everything as well. Search relies on this: without a body query and
  // without "q" it passes an empty text and gets all documents.
  if (LQuery.isEmpty() || LQuery == u"*:*" || LQuery == u"*")
    return true;
  // The colon must follow at least one character; with a leading colon the whole text is treated
  // as bare words. Only the first colon divides, so a later one belongs to the value.
  const qsizetype LColon = LQuery.indexOf(u':');
  QStringList LValues;
  QString LWanted = LQuery;
  if (LColon > 0)
  {
    ValuesAt(ADocument.Source, QStringView(LQuery).left(LColon), LValues);
    LWanted = LQuery.mid(LColon + 1);
  }
  else
  {
    for (const auto& LMember : ADocument.Source.Members())
      ValuesAt(ADocument.Source, LMember.first, LValues);
  }
  // "field:*" asks only whether the document has a value there.
  if (LWanted == u"*")
    return !LValues.isEmpty();
  // One common word is enough, and words are compared whole: "title:quick fox" matches the title
  // "Quick start" through "quick", but "title:qui" does not. Operators and wildcards within a word
  // have no meaning here. A text without any letter or digit yields no words and matches nothing.
  const QStringList LWantedWords = Words(LWanted);
  for (const QString& LValue : LValues)
  {
    const QStringList LValueWords = Words(LValue);
    for (const QString& LWord : LWantedWords)
    {
      if (LValueWords.contains(LWord))
        return true;
    }
  }
  return false;
}

// Evaluates one query object on one document and calls itself for the clauses of compound queries.
// The object must have exactly one member, whose name is the kind. A malformed query ends in a
// parsing error, an unknown kind in TUnknownQuery, which Search and DeleteByQuery catch around a
// trial run.
bool Matches(const TJsonValue& AQuery, const TTestDocument& ADocument)
{
  if (!AQuery.IsObject() || AQuery.Count() != 1)
    ParsingError(QStringLiteral("query malformed, must start with start_object"));
  const auto& [LKind, LBody] = AQuery.Members().front();
  if (LKind == u"match_all")
    return true;
  if (LKind == u"match_none")
    return false;
  if (LKind == u"term")
  {
    const auto [LField, LWanted] = FieldAndValue(LBody, "term", u"value");
    QStringList LValues;
    ValuesAt(ADocument.Source, LField, LValues);
    // Compares the whole value as text, with case: "Quick" does not find "quick", nor a value that
    // has further words. The word-wise comparison is left to "match".
    return LValues.contains(LWanted);
  }
  if (LKind == u"match")
  {
    const auto [LField, LWanted] = FieldAndValue(LBody, "match", u"query");
    // Reuses the query string rules by writing the pair as "field:value", so any one word in
    // common is a match, and the value "*" asks whether the field has a value.
    return MatchesQueryString(LField + u':' + LWanted, ADocument);
  }
  if (LKind == u"match_phrase")
  {
    // The words of the phrase one after the other in one of the field's values.
    const auto [LField, LWanted] = FieldAndValue(LBody, "match_phrase", u"query");
    const QStringList LPhrase = Words(LWanted);
    QStringList LValues;
    ValuesAt(ADocument.Source, LField, LValues);
    for (const QString& LValue : LValues)
    {
      const QStringList LValueWords = Words(LValue);
      // Slides a window of the phrase's length over the words. For "sky is" in "the sky is blue"
      // the windows are "the sky", then "sky is", which matches. The bound keeps the window inside
      // the value, so a phrase longer than the value is never tried. The words must be together in
      // one value; they are not joined across the elements of an array.
      for (qsizetype LAt = 0; LAt + LPhrase.size() <= LValueWords.size(); ++LAt)
        if (LValueWords.mid(LAt, LPhrase.size()) == LPhrase)
          return true;
    }
    return false;
  }
  if (LKind == u"ids")
  {
    const TJsonValue* LValues = LBody.Find(u"values");
    if (!LValues || !LValues->IsArray())
      ParsingError(QStringLiteral("[ids] query malformed, no values"));
    for (const TJsonValue& LId : LValues->Elements())
    {
      if (LId.Text() == ADocument.Id)
        return true;
    }
    return false;
  }
  // Both kinds follow the same simple rules here. Without "query" the text is empty and matches
  // every document.
  if (LKind == u"query_string" || LKind == u"simple_query_string")
    return MatchesQueryString(LBody.MemberText(u"query", QString()), ADocument);
  if (LKind == u"exists")
  {
    QStringList LValues;
    ValuesAt(ADocument.Source, LBody.MemberText(u"field", QString()), LValues);
    return !LValues.isEmpty();
  }
  if (LKind == u"bool")
  {
    if (!LBody.IsObject())
      ParsingError(QStringLiteral("[bool] query malformed"));
    const bool LMust = AllMatch(LBody.Find(u"must"), ADocument) && AllMatch(LBody.Find(u"filter"), ADocument);
    const bool LNot = AnyMatches(LBody.Find(u"must_not"), ADocument);
    // "should" decides only when there is neither "must" nor "filter".
    const TJsonValue* LShould = LBody.Find(u"should");
    // An empty "should" array does not decide either; otherwise it would exclude every document,
    // as AnyMatches finds nothing in it.
    const bool LShouldDecides = LShould && LShould->Count() > 0 && !LBody.Find(u"must") && !LBody.Find(u"filter");
    const bool LAnyShould = !LShouldDecides || AnyMatches(LShould, ADocument);
    return LMust && !LNot && LAnyShould;
  }
  if (LKind == u"constant_score")
  {
    // A filter, or (in 1.x, where a query is no filter) a query.
    const TJsonValue* LInner = LBody.Find(u"filter") ? LBody.Find(u"filter") : LBody.Find(u"query");
    // With neither member present an empty object is evaluated, which the check at the top of this
    // function refuses as malformed.
    return Matches(LInner ? *LInner : TJsonValue::MakeObject(), ADocument);
  }
  // Thrown rather than answered here, because the error text needs the request and the indices,
  // which this function does not have.
  throw TUnknownQuery{LKind};
}

// A query of a kind the test cluster does not know, answered as each
// version answers one it does not know: 1.x and 2.x fail the search on
// every shard, later versions refuse the request while parsing it, at the
// line and column where the query's body starts.
[[noreturn]] void UnknownQueryError(const TTestClusterState& AState, const httplib::Request& AReq,
                                    const std::vector<TTestIndex*>& AIndices, const QString& AKind)
{
  const int LMajor = AState.MajorVersion;
  const QString LBody = QString::fromStdString(AReq.body);
  int LLine = 1;
  int LColumn = 1;
  // Looks for the kind in quotes and then for the first brace after it, so the position comes from
  // the text as sent, not from the parsed query. The first place where the quoted name occurs
  // counts.
  const qsizetype LName = LBody.indexOf(QStringLiteral("\"%1\"").arg(AKind));
  const qsizetype LStart = LName < 0 ? -1 : LBody.indexOf(u'{', LName);
  for (qsizetype I = 0; I < LStart; ++I)
  {
    LColumn = LBody[I] == u'\n' ? 1 : LColumn + 1;
    LLine += LBody[I] == u'\n' ? 1 : 0;
  }
  const QString LNode = AState.Nodes.empty() ? QString() : AState.Nodes.front().Id;
  // A search that touches a single shard is reported with the combined phase, any other with
  // "query".
  const QString LPhase = AIndices.size() == 1 && AIndices.front()->NumberOfShards == 1 ? u"query_fetch"_qs : u"query"_qs;
  if (LMajor == 1)
  {
    // One entry for each shard of each index, joined into one text. The request body is filled in
    // by the last arg() call together with the kind, so a percent sign and digit inside the body
    // are not taken for a place marker.
    QString LFailures;
    for (const TTestIndex* LIndex : AIndices)
      for (int LShard = 0; LShard < LIndex->NumberOfShards; ++LShard)
        LFailures += QStringLiteral("{[%1][%2][%3]: SearchParseException[[%2][%3]: from[-1],size[-1]: Parse Failure [Failed to parse source [%4]]]; "
                                    "nested: QueryParsingException[[%2] No query registered for [%5]]; }")
                         .arg(LNode, LIndex->Name)
                         .arg(LShard)
                         .arg(LBody, AKind);
    Fail(400, QStringLiteral("search_phase_execution_exception"),
         QStringLiteral("Failed to execute phase [%1], all shards failed; shardFailures %2").arg(LPhase, LFailures));
  }
  // Shared by the versions from 2 on: 2.x puts the position into the cause of each failure, later
  // versions beside the error's reason.
  const auto LPosition = [&](TJsonValue& AObject)
  {
    AObject.Add(QStringLiteral("line"), TJsonValue::MakeInt(LLine));
    AObject.Add(QStringLiteral("col"), TJsonValue::MakeInt(LColumn));
  };
  if (LMajor == 2)
  {
    TJsonValue LFailures = TJsonValue::MakeArray();
    // Declared outside the loop because the last index's cause is used again as the root cause
    // once the loop is done.
    TJsonValue LCause = TJsonValue::MakeObject();
    for (const TTestIndex* LIndex : AIndices)
      for (int LShard = 0; LShard < LIndex->NumberOfShards; ++LShard)
      {
        LCause = TJsonValue::MakeObject();
        LCause.Add(QStringLiteral("type"), Str(QStringLiteral("query_parsing_exception")));
        LCause.Add(QStringLiteral("reason"), Str(QStringLiteral("No query registered for [%1]").arg(AKind)));
        LCause.Add(QStringLiteral("index"), Str(LIndex->Name));
        LPosition(LCause);
        TJsonValue LFailure = TJsonValue::MakeObject();
        LFailure.Add(QStringLiteral("shard"), TJsonValue::MakeInt(LShard));
        LFailure.Add(QStringLiteral("index"), Str(LIndex->Name));
        LFailure.Add(QStringLiteral("node"), Str(LNode));
        LFailure.Add(QStringLiteral("reason"), LCause);
        LFailures.Append(std::move(LFailure));
        break; // grouped: one failure an index
      }
    TJsonValue LRootCause = TJsonValue::MakeArray();
    LRootCause.Append(LCause);
    TJsonValue LError = TJsonValue::MakeObject();
    LError.Add(QStringLiteral("root_cause"), std::move(LRootCause));
    LError.Add(QStringLiteral("type"), Str(QStringLiteral("search_phase_execution_exception")));
    LError.Add(QStringLiteral("reason"), Str(QStringLiteral("all shards failed")));
    LError.Add(QStringLiteral("phase"), Str(LPhase));
    LError.Add(QStringLiteral("grouped"), TJsonValue::MakeBool(true));
    LError.Add(QStringLiteral("failed_shards"), std::move(LFailures));
    // Thrown directly, with the complete error object as the last member, since its phase and
    // failed shards have no place in the status, type and reason that Fail takes. The other
    // members stay empty.
    throw TestClusterHttp::TRouteError{400, QString(), QString(), TJsonValue(), LError};
  }
  TJsonValue LExtra = TJsonValue::MakeObject();
  LPosition(LExtra);
  // From 7 on the error carries a cause with the position written into its text, such as "[1:17]
  // unknown field [foo]". Versions 5 and 6 give the position as "line" and "col" alone.
  if (LMajor >= 7)
  {
    TJsonValue LCausedBy = TJsonValue::MakeObject();
    LCausedBy.Add(QStringLiteral("type"), Str(QStringLiteral("named_object_not_found_exception")));
    LCausedBy.Add(QStringLiteral("reason"), Str(QStringLiteral("[%1:%2] unknown field [%3]").arg(LLine).arg(LColumn).arg(AKind)));
    LExtra.Add(QStringLiteral("caused_by"), std::move(LCausedBy));
    Fail(400, QStringLiteral("parsing_exception"), QStringLiteral("unknown query [%1]").arg(AKind), LExtra);
  }
  Fail(400, QStringLiteral("parsing_exception"), QStringLiteral("no [query] registered for [%1]").arg(AKind), LExtra);
}

// Reads a count given as text. An empty text means it was not given and yields the default; 0 is
// allowed, while "-1", "abc" or a number too large for an int is refused with the parameter's
// name.
int ReadSize(const QString& AText, int ADefault, const char* AName)
{
  if (AText.isEmpty())
    return ADefault;
  bool LOk = false;
  const int LValue = AText.toInt(&LOk);
  if (!LOk || LValue < 0)
    Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("[%1] parameter cannot be negative or not a number, found [%2]")
                                                                .arg(QLatin1String(AName), AText));
  return LValue;
}

// The mapping a document is indexed under: its type's, else the index's typeless one.
const TTestMapping* DocumentMapping(const TTestIndex& AIndex, const TTestDocument& ADocument)
{
  const TTestMapping* LMapping = AIndex.FindMapping(AIndex.Mappings.empty() ? QString() : ADocument.Type);
  // The second lookup, with an empty type, covers documents whose type has no mapping of its own.
  // The result is null if that finds none either, and the callers check for it.
  return LMapping ? LMapping : AIndex.FindMapping(QString());
}

// The fields of a hit asked for with "stored_fields" ("fields" before 5):
// the values of the fields its mapping stores, each as an array.
TJsonValue StoredFields(const TTestIndex& AIndex, const TTestDocument& ADocument)
{
  TJsonValue LFields = TJsonValue::MakeObject();
  const TTestMapping* LMapping = DocumentMapping(AIndex, ADocument);
  // Only the top level of "properties" is looked at: stored fields within an object field are not
  // returned.
  const TJsonValue* LProperties = LMapping ? LMapping->Body.Find(u"properties") : nullptr;
  if (!LProperties)
    return LFields;
  for (const auto& LField : LProperties->Members())
  {
    const TJsonValue* LStore = LField.second.Find(u"store");
    if (!LStore || LStore->Text().compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
      continue;
    const TJsonValue* LValue = ADocument.Source.Find(LField.first);
    if (!LValue || LValue->IsNull())
      continue;
    TJsonValue LArray = TJsonValue::MakeArray();
    // A value that is already an array is used as it is, a single one is wrapped, so clients can
    // read each field the same way.
    if (LValue->IsArray())
      LArray = *LValue;
    else
      LArray.Append(*LValue);
    LFields.Add(LField.first, std::move(LArray));
  }
  return LFields;
}

// Runs a search in order: parameters and body are checked, the indices resolved, the query tried
// once, then the matches of all indices are collected and the asked page of them written. Matches
// keep the order of indices and documents; there is no ranking, and each hit scores 1.0. Empty
// ANames stands for all indices and empty AType for all types.
void Search(TTestClusterState& AState, const httplib::Request& AReq, httplib::Response& ARes, const QString& ANames, const QString& AType)
{
  const int LMajor = AState.MajorVersion;
  // "stored_fields" arrived in 5.0 in place of "fields", which is refused
  // from then on (before anything else is looked at); older versions ignore
  // "stored_fields" and return "_source" then.
  if (LMajor >= 5 && TestClusterHttp::HasQueryParam(AReq, "fields"))
    Fail(400, QStringLiteral("illegal_argument_exception"),
         LMajor == 5 ? QStringLiteral("The parameter [fields] is no longer supported, please use [stored_fields] to retrieve stored "
                                      "fields or _source filtering if the field is not stored")
                     : QStringLiteral("request [%1] contains unrecognized parameter: [fields]").arg(QString::fromStdString(AReq.path)));
  const std::vector<TTestIndex*> LIndices = ANames.isEmpty() ? Resolve(AState, QStringLiteral("_all")) : Resolve(AState, ANames);
  TJsonValue LBody = TJsonValue::MakeObject();
  if (!AReq.body.empty())
  {
    LBody = TestClusterHttp::RequestJson(AReq);
    if (!LBody.IsObject())
      ParsingError(QStringLiteral("Unknown key for a VALUE_NUMBER in [query]."));
  }
  const TJsonValue* LQuery = LBody.Find(u"query");
  // The query may come in the URL or in the body, but not in both. A body without "query", holding
  // only "size" for instance, goes together with "q".
  if (LQuery && TestClusterHttp::HasQueryParam(AReq, "q"))
    ParsingError(QStringLiteral("request [_search] contains both a query parameter and a query body"));
  const QString LQueryString = TestClusterHttp::QueryParam(AReq, "q");
  if (LQuery)
  {
    // A trial on an empty document, whose result is thrown away. It lets an unknown kind at the
    // top of the query be refused even if the indices hold no document for the loop below to
    // evaluate.
    try
    {
      Matches(*LQuery, TTestDocument{});
    }
    catch (const TUnknownQuery& AUnknown)
    {
      UnknownQueryError(AState, AReq, LIndices, AUnknown.Kind);
    }
  }
  // The URL parameter wins over the member of the body, which wins over the default of 10 hits
  // from position 0.
  const int LSize = ReadSize(TestClusterHttp::QueryParam(AReq, "size", LBody.MemberText(u"size", QString())), 10, "size");
  const int LFrom = ReadSize(TestClusterHttp::QueryParam(AReq, "from", LBody.MemberText(u"from", QString())), 0, "from");
  const char* const LFieldsParameter = LMajor >= 5 ? "stored_fields" : "fields";
  const bool LStoredFields = TestClusterHttp::HasQueryParam(AReq, LFieldsParameter) ||
                             LBody.Contains(QString::fromLatin1(LFieldsParameter));

  // Points into the state instead of copying documents; valid as long as the indices are not
  // changed, and a search changes nothing.
  struct THit
  {
    const TTestIndex* Index;
    const TTestDocument* Document;
  };
  // An alias with a filter limits what a search through it finds.
  QHash<QString, std::vector<const TJsonValue*>> LAliasFilters; // by index
  // An alias counts only if the request names it outright, so a search by the index's own name
  // alone is not limited by the filter.
  const QStringList LNamed = ANames.split(u',');
  for (const TTestAlias& LAlias : AState.Aliases)
  {
    if (!LAlias.Filter.IsNull() && LNamed.contains(LAlias.Alias))
      LAliasFilters[LAlias.Index].push_back(&LAlias.Filter);
  }
  std::vector<THit> LMatches;
  for (const TTestIndex* LIndex : LIndices)
  {
    // One closed index among those asked for fails the whole search.
    if (!LIndex->Open)
      IndexClosed(LMajor, *LIndex);
    if (LMajor >= 2)
    {
      bool LOk = false;
      const int LWindow = LIndex->Settings.MemberText(u"max_result_window", QStringLiteral("10000")).toInt(&LOk);
      // Added up in 64 bits, since two large int values could overflow. With "from" 9995 and
      // "size" 10 the sum is 10005 and exceeds the default window of 10000. A setting that is not
      // a number leaves LOk false and the check is skipped.
      if (LOk && qint64(LFrom) + LSize > LWindow)
        Fail(400, QStringLiteral("illegal_argument_exception"),
             QStringLiteral("Result window is too large, from + size must be less than or equal to: [%1] but was [%2]. See the scroll "
                            "api for a more efficient way to request large data sets.")
                 .arg(LWindow)
                 .arg(qint64(LFrom) + LSize));
    }
    const auto LFilters = LAliasFilters.constFind(LIndex->Name);
    for (const TTestDocument& LDocument : LIndex->Documents)
    {
      if (!AType.isEmpty() && LDocument.Type != AType)
        continue;
      // Either the body's query or "q" decides; with neither, LQueryString is empty and each
      // document matches.
      bool LMatch = LQuery ? Matches(*LQuery, LDocument) : MatchesQueryString(LQueryString, LDocument);
      if (LFilters != LAliasFilters.constEnd())
      {
        for (const TJsonValue* LFilter : *LFilters)
          LMatch = LMatch && Matches(*LFilter, LDocument);
      }
      if (LMatch)
        LMatches.push_back(THit{LIndex, &LDocument});
    }
  }

  const qint64 LTotal = qint64(LMatches.size());
  TJsonValue LHits = TJsonValue::MakeArray();
  // Writes one page. With 12 matches, "from" 10 and "size" 5 the positions are 10 and 11; a "from"
  // past the end gives an empty list, not an error. The 64-bit limit avoids an overflow of "from"
  // plus "size".
  for (qsizetype LPos = LFrom; LPos < qsizetype(LMatches.size()) && LPos < qsizetype(LFrom) + LSize; ++LPos)
  {
    const THit& LHit = LMatches[std::size_t(LPos)];
    TJsonValue LEntry = TJsonValue::MakeObject();
    LEntry.Add(QStringLiteral("_index"), Str(LHit.Index->Name));
    if (LMajor < 8)
      LEntry.Add(QStringLiteral("_type"), Str(LMajor >= 7 ? QStringLiteral("_doc") : LHit.Document->Type));
    LEntry.Add(QStringLiteral("_id"), Str(LHit.Document->Id));
    // A literal, so the score keeps its fraction as "1.0".
    LEntry.Add(QStringLiteral("_score"), TJsonValue::MakeNumberLiteral(QStringLiteral("1.0")));
    if (LStoredFields)
    {
      // Asking for stored fields replaces "_source" in the hit. If the document has none of them,
      // "fields" is left out and the hit carries only its metadata.
      TJsonValue LFields = StoredFields(*LHit.Index, *LHit.Document);
      if (LFields.Count() > 0)
        LEntry.Add(QStringLiteral("fields"), std::move(LFields));
    }
    // A mapping without "_source" keeps none to return.
    else if (const TTestMapping* LMapping = DocumentMapping(*LHit.Index, *LHit.Document);
             !LMapping || SourceEnabled(LMapping->Body))
      LEntry.Add(QStringLiteral("_source"), LHit.Document->Source);
    LHits.Append(std::move(LEntry));
  }

  TJsonValue LHitsObject = TJsonValue::MakeObject();
  // Version 7 and later still write a plain number if the request asks for it; "track_total_hits"
  // has no effect then.
  if (LMajor < 7 || TestClusterHttp::QueryParam(AReq, "rest_total_hits_as_int") == u"true")
    LHitsObject.Add(QStringLiteral("total"), TJsonValue::MakeInt(LTotal));
  else
  {
    // From 7 on the total is exact up to "track_total_hits" (10,000 unless the request says otherwise).
    qint64 LTrackUpTo = 10000;
    bool LTracked = true;
    if (const TJsonValue* LTrack = LBody.Find(u"track_total_hits"))
    {
      // True lifts the limit, so the total is exact; false leaves "total" out of the answer
      // altogether. A number moves the limit instead.
      if (LTrack->IsBool())
      {
        LTracked = LTrack->BoolValue();
        LTrackUpTo = std::numeric_limits<qint64>::max();
      }
      else
        LTrackUpTo = LTrack->Text().toLongLong();
    }
    if (LTracked)
    {
      TJsonValue LTotalObject = TJsonValue::MakeObject();
      // With 12000 matches and the limit at 10000 this writes 10000 and "gte", with 42 matches 42
      // and "eq". Exactly 10000 is still "eq".
      LTotalObject.Add(QStringLiteral("value"), TJsonValue::MakeInt(std::min(LTotal, LTrackUpTo)));
      LTotalObject.Add(QStringLiteral("relation"), Str(LTotal > LTrackUpTo ? QStringLiteral("gte") : QStringLiteral("eq")));
      LHitsObject.Add(QStringLiteral("total"), std::move(LTotalObject));
    }
  }
  // Depends on the hits of this page, not on the total: with "size" 0 it is null although there
  // are matches. It has to come before LHits is moved away.
  LHitsObject.Add(QStringLiteral("max_score"), LHits.Count() > 0 ? TJsonValue::MakeNumberLiteral(QStringLiteral("1.0")) : TJsonValue());
  LHitsObject.Add(QStringLiteral("hits"), std::move(LHits));

  int LShardCount = 0;
  // Only primaries are counted, as one copy of each shard answers a search.
  for (const TTestIndex* LIndex : LIndices)
    LShardCount += LIndex->NumberOfShards;
  TJsonValue LShards = TJsonValue::MakeObject();
  LShards.Add(QStringLiteral("total"), TJsonValue::MakeInt(LShardCount));
  LShards.Add(QStringLiteral("successful"), TJsonValue::MakeInt(LShardCount));
  if (LMajor >= 5)
    LShards.Add(QStringLiteral("skipped"), TJsonValue::MakeInt(0));
  LShards.Add(QStringLiteral("failed"), TJsonValue::MakeInt(0));

  TJsonValue LResponse = TJsonValue::MakeObject();
  // Grows by one for each full thousand of matches, so the figure is never 0 and the same search
  // always gives the same.
  LResponse.Add(QStringLiteral("took"), TJsonValue::MakeInt(1 + qint64(LMatches.size() / 1000)));
  LResponse.Add(QStringLiteral("timed_out"), TJsonValue::MakeBool(false));
  LResponse.Add(QStringLiteral("_shards"), std::move(LShards));
  LResponse.Add(QStringLiteral("hits"), std::move(LHitsObject));
  SendJson(ARes, LResponse);
}

// --- deleting documents ---------------------------------------------------------------------------

// Where the servers say an empty query clause was found, "[line:column]":
// just after the opening brace of the "query" member's value.
QString EmptyClauseLocation(const QByteArray& ABody)
{
  const QByteArray LRead = JsonWithoutComments(ABody);
  // Searches the text left after comments are removed, so that the word "query" inside a comment
  // is not taken for the member.
  qsizetype LPos = LRead.indexOf("\"query\"");
  LPos = LPos < 0 ? -1 : LRead.indexOf('{', LPos);
  const QByteArray LBefore = LRead.left(LPos + 1);
  const qsizetype LLineStart = LBefore.lastIndexOf('\n') + 1;
  // Counts up to and including the brace, then names the place after it. In {"query":{}} the brace
  // is at offset 9, which gives [1:11]. If nothing is found, LPos is -1, the text before it is
  // empty and the result is [1:1].
  return QStringLiteral("[%1:%2]").arg(LBefore.count('\n') + 1).arg(LPos + 1 - LLineStart + 1);
}

// Delete By Query. A body without a query (a blank one or a comment alone,
// one without "query", an empty "query": {}) deletes every document it reaches on 5.x,
// with a deprecation warning (at most "size" documents, as any deletion by
// query); later versions refuse it. Documents the test marked as changing
// meet a version conflict: the deletion stops there (409), or with
// "conflicts=proceed" counts them and goes on.
void DeleteByQuery(TTestClusterState& AState, const httplib::Request& AReq, httplib::Response& ARes, const QString& ANames, const QString& AType)
{
  const int LMajor = AState.MajorVersion;
  const QByteArray LText = QByteArray::fromStdString(AReq.body);
  // A body of blanks or comments alone would not parse as JSON, so it is replaced by an empty
  // object and takes the path of a missing query.
  const TJsonValue LBody =
      JsonWithoutComments(LText).trimmed().isEmpty() ? TJsonValue::MakeObject() : TestClusterHttp::RequestJson(AReq);
  const TJsonValue* LQuery = LBody.IsObject() ? LBody.Find(u"query") : nullptr;
  const TJsonValue LEveryDocument = TJsonValue::ParseObject(QStringLiteral(R"({"match_all":{}})"));
  // On 5.x an empty query warns about the clause and is then treated as missing, which adds the
  // second warning below; the response carries both. From 6 on it has an error of its own,
  // different from that of a missing query.
  if (LQuery && LQuery->IsObject() && LQuery->Count() == 0)
  {
    const QString LEmpty = QStringLiteral("query malformed, empty clause found at %1").arg(EmptyClauseLocation(LText));
    if (LMajor >= 6)
      Fail(400, QStringLiteral("illegal_argument_exception"), LEmpty);
    TestClusterHttp::AddWarning(AState, ARes, LEmpty);
    LQuery = nullptr;
  }
  if (!LQuery)
  {
    if (LMajor >= 6)
      Fail(400, QStringLiteral("action_request_validation_exception"), QStringLiteral("Validation Failed: 1: query is missing;"));
    TestClusterHttp::AddWarning(AState, ARes,
                                QStringLiteral("A request to _delete_by_query without an explicit query is deprecated. "
                                               "Specify a query explicitly instead."));
    // Points at a local that lives to the end of the function, as the loop below uses it for each
    // document.
    LQuery = &LEveryDocument;
  }
  const TJsonValue* LSize = LBody.IsObject() ? LBody.Find(u"size") : nullptr;
  // Without "size" the limit is the largest number there is, so LLeft never reaches 0 and needs no
  // separate flag.
  qint64 LLeft = LSize ? LSize->Text().toLongLong() : std::numeric_limits<qint64>::max();
  const bool LProceed = TestClusterHttp::QueryParam(AReq, "conflicts") == u"proceed";
  const std::vector<TTestIndex*> LIndices = Resolve(AState, ANames);
  // As in Search, a trial that reports an unknown kind at the top of the query before any document
  // is touched.
  try
  {
    Matches(*LQuery, TTestDocument{});
  }
  catch (const TUnknownQuery& AUnknown)
  {
    UnknownQueryError(AState, AReq, LIndices, AUnknown.Kind);
  }
  qint64 LTotal = 0;
  qint64 LDeleted = 0;
  qint64 LConflicts = 0;
  TJsonValue LFailures = TJsonValue::MakeArray();
  for (TTestIndex* LIndex : LIndices)
  {
    if (!LIndex->Open)
      IndexClosed(LMajor, *LIndex);
    // The documents that stay are moved into a new list, which replaces the old one after the
    // loop. Nothing is erased from the vector while it is being walked.
    std::vector<TTestDocument> LKept;
    for (TTestDocument& LDocument : LIndex->Documents)
    {
      // The limit is tested first. Once it is used up, the remaining documents are kept without
      // being evaluated.
      if (LLeft > 0 && (AType.isEmpty() || LDocument.Type == AType) && Matches(*LQuery, LDocument))
      {
        --LLeft;
        ++LTotal;
        // A recorded failure means the deletion has stopped. Matching documents after it still
        // count in the total, but are kept and are not counted as conflicts, so the total can be
        // larger than deleted and conflicts together.
        const bool LStopped = LFailures.Count() > 0;
        if (!LStopped && !LIndex->ChangingDocuments.contains(LDocument.Id))
        {
          ++LDeleted;
          // Each deletion takes a sequence number, as a write does, and leaves its version behind:
          // a document at version 3 is remembered as 4, and indexing the same id again gives
          // version 5.
          ++LIndex->NextSeqNo;
          LIndex->DeletedVersions.insert(LDocument.Id, LDocument.Version + 1);
          continue;
        }
        // With "conflicts=proceed" no failure is recorded, so LStopped stays false and each
        // further conflict is counted. Without it the first conflict is the only one.
        if (!LStopped)
          ++LConflicts;
        if (!LStopped && !LProceed)
        {
          // As 5.x and 7.x word it (6.x and 8.x not compared with a real node).
          TJsonValue LCause = TJsonValue::MakeObject();
          LCause.Add(QStringLiteral("type"), Str(QStringLiteral("version_conflict_engine_exception")));
          LCause.Add(QStringLiteral("reason"),
                     Str(LMajor >= 6 ? QStringLiteral("[%1]: version conflict, required seqNo [0], primary term [1]. "
                                                      "current document has seqNo [%2] and primary term [1]")
                                           .arg(LDocument.Id)
                                           .arg(LIndex->NextSeqNo)
                                     : QStringLiteral("[%1][%2]: version conflict, current version [%3] is different "
                                                      "than the one provided [%4]")
                                           .arg(LDocument.Type, LDocument.Id)
                                           .arg(LDocument.Version + 1)
                                           .arg(LDocument.Version)));
          LCause.Add(QStringLiteral("index_uuid"), Str(LIndex->UUID));
          LCause.Add(QStringLiteral("shard"), Str(QStringLiteral("0")));
          LCause.Add(QStringLiteral("index"), Str(LIndex->Name));
          TJsonValue LFailure = TJsonValue::MakeObject();
          LFailure.Add(QStringLiteral("index"), Str(LIndex->Name));
          if (LMajor < 8)
            LFailure.Add(QStringLiteral("type"), Str(LDocument.Type));
          LFailure.Add(QStringLiteral("id"), Str(LDocument.Id));
          LFailure.Add(QStringLiteral("cause"), std::move(LCause));
          LFailure.Add(QStringLiteral("status"), TJsonValue::MakeInt(409));
          LFailures.Append(std::move(LFailure));
        }
      }
      // Reached by each document that was not deleted, whether it did not match, was over the
      // limit or met a conflict. The move comes last because the error above reads the document.
      LKept.push_back(std::move(LDocument));
    }
    // Must precede the assignment below, which replaces the old list and with it the old count.
    LIndex->DeletedDocuments += qint64(LIndex->Documents.size() - LKept.size());
    LIndex->Documents = std::move(LKept);
  }
  TJsonValue LRetries = TJsonValue::MakeObject();
  LRetries.Add(QStringLiteral("bulk"), TJsonValue::MakeInt(0));
  LRetries.Add(QStringLiteral("search"), TJsonValue::MakeInt(0));
  TJsonValue LResponse = TJsonValue::MakeObject();
  LResponse.Add(QStringLiteral("took"), TJsonValue::MakeInt(1));
  LResponse.Add(QStringLiteral("timed_out"), TJsonValue::MakeBool(false));
  LResponse.Add(QStringLiteral("total"), TJsonValue::MakeInt(LTotal));
  LResponse.Add(QStringLiteral("deleted"), TJsonValue::MakeInt(LDeleted));
  LResponse.Add(QStringLiteral("batches"), TJsonValue::MakeInt(LTotal > 0 ? 1 : 0));
  LResponse.Add(QStringLiteral("version_conflicts"), TJsonValue::MakeInt(LConflicts));
  LResponse.Add(QStringLiteral("noops"), TJsonValue::MakeInt(0));
  LResponse.Add(QStringLiteral("retries"), std::move(LRetries));
  LResponse.Add(QStringLiteral("throttled_millis"), TJsonValue::MakeInt(0));
  LResponse.Add(QStringLiteral("requests_per_second"), TJsonValue::MakeNumberLiteral(QStringLiteral("-1.0")));
  LResponse.Add(QStringLiteral("throttled_until_millis"), TJsonValue::MakeInt(0));
  // Read before the failures are moved into the response; it decides the status at the end.
  const bool LStopped = LFailures.Count() > 0;
  LResponse.Add(QStringLiteral("failures"), std::move(LFailures));
  SendJson(ARes, LResponse, LStopped ? 409 : 200);
}

// The bulk API: action lines ("index", "create", "delete"), each but
// "delete" followed by its document's line. Lines end with LF (a CR before
// it is white space to the JSON reader). A failing action fails alone and
// is reported in its item; a request the server cannot read fails whole.
// The outcome of one write of a document, as the bulk items and the
// document API report it.
struct TWrite
{
  QString Kind; // "index", "create" or "delete"
  QString Index;
  QString Type;
  QString Id;
  // The version after the write; for a deletion, the one the deletion itself takes.
  qint64 Version = 1;
  QString Result; // "created", "updated", "deleted", "not_found"
  // The status of this one write. A bulk answer puts it into the item, the document route uses it
  // as the status of the whole response.
  int Status = 200;
  // Reported from 6 on only, but taken by writes of each version.
  qint64 SeqNo = 0;
  int Copies = 1;       // the copies of the shard the write goes to
  int ActiveCopies = 1; // those of them placed on a node
};

// Writes (or deletes) a document of an existing index: its version goes on
// from the one before, also from a deleted one; every write takes the
// index's next sequence number.
TWrite WriteDocument(TTestClusterState& AState, TTestIndex& AIndex, const QString& AKind, const QString& AType,
                     const QString& AId, const TJsonValue& ASource)
{
  // The caller must have made sure that the index exists and is open; nothing is refused here. A
  // deletion of an unknown document is an ordinary result with status 404, not an error. AKind is
  // told apart only as "delete" or not, so Bulk has to check "create" against an existing document
  // beforehand.
  const int LMajor = AState.MajorVersion;
  TWrite LWrite;
  LWrite.Kind = AKind;
  LWrite.Index = AIndex.Name;
  LWrite.Type = LMajor >= 7 ? QStringLiteral("_doc") : AType;
  LWrite.Id = AId;
  LWrite.Copies = 1 + AIndex.NumberOfReplicas;
  // Each node can hold one copy, so with 1 replica on a single node 2 copies are wanted and 1 is
  // active. The lower bound of 1 keeps the primary active even if the state lists no nodes.
  LWrite.ActiveCopies = std::min(LWrite.Copies, std::max(1, int(AState.Nodes.size())));
  // Counted up even if a deletion then finds nothing.
  LWrite.SeqNo = AIndex.NextSeqNo++;
  // Before 7 a document is identified by type and id together, so the same id may exist under two
  // types. From 7 on the id alone counts.
  const auto LFound = std::find_if(AIndex.Documents.begin(), AIndex.Documents.end(), [&](const TTestDocument& ADocument) {
    return ADocument.Id == AId && (LMajor >= 7 || ADocument.Type == AType);
  });
  // A document last deleted at version 4 gives 4 here, so its next write becomes 5; an id never
  // seen gives 0 and starts at 1.
  const qint64 LBefore = LFound != AIndex.Documents.end() ? LFound->Version : AIndex.DeletedVersions.value(AId, 0);
  LWrite.Version = LBefore + 1;
  if (AKind == u"delete")
  {
    LWrite.Result = LFound != AIndex.Documents.end() ? QStringLiteral("deleted") : QStringLiteral("not_found");
    LWrite.Status = LFound != AIndex.Documents.end() ? 200 : 404;
    if (LFound != AIndex.Documents.end())
    {
      // Invalidates LFound, so the result and status are worked out before it and the iterator is
      // not used again.
      AIndex.Documents.erase(LFound);
      ++AIndex.DeletedDocuments;
    }
    // Recorded for an id that was not there as well: its deletion is version 1 and a later write
    // becomes version 2.
    AIndex.DeletedVersions.insert(AId, LWrite.Version);
    return LWrite;
  }
  LWrite.Result = LFound != AIndex.Documents.end() ? QStringLiteral("updated") : QStringLiteral("created");
  LWrite.Status = LFound != AIndex.Documents.end() ? 200 : 201;
  // The document exists again and carries its version itself, so the remembered one is no longer
  // needed.
  AIndex.DeletedVersions.remove(AId);
  TTestDocument LDocument{AId, LWrite.Type, ASource};
  LDocument.Version = LWrite.Version;
  AState.AddDocument(AIndex.Name, std::move(LDocument));
  return LWrite;
}

// A write as the servers of each version report it: a bulk item (with its
// status), or the answer of the document API (without it; before 6 with
// "created").
TJsonValue WriteReport(int AMajor, const TWrite& AWrite, bool AForcedRefresh, bool ABulkItem)
{
  // Members are added in the order the version writes them, which is why "found" appears at two
  // places: first in 5.x, last up to 2.x, and not at all from 6 on, where "result" tells it.
  const bool LDelete = AWrite.Kind == u"delete";
  TJsonValue LShards = TJsonValue::MakeObject();
  // Total counts the copies there should be and successful those on a node. Copies that have no
  // node are not failures, so "failed" stays 0.
  LShards.Add(QStringLiteral("total"), TJsonValue::MakeInt(AWrite.Copies));
  LShards.Add(QStringLiteral("successful"), TJsonValue::MakeInt(AWrite.ActiveCopies));
  LShards.Add(QStringLiteral("failed"), TJsonValue::MakeInt(0));
  TJsonValue LItem = TJsonValue::MakeObject();
  if (LDelete && AMajor == 5)
    LItem.Add(QStringLiteral("found"), TJsonValue::MakeBool(AWrite.Status == 200));
  LItem.Add(QStringLiteral("_index"), Str(AWrite.Index));
  if (AMajor < 8)
    LItem.Add(QStringLiteral("_type"), Str(AWrite.Type));
  LItem.Add(QStringLiteral("_id"), Str(AWrite.Id));
  LItem.Add(QStringLiteral("_version"), TJsonValue::MakeInt(AWrite.Version));
  if (AMajor >= 5)
  {
    LItem.Add(QStringLiteral("result"), Str(AWrite.Result));
    if (AForcedRefresh)
      LItem.Add(QStringLiteral("forced_refresh"), TJsonValue::MakeBool(true));
  }
  if (AMajor >= 2)
    LItem.Add(QStringLiteral("_shards"), std::move(LShards));
  if (AMajor >= 6)
  {
    LItem.Add(QStringLiteral("_seq_no"), TJsonValue::MakeInt(AWrite.SeqNo));
    LItem.Add(QStringLiteral("_primary_term"), TJsonValue::MakeInt(1));
  }
  // Up to 2.x only the document API reports "created"; 5.x does so for bulk items too. It follows
  // from the status: 201 for a new document, 200 for an update.
  if (!LDelete && AMajor <= 5 && (AMajor == 5 || !ABulkItem))
    LItem.Add(QStringLiteral("created"), TJsonValue::MakeBool(AWrite.Status == 201));
  if (ABulkItem)
    LItem.Add(QStringLiteral("status"), TJsonValue::MakeInt(AWrite.Status));
  if (LDelete && AMajor <= 2)
    LItem.Add(QStringLiteral("found"), TJsonValue::MakeBool(AWrite.Status == 200));
  return LItem;
}

// Whether a write request asks for a refresh now ("refresh" or "refresh=true"),
// which the answer reports as "forced_refresh".
bool ForcedRefresh(const httplib::Request& AReq)
{
  // "refresh=false" and "refresh=wait_for" give false, the bare parameter and "true" give true.
  return TestClusterHttp::HasQueryParam(AReq, "refresh") &&
         (TestClusterHttp::QueryParam(AReq, "refresh").isEmpty() || TestClusterHttp::QueryParam(AReq, "refresh") == u"true");
}

// The health of a new index: yellow while the nodes cannot hold a copy of
// each of its replicas.
QString NewIndexHealth(const TTestClusterState& AState, const TTestIndex& AIndex)
{
  // The primary takes one node and each replica another, so there must be more nodes than
  // replicas: 1 replica is green on 2 nodes and yellow on 1.
  return AIndex.NumberOfReplicas < int(AState.Nodes.size()) ? QStringLiteral("green") : QStringLiteral("yellow");
}

// An index a write names that does not exist, made with the servers'
// defaults (5 shards before 7, 1 from 7 on; 1 replica).
TTestIndex& AutoCreateIndex(TTestClusterState& AState, const QString& AName)
{
  // The name is checked before anything is added, so a write to an invalid name fails and leaves
  // no index behind.
  CheckIndexName(AState.MajorVersion, AName);
  TTestIndex& LIndex = AState.AddIndex(AName, AState.MajorVersion >= 7 ? 1 : 5, 1);
  LIndex.Health = NewIndexHealth(AState, LIndex);
  return LIndex;
}

// Works through the action lines in order, so a later action sees what an earlier one did. Each
// action ends in one of two ways: LWrite holds what was done, or the error variables hold why it
// was refused. The item is then built from whichever is set.
void Bulk(TTestClusterState& AState, const httplib::Request& AReq, httplib::Response& ARes, const QString& ADefaultIndex)
{
  const int LMajor = AState.MajorVersion;
  const QByteArray LBody = QByteArray::fromStdString(AReq.body);
  if (LBody.trimmed().isEmpty())
    Fail(400, QStringLiteral("action_request_validation_exception"), QStringLiteral("Validation Failed: 1: no requests added;"));
  // Up to 5 a last line without a line break is accepted.
  if (LMajor >= 6 && !LBody.endsWith('\n'))
    Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("The bulk request must be terminated by a newline [\\n]"));
  // A body that ends with a line break leaves an empty element at the end, which the loop skips
  // along with other blank lines between actions.
  QList<QByteArray> LLines = LBody.split('\n');
  const bool LForcedRefresh = ForcedRefresh(AReq);
  TJsonValue LItems = TJsonValue::MakeArray();
  bool LErrors = false;
  for (qsizetype LLine = 0; LLine < LLines.size(); ++LLine)
  {
    if (LLines[LLine].trimmed().isEmpty())
      continue;
    const TJsonValue LAction = TJsonValue::Parse(LLines[LLine]);
    // The line must be an object with one member, the action, whose value is an object. This is
    // what makes front() safe to use below. Line numbers in the messages start at 1.
    if (!LAction.IsObject() || LAction.Count() != 1 || !LAction.Members().front().second.IsObject())
      Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("Malformed action/metadata line [%1]").arg(LLine + 1));
    const auto& [LKind, LMeta] = LAction.Members().front();
    if (LKind != u"index" && LKind != u"create" && LKind != u"delete")
      Fail(400, QStringLiteral("illegal_argument_exception"),
           QStringLiteral("Malformed action/metadata line [%1], expected one of [create, delete, index, update] but found [%2]").arg(LLine + 1).arg(LKind));
    if (LMajor >= 8 && LMeta.Contains(u"_type"))
      Fail(400, QStringLiteral("illegal_argument_exception"),
           QStringLiteral("Action/metadata line [%1] contains an unknown parameter [_type]").arg(LLine + 1));
    TJsonValue LSource;
    if (LKind != u"delete")
    {
      // Moves on to the document's line, so the loop goes on with the next action after it. Blank
      // lines may stand between actions, but not between an action and its document.
      if (++LLine >= LLines.size() || LLines[LLine].trimmed().isEmpty())
        Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("Validation Failed: 1: source is missing;"));
      LSource = TJsonValue::Parse(LLines[LLine]);
    }
    // The action's own "_index" wins over the index in the path.
    const QString LIndexName = LMeta.MemberText(u"_index", ADefaultIndex);
    QString LType = LMeta.MemberText(u"_type", QString());
    QString LId = LMeta.MemberText(u"_id", QString());
    int LStatus = 200;
    std::optional<TWrite> LWrite;
    QString LErrorType;
    QString LErrorReason;
    TJsonValue LErrorExtra;
    // Null if there is no such index. The branches below depend on their order: the missing type
    // comes first, then a closed index, then a missing one, which some create and others refuse.
    TTestIndex* LIndex = AState.FindIndex(LIndexName);
    if (LMajor < 7 && LType.isEmpty())
    {
      LStatus = 400;
      LErrorType = QStringLiteral("action_request_validation_exception");
      LErrorReason = QStringLiteral("Validation Failed: 1: type is missing;");
    }
    else if (LIndex && !LIndex->Open)
    {
      // The error is fetched as a value instead of thrown, because it concerns this item only and
      // the remaining actions still run.
      const TestClusterHttp::TRouteError LError = TestClusterHttp::IndexClosedError(LMajor, *LIndex);
      LStatus = LError.Status;
      LErrorType = LError.Type;
      LErrorReason = LError.Reason;
      LErrorExtra = LError.Extra;
    }
    else if (!LIndex && LKind == u"delete" && LMajor >= 6)
    {
      // From 6 on a deletion does not create the index: it is refused.
      const TestClusterHttp::TRouteError LError = TestClusterHttp::IndexNotFoundError(LMajor, LIndexName);
      LStatus = 404;
      LErrorType = LError.Type;
      LErrorReason = LError.Reason;
      LErrorExtra = LError.Extra;
      if (LMajor <= 7)
        LErrorExtra.Set(QStringLiteral("resource.type"), Str(QStringLiteral("index_expression")));
    }
    else if (LKind == u"delete")
    {
      // Before 6 a deletion creates a missing index as any write does, and
      // finds nothing in it.
      if (!LIndex)
        LIndex = &AutoCreateIndex(AState, LIndexName);
      LWrite = WriteDocument(AState, *LIndex, LKind, LType, LId, TJsonValue());
    }
    else
    {
      if (!LIndex)
        LIndex = &AutoCreateIndex(AState, LIndexName);
      if (LId.isEmpty())
        LId = TTestClusterState::NewUUID().left(20);
      const TTestDocument* LExisting = LIndex->FindDocument(LId);
      // Only "create" objects to an existing document; "index" overwrites it and reports an
      // update. No sequence number is taken for the refusal, as WriteDocument is not called.
      if (LExisting && LKind == u"create")
      {
        LStatus = 409;
        LErrorType = LMajor >= 5 ? QStringLiteral("version_conflict_engine_exception") : QStringLiteral("document_already_exists_exception");
        LErrorReason = QStringLiteral("[%1]: version conflict, document already exists").arg(LId);
      }
      else
        LWrite = WriteDocument(AState, *LIndex, LKind, LType, LId, LSource);
    }
    TJsonValue LItem = TJsonValue::MakeObject();
    if (LWrite)
      LItem = WriteReport(LMajor, *LWrite, LForcedRefresh, true);
    else
    {
      // A refused action reports only where it was aimed and its status; the error is added below.
      // It has no version and no shards, since nothing was written.
      LItem.Add(QStringLiteral("_index"), Str(LIndexName));
      if (LMajor < 8)
        LItem.Add(QStringLiteral("_type"), Str(LMajor >= 7 ? QStringLiteral("_doc") : LType));
      LItem.Add(QStringLiteral("_id"), Str(LId));
      LItem.Add(QStringLiteral("status"), TJsonValue::MakeInt(LStatus));
    }
    if (!LErrorType.isEmpty())
    {
      LErrors = true;
      // 1.x tells an item's error as its one-line text.
      TJsonValue LError = LMajor <= 1 ? *TTestCluster::ErrorBody(LMajor, LStatus, LErrorType, LErrorReason).Find(u"error")
                                      : TJsonValue::MakeObject();
      // From 2 on the error is an object, and the extra members, such as the name of the index,
      // stand directly beside type and reason.
      if (LMajor >= 2)
      {
        LError.Add(QStringLiteral("type"), Str(LErrorType));
        LError.Add(QStringLiteral("reason"), Str(LErrorReason));
        for (const TJsonValue::TMember& LMember : LErrorExtra.Members())
          LError.Add(LMember.first, LMember.second);
      }
      LItem.Add(QStringLiteral("error"), std::move(LError));
    }
    TJsonValue LEntry = TJsonValue::MakeObject();
    // 1.x reports any action refused for a closed index as an "index" item.
    const bool LClosedOn1 = LMajor <= 1 && LIndex && !LIndex->Open;
    // The entry's key is the action as it was sent, which is how a client tells the items apart.
    LEntry.Add(LClosedOn1 ? QStringLiteral("index") : LKind, std::move(LItem));
    LItems.Append(std::move(LEntry));
  }
  TJsonValue LResponse = TJsonValue::MakeObject();
  LResponse.Add(QStringLiteral("took"), TJsonValue::MakeInt(1));
  LResponse.Add(QStringLiteral("errors"), TJsonValue::MakeBool(LErrors));
  LResponse.Add(QStringLiteral("items"), std::move(LItems));
  SendJson(ARes, LResponse);
}

// --- aliases ------------------------------------------------------------------------------------

QStringList NamesOf(const TJsonValue& AAction, QStringView ASingle, QStringView AMany)
{
  // Puts the single name first and the list after it; both may be given together. An empty result
  // means neither was there, and the caller refuses that.
  QStringList LNames;
  if (const TJsonValue* LOne = AAction.Find(ASingle))
    LNames << LOne->Text();
  if (const TJsonValue* LMany = AAction.Find(AMany))
  {
    if (!LMany->IsArray())
      Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("[%1] must be an array").arg(AMany.toString()));
    for (const TJsonValue& LName : LMany->Elements())
      LNames << LName.Text();
  }
  return LNames;
}

// Works in three passes: the form of all actions is checked, then each is resolved against the
// state into steps, then the steps are applied. The first two passes change nothing, so a failure
// in either leaves the aliases as they were.
void AliasActions(TTestClusterState& AState, const TJsonValue& ABody)
{
  const TJsonValue* LActions = ABody.Find(u"actions");
  if (!ABody.IsObject() || !LActions || !LActions->IsArray())
    Fail(400, QStringLiteral("action_request_validation_exception"), QStringLiteral("Validation Failed: 1: no alias actions;"));
  if (LActions->Count() == 0)
    Fail(400, QStringLiteral("action_request_validation_exception"), QStringLiteral("Validation Failed: 1: no alias actions;"));
  // Every action is checked before any is applied: the request is atomic.
  struct TStep
  {
    // True to add the alias, false to remove it.
    bool Add;
    QString Index;
    TTestAlias Alias;
  };
  std::vector<TStep> LSteps;
  // The request is parsed whole before anything is looked up.
  static const QSet<QString> CKnown = {QStringLiteral("index"),   QStringLiteral("indices"),       QStringLiteral("alias"),
                                       QStringLiteral("aliases"), QStringLiteral("filter"),        QStringLiteral("routing"),
                                       QStringLiteral("index_routing"), QStringLiteral("search_routing"), QStringLiteral("is_write_index")};
  for (const TJsonValue& LAction : LActions->Elements())
  {
    if (!LAction.IsObject() || LAction.Count() != 1)
      Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("Expected an action object"));
    const auto& [LKind, LBody] = LAction.Members().front();
    // Any other action is refused here, so the passes below need to tell only two kinds apart.
    if (LKind != u"add" && LKind != u"remove")
      Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("Unsupported action [%1]").arg(LKind));
    for (const auto& LMember : LBody.Members())
    {
      // "is_write_index" arrived in 6.4.
      if (!CKnown.contains(LMember.first) || (LMember.first == u"is_write_index" && !AState.VersionAtLeast(6, 4)))
        Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("[%1] unknown field [%2], parser not found").arg(LKind, LMember.first));
    }
  }
  for (const TJsonValue& LAction : LActions->Elements())
  {
    const auto& [LKind, LBody] = LAction.Members().front();
    QStringList LIndexNames;
    if (AState.MajorVersion == 1)
    {
      // 1.x reads one name from "index" alone (of an array, the last).
      if (const TJsonValue* LIndex = LBody.Find(u"index"))
      {
        // An empty array adds no name and falls through to the error below, as does a missing
        // "index".
        if (LIndex->IsArray() && LIndex->Count() > 0)
          LIndexNames << LIndex->At(LIndex->Count() - 1).Text();
        else if (!LIndex->IsArray())
          LIndexNames << LIndex->Text();
      }
      if (LIndexNames.isEmpty())
        Fail(400, QStringLiteral("action_request_validation_exception"),
             QStringLiteral("Validation Failed: 1: Alias action [%1]: [index] may not be empty string;").arg(LKind));
    }
    else
      LIndexNames = NamesOf(LBody, u"index", u"indices");
    const QStringList LAliasNames = NamesOf(LBody, u"alias", u"aliases");
    if (LIndexNames.isEmpty())
      Fail(400, QStringLiteral("action_request_validation_exception"), QStringLiteral("Validation Failed: 1: Alias action [%1] requires an [index] or [indices] to be set;").arg(LKind));
    if (LAliasNames.isEmpty())
      Fail(400, QStringLiteral("action_request_validation_exception"), QStringLiteral("Validation Failed: 1: Alias action [%1] requires an [alias] or [aliases] to be set;").arg(LKind));
    const TJsonValue* LFilter = LBody.Find(u"filter");
    if (LFilter && !LFilter->IsObject())
      Fail(400, QStringLiteral("parsing_exception"), QStringLiteral("[%1] failed to parse field [filter]").arg(LKind));
    for (const QString& LIndexName : LIndexNames)
    {
      // A name can stand for several indices, and each is paired with each alias: two indices and
      // two aliases make four steps.
      for (TTestIndex* LIndex : Resolve(AState, LIndexName))
      {
        for (const QString& LAliasName : LAliasNames)
        {
          TStep LStep{LKind == u"add", LIndex->Name, TTestAlias{}};
          LStep.Alias.Alias = LAliasName;
          LStep.Alias.Index = LIndex->Name;
          if (LStep.Add)
          {
            // Indices and aliases share one set of names. CreateIndex makes the same check from
            // the other side.
            if (AState.FindIndex(LAliasName))
              Fail(400, QStringLiteral("invalid_alias_name_exception"),
                   QStringLiteral("Invalid alias name [%1], an index exists with the same name as the alias").arg(LAliasName));
            if (LFilter)
              LStep.Alias.Filter = *LFilter;
            // "routing" is the default for both directions. With "routing": "a" and
            // "search_routing": "b" the alias indexes with "a" and searches with "b".
            const QString LRouting = LBody.MemberText(u"routing", QString());
            LStep.Alias.IndexRouting = LBody.MemberText(u"index_routing", LRouting);
            LStep.Alias.SearchRouting = LBody.MemberText(u"search_routing", LRouting);
            if (const TJsonValue* LWrite = LBody.Find(u"is_write_index"))
              LStep.Alias.IsWriteIndex = LWrite->Text() == u"true";
          }
          else
          {
            bool LExists = false;
            // Looks at the aliases as they are before the request, since no step has been applied
            // yet. An alias added by an earlier action of the same request is not found here.
            for (const TTestAlias& LAlias : AState.Aliases)
              LExists = LExists || (LAlias.Index == LIndex->Name && LAlias.Alias == LAliasName);
            if (!LExists)
              Fail(404, QStringLiteral("aliases_not_found_exception"), QStringLiteral("aliases [%1] missing").arg(LAliasName));
          }
          LSteps.push_back(std::move(LStep));
        }
      }
    }
  }
  // Applied in the order of the request, so an alias can be removed from one index and added to
  // another in a single call.
  for (TStep& LStep : LSteps)
  {
    if (LStep.Add)
      AState.AddAlias(std::move(LStep.Alias));
    else
      AState.RemoveAlias(LStep.Index, LStep.Alias.Alias);
  }
}

// --- indices ------------------------------------------------------------------------------------

// Whether a mapping (at any depth) has a date format with "y", which 6.8
// warns about: from 7 on "y" is the year of the era.
bool HasYearFormat(const TJsonValue& AValue)
{
  // Anything but an object ends the search, arrays included.
  if (!AValue.IsObject())
    return false;
  for (const auto& LMember : AValue.Members())
  {
    // The test for a string matters for a field that is itself named "format": its value is an
    // object, which the recursion below enters instead. Formats such as "yyyy-MM-dd" and
    // "dd/MM/yy" both count.
    if (LMember.first == u"format" && LMember.second.IsString() && LMember.second.Text().contains(u'y'))
      return true;
    if (HasYearFormat(LMember.second))
      return true;
  }
  return false;
}

void YearFormatWarning(const TTestClusterState& AState, httplib::Response& ARes)
{
  // The caller decides whether a format calls for the warning, this function whether the version
  // gives it. Other versions than 6.8 and later 6.x get none.
  if (AState.MajorVersion == 6 && AState.VersionAtLeast(6, 8))
    TestClusterHttp::AddWarning(AState, ARes,
                                QStringLiteral("'y' year should be replaced with 'u'. Use 'y' for year-of-era. Prefix your date format "
                                               "with '8' to use the new specifier."));
}

// Refuses a bad, taken or aliased name first, then reads the body, then builds the index apart
// from the state and adds it last. A refused mapping or shard count therefore leaves no half-made
// index behind.
void CreateIndex(TTestClusterState& AState, const QString& AName, const httplib::Request& AReq, httplib::Response& ARes)
{
  const int LMajor = AState.MajorVersion;
  CheckIndexName(LMajor, AName);
  if (const TTestIndex* LExisting = AState.FindIndex(AName))
  {
    // 1.x names the index in the reason, 2.x beside it, later versions both
    // with the index's uuid.
    if (LMajor == 1)
      Fail(400, QStringLiteral("index_already_exists_exception"), QStringLiteral("[%1] already exists").arg(AName));
    TJsonValue LExtra = TJsonValue::MakeObject();
    if (LMajor >= 5)
      LExtra.Add(QStringLiteral("index_uuid"), Str(LExisting->UUID));
    LExtra.Add(QStringLiteral("index"), Str(AName));
    Fail(400, LMajor >= 6 ? QStringLiteral("resource_already_exists_exception") : QStringLiteral("index_already_exists_exception"),
         LMajor == 2 ? QStringLiteral("already exists") : QStringLiteral("index [%1/%2] already exists").arg(AName, LExisting->UUID), LExtra);
  }
  // An alias of this name would make the name ambiguous in each later request.
  for (const TTestAlias& LAlias : AState.Aliases)
  {
    if (LAlias.Alias == AName)
      Fail(400, QStringLiteral("invalid_index_name_exception"), QStringLiteral("Invalid index name [%1], already exists as alias").arg(AName));
  }
  const TJsonValue LBody = AReq.body.empty() ? TJsonValue::MakeObject() : TestClusterHttp::RequestJson(AReq);
  if (!LBody.IsObject())
    ParsingError(QStringLiteral("Failed to parse the index settings"));
  const TJsonValue* LGivenSettings = LBody.Find(u"settings");
  // The settings may stand directly in "settings" or one level down in "index"; this picks the
  // level that holds them and stays null if none were sent.
  const TJsonValue* LGivenIndexSettings = LGivenSettings && LGivenSettings->Find(u"index") ? LGivenSettings->Find(u"index") : LGivenSettings;
  if (LMajor == 6 && AState.VersionAtLeast(6, 5) && !(LGivenIndexSettings && LGivenIndexSettings->Contains(u"number_of_shards")) &&
      !(LGivenSettings && LGivenSettings->Contains(u"index.number_of_shards")))
    TestClusterHttp::AddWarning(AState, ARes,
                                QStringLiteral("the default number of shards will change from [5] to [1] in 7.0.0; if you wish to continue "
                                               "using the default of [5] shards, you must manage this on the create index request or "
                                               "with an index template"));
  if (LBody.Contains(u"mappings"))
  {
    if (HasYearFormat(*LBody.Find(u"mappings")))
      YearFormatWarning(AState, ARes);
    TestClusterHttp::TypesRemovalWarning(AState, AReq, ARes, "create index", false);
  }
  // A local object until the end, so that the checks and PutMapping can fail without undoing
  // anything.
  TTestIndex LIndex;
  LIndex.Name = AName;
  LIndex.NumberOfShards = LMajor >= 7 ? 1 : 5;
  LIndex.NumberOfReplicas = 1;
  if (const TJsonValue* LSettings = LBody.Find(u"settings"))
  {
    const TJsonValue* LIndexSettings = LSettings->Find(u"index") ? LSettings->Find(u"index") : LSettings;
    // The present value serves as the default, so a setting that was not sent changes nothing. A
    // text that is no number becomes 0, which the check below refuses for shards.
    LIndex.NumberOfShards = LIndexSettings->MemberText(u"number_of_shards", QString::number(LIndex.NumberOfShards)).toInt();
    LIndex.NumberOfReplicas = LIndexSettings->MemberText(u"number_of_replicas", QString::number(LIndex.NumberOfReplicas)).toInt();
    if (LIndex.NumberOfShards < 1)
      Fail(400, QStringLiteral("illegal_argument_exception"), QStringLiteral("Failed to parse value [%1] for setting [index.number_of_shards] must be >= 1").arg(LIndex.NumberOfShards));
  }
  // Has to wait until the number of replicas is known, as the health depends on it.
  LIndex.Health = NewIndexHealth(AState, LIndex);
  if (const TJsonValue* LMappings = LBody.Find(u"mappings"))
  {
    if (!LMappings->IsObject())
      MapperParsing(QStringLiteral("Failed to parse mapping: mappings must be an object"));
    // From 7 on "mappings" is the mapping itself and is stored without a type. Before that its
    // members are types, each put on its own; in 6.x the second of them is refused by PutMapping.
    if (LMajor >= 7)
      PutMapping(AState, LIndex, QString(), *LMappings);
    else
    {
      for (const auto& LType : LMappings->Members())
        PutMapping(AState, LIndex, LType.first, LType.second);
    }
  }
  AState.AddIndex(std::move(LIndex));
  TJsonValue LResponse = Acknowledged();
  if (LMajor >= 5)
  {
    LResponse.Add(QStringLiteral("shards_acknowledged"), TJsonValue::MakeBool(true));
    LResponse.Add(QStringLiteral("index"), Str(AName));
  }
  SendJson(ARes, LResponse);
}

// The aliases of each index, for documents that show them per index.
QHash<QString, std::vector<const TTestAlias*>> AliasesByIndex(const TTestClusterState& AState)
{
  // Built once for a request, so that writing many indices does not go through all aliases for
  // each. The pointers lead into the state's list and are valid only until an alias is added or
  // removed.
  QHash<QString, std::vector<const TTestAlias*>> LResult;
  for (const TTestAlias& LAlias : AState.Aliases)
    LResult[LAlias.Index].push_back(&LAlias);
  return LResult;
}

// Writes one index as "GET <index>" shows it; the settings route takes only its "settings" member.
// AAliases comes from AliasesByIndex, and an index missing from it simply has no aliases.
TJsonValue IndexDocument(const TTestClusterState& AState, const TTestIndex& AIndex,
                         const QHash<QString, std::vector<const TTestAlias*>>& AAliases)
{
  TJsonValue LAliases = TJsonValue::MakeObject();
  for (const TTestAlias* LAliasEntry : AAliases.value(AIndex.Name))
  {
    const TTestAlias& LAlias = *LAliasEntry;
    TJsonValue LEntry = TJsonValue::MakeObject();
    // Only what was set is written, so a plain alias is an empty object.
    if (!LAlias.Filter.IsNull())
      LEntry.Add(QStringLiteral("filter"), LAlias.Filter);
    if (!LAlias.IndexRouting.isEmpty())
      LEntry.Add(QStringLiteral("index_routing"), Str(LAlias.IndexRouting));
    if (!LAlias.SearchRouting.isEmpty())
      LEntry.Add(QStringLiteral("search_routing"), Str(LAlias.SearchRouting));
    // Three states: not set writes nothing, while true and false are both written.
    if (LAlias.IsWriteIndex)
      LEntry.Add(QStringLiteral("is_write_index"), TJsonValue::MakeBool(*LAlias.IsWriteIndex));
    LAliases.Add(LAlias.Alias, std::move(LEntry));
  }
  // The index settings in the order each version writes them, with the
  // version that made the index ("created": 8070199 for 8.7.1).
  const int LMajor = AState.MajorVersion;
  // A part that the version number lacks counts as 0. For 8.7.1 the sum is 8000000 + 70000 + 100 +
  // 99.
  const QStringList LNumbers = AState.EffectiveVersionNumber().split(u'.');
  TJsonValue LCreated = TJsonValue::MakeObject();
  LCreated.Add(QStringLiteral("created"), Str(QString::number(LNumbers.value(0).toInt() * 1000000 + LNumbers.value(1).toInt() * 10000 +
                                                               LNumbers.value(2).toInt() * 100 + 99)));
  TJsonValue LIndexSettings = TJsonValue::MakeObject();
  const auto LAdd = [&LIndexSettings](const char* AName, const TJsonValue& AValue) { LIndexSettings.Add(QString::fromLatin1(AName), AValue); };
  if (LMajor >= 7)
  {
    if (AState.VersionAtLeast(7, 10))
    {
      TJsonValue LInclude = TJsonValue::MakeObject();
      LInclude.Add(QStringLiteral("_tier_preference"), Str(QStringLiteral("data_content")));
      TJsonValue LAllocation = TJsonValue::MakeObject();
      LAllocation.Add(QStringLiteral("include"), std::move(LInclude));
      TJsonValue LRouting = TJsonValue::MakeObject();
      LRouting.Add(QStringLiteral("allocation"), std::move(LAllocation));
      LAdd("routing", LRouting);
    }
    // Numbers in the settings are written as strings, the shard count and the creation date alike.
    LAdd("number_of_shards", Str(QString::number(AIndex.NumberOfShards)));
    LAdd("provided_name", Str(AIndex.Name));
    LAdd("creation_date", Str(QString::number(AIndex.CreationDate)));
    LAdd("number_of_replicas", Str(QString::number(AIndex.NumberOfReplicas)));
    LAdd("uuid", Str(AIndex.UUID));
    LAdd("version", LCreated);
  }
  else
  {
    LAdd("creation_date", Str(QString::number(AIndex.CreationDate)));
    LAdd("number_of_shards", Str(QString::number(AIndex.NumberOfShards)));
    LAdd("number_of_replicas", Str(QString::number(AIndex.NumberOfReplicas)));
    if (LMajor == 1)
      LAdd("version", LCreated);
    LAdd("uuid", Str(AIndex.UUID));
    if (LMajor >= 2)
      LAdd("version", LCreated);
    if (LMajor >= 5)
      LAdd("provided_name", Str(AIndex.Name));
  }
  // Comes after the built-in settings, and with Set, so that a value given to the index takes the
  // place of the one written above.
  for (const auto& LSetting : AIndex.Settings.Members())
    LIndexSettings.Set(LSetting.first, LSetting.second);
  TJsonValue LSettings = TJsonValue::MakeObject();
  LSettings.Add(QStringLiteral("index"), std::move(LIndexSettings));

  TJsonValue LDocument = TJsonValue::MakeObject();
  LDocument.Add(QStringLiteral("aliases"), std::move(LAliases));
  LDocument.Add(QStringLiteral("mappings"), MappingsOf(AIndex, LMajor < 7, QString()));
  LDocument.Add(QStringLiteral("settings"), std::move(LSettings));
  if (LMajor <= 2)
    LDocument.Add(QStringLiteral("warmers"), TJsonValue::MakeObject());
  return LDocument;
}
}  // namespace

// Which routes exist is fixed here by the version at the time of the call, while the handlers read
// the version from the state at each request. The handlers keep a pointer to the cluster, so it
// must outlive the routes.
void RegisterIndexRoutes(TTestCluster& ACluster, TTestRoutes& AServer)
{
  TTestCluster* LCluster = &ACluster;
  const int LMajor = ACluster.MajorVersion();
  const char* const CName = TestClusterHttp::CIndexSegment;  // an index, alias or list of them

  // Mappings.
  auto LGetMapping = [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      // Group 0 is the whole path, group 1 the index segment, group 2 the type. "/_mapping" has no
      // groups, which stands for all indices.
      const QString LNames = AReq.matches.size() > 1 && AReq.matches[1].matched ? TestClusterHttp::PathMatch(AReq, 1) : QStringLiteral("_all");
      const QString LType = AReq.matches.size() > 2 ? TestClusterHttp::PathMatch(AReq, 2) : QString();
      const bool LTyped = TypedMappings(AState, AReq);
      TestClusterHttp::TypesRemovalWarning(AState, AReq, ARes, "get mapping", true);
      TJsonValue LResponse = TJsonValue::MakeObject();
      for (const TTestIndex* LIndex : Resolve(AState, LNames))
      {
        TJsonValue LEntry = TJsonValue::MakeObject();
        // Each resolved index gets an entry, even one without a mapping of the asked type, whose
        // "mappings" is then empty.
        LEntry.Add(QStringLiteral("mappings"), MappingsOf(*LIndex, LTyped, LType));
        LResponse.Add(LIndex->Name, std::move(LEntry));
      }
      SendJson(ARes, LResponse);
    });
  };
  AServer.Get("/_mapping", LGetMapping);
  AServer.Get(QStringLiteral("/%1/_mapping").arg(QLatin1String(CName)).toStdString(), LGetMapping);
  // Typed servers also take the type after the index: {index}/{type}/_mapping.
  const QString LTypedMapping = QStringLiteral("/%1/%1/_mapping").arg(QLatin1String(CName));
  // Reading with a type in the path ends with 6, while the put and search routes below keep it
  // through 7.
  if (LMajor < 7)
  {
    AServer.Get(QStringLiteral("/%1/_mapping/([^/]+)").arg(QLatin1String(CName)).toStdString(), LGetMapping);
    AServer.Get(LTypedMapping.toStdString(), LGetMapping);
  }

  auto LPutMapping = [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      const int LVersion = AState.MajorVersion;
      const QString LNames = TestClusterHttp::PathMatch(AReq, 1);
      QString LType = AReq.matches.size() > 2 ? TestClusterHttp::PathMatch(AReq, 2) : QString();
      const bool LIncludeTypeName = TestClusterHttp::QueryParam(AReq, "include_type_name") == u"true";
      // In 7.x the type may be in the path only if the request says so. Before 7 the next check
      // asks for the opposite: a type must be there.
      if (LVersion == 7 && !LType.isEmpty() && !LIncludeTypeName)
        Fail(400, QStringLiteral("illegal_argument_exception"),
             QStringLiteral("Types cannot be provided in put mapping requests, unless the include_type_name parameter is set to true."));
      if (LVersion < 7 && LType.isEmpty())
        Fail(400, QStringLiteral("action_request_validation_exception"), QStringLiteral("Validation Failed: 1: mapping type is missing;"));
      const TJsonValue LBody = TestClusterHttp::RequestJson(AReq);
      // The warning looks at the new mapping and at the stored ones of each index concerned, so an
      // update without any date field still warns if the index already has such a format.
      bool LYear = HasYearFormat(LBody);
      for (TTestIndex* LIndex : Resolve(AState, LNames))
        for (const TTestMapping& LExisting : LIndex->Mappings)
          LYear = LYear || HasYearFormat(LExisting.Body);
      if (LYear)
        YearFormatWarning(AState, ARes);
      TestClusterHttp::TypesRemovalWarning(AState, AReq, ARes, "put mapping", false);
      TJsonValue LMapping = LBody;
      // A typed body may name its type around the mapping.
      if (!LType.isEmpty() && LBody.IsObject() && LBody.Count() == 1 && LBody.Members().front().first == LType &&
          LBody.Members().front().second.IsObject())
        LMapping = LBody.Members().front().second;
      // Must come after the unwrapping, which needs the type. From 7 on mappings are stored
      // without one.
      if (LVersion >= 7)
        LType.clear();
      for (TTestIndex* LIndex : Resolve(AState, LNames))
        PutMapping(AState, *LIndex, LType, LMapping);
      SendJson(ARes, Acknowledged());
    });
  };
  AServer.Put(QStringLiteral("/%1/_mapping").arg(QLatin1String(CName)).toStdString(), LPutMapping);
  AServer.Post(QStringLiteral("/%1/_mapping").arg(QLatin1String(CName)).toStdString(), LPutMapping);
  if (LMajor <= 7)
  {
    AServer.Put(QStringLiteral("/%1/_mapping/([^/]+)").arg(QLatin1String(CName)).toStdString(), LPutMapping);
    AServer.Post(QStringLiteral("/%1/_mapping/([^/]+)").arg(QLatin1String(CName)).toStdString(), LPutMapping);
    AServer.Put(LTypedMapping.toStdString(), LPutMapping);
    AServer.Post(LTypedMapping.toStdString(), LPutMapping);
  }

  // Search, with or without a query body, over all indices, some, or (before 8) one type.
  auto LSearch = [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      // Without an index segment the name stays empty, which Search takes for all indices.
      const QString LNames = AReq.matches.size() > 1 ? TestClusterHttp::PathMatch(AReq, 1) : QString();
      const QString LType = AReq.matches.size() > 2 ? TestClusterHttp::PathMatch(AReq, 2) : QString();
      Search(AState, AReq, ARes, LNames, LType);
    });
  };
  AServer.Get("/_search", LSearch);
  AServer.Post("/_search", LSearch);
  AServer.Get(QStringLiteral("/%1/_search").arg(QLatin1String(CName)).toStdString(), LSearch);
  AServer.Post(QStringLiteral("/%1/_search").arg(QLatin1String(CName)).toStdString(), LSearch);
  if (LMajor <= 7)
  {
    // The type segment may not start with "_", which keeps names of that form free for the API's
    // own paths.
    AServer.Get(QStringLiteral("/%1/([^/_][^/]*)/_search").arg(QLatin1String(CName)).toStdString(), LSearch);
    AServer.Post(QStringLiteral("/%1/([^/_][^/]*)/_search").arg(QLatin1String(CName)).toStdString(), LSearch);
  }

  // Deleting documents.
  auto LDeleteByQuery = [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      // An empty type means documents of any type.
      const QString LType = AReq.matches.size() > 2 ? TestClusterHttp::PathMatch(AReq, 2) : QString();
      DeleteByQuery(AState, AReq, ARes, TestClusterHttp::PathMatch(AReq, 1), LType);
    });
  };
  if (LMajor >= 5)
  {
    AServer.Post(QStringLiteral("/%1/_delete_by_query").arg(QLatin1String(CName)).toStdString(), LDeleteByQuery);
    if (LMajor <= 7)
      AServer.Post(QStringLiteral("/%1/([^/_][^/]*)/_delete_by_query").arg(QLatin1String(CName)).toStdString(), LDeleteByQuery);
  }
  auto LBulk = [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      // The index in the path is only a default for actions that name none.
      Bulk(AState, AReq, ARes, AReq.matches.size() > 1 ? TestClusterHttp::PathMatch(AReq, 1) : QString());
    });
  };
  AServer.Post("/_bulk", LBulk);
  AServer.Put("/_bulk", LBulk);
  AServer.Post(QStringLiteral("/%1/_bulk").arg(QLatin1String(CName)).toStdString(), LBulk);

  // Alias actions.
  AServer.Post("/_aliases", [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      // Answered only after all actions went through; a refused one leaves AliasActions by
      // exception and the acknowledgement is not sent.
      AliasActions(AState, TestClusterHttp::RequestJson(AReq));
      SendJson(ARes, Acknowledged());
    });
  });
  AServer.Delete(QStringLiteral("/%1/_alias(?:es)?/([^/]+)").arg(QLatin1String(CName)).toStdString(),
                 [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
                   Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
                     const QString LAlias = TestClusterHttp::PathMatch(AReq, 2);
                     bool LRemoved = false;
                     // RemoveAlias stands on the left so that it runs for each index. The other
                     // way round, the first success would keep it from being called again. One
                     // removal is enough for the request to succeed.
                     for (TTestIndex* LIndex : Resolve(AState, TestClusterHttp::PathMatch(AReq, 1)))
                       LRemoved = AState.RemoveAlias(LIndex->Name, LAlias) || LRemoved;
                     if (!LRemoved && AState.MajorVersion == 1)
                       Fail(404, QStringLiteral("aliases_missing_exception"), QStringLiteral("aliases [[%1]] missing").arg(LAlias));
                     if (!LRemoved)
                     {
                       // From 2 on the error also names what was looked for and its kind; 1.x has
                       // another error type and only the text.
                       TJsonValue LResource = TJsonValue::MakeObject();
                       LResource.Add(QStringLiteral("resource.type"), Str(QStringLiteral("aliases")));
                       LResource.Add(QStringLiteral("resource.id"), Str(LAlias));
                       Fail(404, QStringLiteral("aliases_not_found_exception"), QStringLiteral("aliases [%1] missing").arg(LAlias), LResource);
                     }
                     SendJson(ARes, Acknowledged());
                   });
                 });

  // Index settings, as "GET <names>/_settings" gives them.
  AServer.Get(QStringLiteral("/%1/_settings").arg(QLatin1String(CName)).toStdString(),
              [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
                Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
                  TJsonValue LResponse = TJsonValue::MakeObject();
                  const auto LAliases = AliasesByIndex(AState);
                  for (const TTestIndex* LIndex : Resolve(AState, TestClusterHttp::PathMatch(AReq, 1)))
                  {
                    TJsonValue LEntry = TJsonValue::MakeObject();
                    // Builds the whole document and keeps one member, so both routes show the same
                    // settings.
                    LEntry.Add(QStringLiteral("settings"), *IndexDocument(AState, *LIndex, LAliases).Find(u"settings"));
                    LResponse.Add(LIndex->Name, std::move(LEntry));
                  }
                  SendJson(ARes, LResponse);
                });
              });

  // Closing and opening indices: a closed index keeps its place in the lists
  // but answers no search. From 7 on the answer names each index.
  const auto LOpenClose = [LCluster](bool AOpen)
  {
    // Both values are captured by copy, since the returned handler runs long after this call has
    // ended. One body thus serves both routes, told apart by AOpen.
    return [LCluster, AOpen](const httplib::Request& AReq, httplib::Response& ARes)
    {
      Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
        // 7.2 to 7.17 announce that closing will wait for the shards.
        if (!AOpen && AState.MajorVersion == 7 && AState.VersionAtLeast(7, 2) &&
            !TestClusterHttp::HasQueryParam(AReq, "wait_for_active_shards"))
          TestClusterHttp::AddWarning(
              AState, ARes,
              QStringLiteral("the default value for the ?wait_for_active_shards parameter will change from '0' to 'index-setting' in "
                             "version 8; specify '?wait_for_active_shards=index-setting' to adopt the future default behaviour, or "
                             "'?wait_for_active_shards=0' to preserve today's behaviour"));
        TJsonValue LIndices = TJsonValue::MakeObject();
        for (TTestIndex* LIndex : Resolve(AState, TestClusterHttp::PathMatch(AReq, 1)))
        {
          // Only the flag changes; documents, mappings and aliases stay, so an index opened again
          // is as it was. Setting the same state twice does no harm.
          LIndex->Open = AOpen;
          TJsonValue LEntry = TJsonValue::MakeObject();
          LEntry.Add(QStringLiteral("closed"), TJsonValue::MakeBool(true));
          LIndices.Add(LIndex->Name, std::move(LEntry));
        }
        TJsonValue LResponse = Acknowledged();
        // Opening reports the shards from 6 on, closing only from 7 on. The list of indices is
        // written for closing alone.
        if (AState.MajorVersion >= 7 || (AOpen && AState.MajorVersion >= 6))
          LResponse.Add(QStringLiteral("shards_acknowledged"), TJsonValue::MakeBool(true));
        if (!AOpen && AState.MajorVersion >= 7)
          LResponse.Add(QStringLiteral("indices"), std::move(LIndices));
        SendJson(ARes, LResponse);
      });
    };
  };
  AServer.Post(QStringLiteral("/%1/_close").arg(QLatin1String(CName)).toStdString(), LOpenClose(false));
  AServer.Post(QStringLiteral("/%1/_open").arg(QLatin1String(CName)).toStdString(), LOpenClose(true));

  // Refresh: every change is visible to search at once here, so it only reports the shards.
  const auto LRefresh = [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
  {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      int LTotal = 0;
      int LPrimaries = 0;
      for (const TTestIndex* LIndex : Resolve(AState, AReq.matches.size() > 1 ? TestClusterHttp::PathMatch(AReq, 1) : u"_all"_qs))
      {
        // Closed indices are passed over without an error, unlike in a search.
        if (!LIndex->Open)
          continue;
        // An index with 5 shards and 1 replica adds 10 to the total and 5 to the successful ones,
        // as only primaries are counted there.
        LTotal += LIndex->NumberOfShards * (1 + LIndex->NumberOfReplicas);
        LPrimaries += LIndex->NumberOfShards;
      }
      TJsonValue LShards = TJsonValue::MakeObject();
      LShards.Add(QStringLiteral("total"), TJsonValue::MakeInt(LTotal));
      LShards.Add(QStringLiteral("successful"), TJsonValue::MakeInt(LPrimaries));
      LShards.Add(QStringLiteral("failed"), TJsonValue::MakeInt(0));
      TJsonValue LResponse = TJsonValue::MakeObject();
      LResponse.Add(QStringLiteral("_shards"), std::move(LShards));
      SendJson(ARes, LResponse);
    });
  };
  AServer.Post("/_refresh", LRefresh);
  AServer.Get("/_refresh", LRefresh);
  AServer.Post(QStringLiteral("/%1/_refresh").arg(QLatin1String(CName)).toStdString(), LRefresh);
  AServer.Get(QStringLiteral("/%1/_refresh").arg(QLatin1String(CName)).toStdString(), LRefresh);

  // Indices.
  const std::string LIndexPath = QStringLiteral("/%1").arg(QLatin1String(CName)).toStdString();
  AServer.Head(LIndexPath);
  AServer.Put(LIndexPath, [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) { CreateIndex(AState, TestClusterHttp::PathMatch(AReq, 1), AReq, ARes); });
  });
  // A name starting with "_" meets the route of an index too, and is refused.
  AServer.Put("/(_[^/]+)", [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) { CreateIndex(AState, TestClusterHttp::PathMatch(AReq, 1), AReq, ARes); });
  });
  AServer.Get(LIndexPath, [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      TestClusterHttp::TypesRemovalWarning(AState, AReq, ARes, "get indices", true);
      TJsonValue LResponse = TJsonValue::MakeObject();
      // Made once before the loop and shared by all indices of the answer.
      const auto LAliases = AliasesByIndex(AState);
      for (const TTestIndex* LIndex : Resolve(AState, TestClusterHttp::PathMatch(AReq, 1)))
        LResponse.Add(LIndex->Name, IndexDocument(AState, *LIndex, LAliases));
      SendJson(ARes, LResponse);
    });
  });
  AServer.Delete(LIndexPath, [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      // Names are collected first and removed in a second loop, so one unknown name in the list
      // leaves all the indices in place.
      QStringList LNames;
      for (const QString& LName : TestClusterHttp::PathMatch(AReq, 1).split(u',', Qt::SkipEmptyParts))
      {
        // Deleting through an alias is refused, as the servers do.
        if (!AState.FindIndex(LName))
          IndexNotFound(AState.MajorVersion, LName);
        LNames << LName;
      }
      for (const QString& LName : LNames)
        AState.RemoveIndex(LName);
      SendJson(ARes, Acknowledged());
    });
  });

  // Indexing one document by its id: PUT or POST /{index}/{type}/{id}, from
  // 7 on with the type "_doc". An id may start with "_": before 5,
  // "/{index}/{type}/_delete_by_query" indexes a document of that id. A
  // missing index is made with the defaults.
  auto LIndexDocument = [LCluster](const httplib::Request& AReq, httplib::Response& ARes) {
    Guarded(LCluster, ARes, [&](TTestClusterState& AState) {
      const QString LName = TestClusterHttp::PathMatch(AReq, 1);
      TTestIndex* LIndex = AState.FindIndex(LName);
      if (!LIndex)
        LIndex = &AutoCreateIndex(AState, LName);
      // Matters only for an index that was there before; a new one has just been made open to the
      // write.
      if (!LIndex->Open)
        IndexClosed(AState.MajorVersion, *LIndex);
      // An empty body becomes null, which is no object, and so gets the same error as a body of
      // another JSON type.
      const TJsonValue LSource = AReq.body.empty() ? TJsonValue() : TestClusterHttp::RequestJson(AReq);
      if (!LSource.IsObject())
        Fail(400, QStringLiteral("mapper_parsing_exception"), QStringLiteral("failed to parse"));
      const TWrite LWrite = WriteDocument(AState, *LIndex, QStringLiteral("index"), TestClusterHttp::PathMatch(AReq, 2),
                                          TestClusterHttp::PathMatch(AReq, 3), LSource);
      // The write's own status goes out as the response status: 201 for a new document, 200 for
      // one that was replaced.
      SendJson(ARes, WriteReport(AState.MajorVersion, LWrite, ForcedRefresh(AReq), false), LWrite.Status);
    });
  };
  // The index segment is spelled so that the route table does not take it
  // for any segment: the servers also get a document by this path, so a
  // path of this shape is never one with a method missing (405).
  const std::string LDocumentPath =
      (LMajor >= 7 ? QStringLiteral("/([^_/][^/]*)/(_doc)/([^/]+)") : QStringLiteral("/([^_/][^/]*)/([^/_][^/]*)/([^/]+)")).toStdString();
  // From 7 on "_doc" is in parentheses although it is fixed, so that the id is group 3 in both
  // patterns and one handler serves them.
  AServer.Put(LDocumentPath, LIndexDocument);
  AServer.Post(LDocumentPath, LIndexDocument);
}
