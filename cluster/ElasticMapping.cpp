#include "cluster/ElasticMapping.h"

#include "Common/Exceptions.h"
#include "Common/Utilities.h"
#include "cluster/EndPointClient.h"
#include "cluster/ModelList.h"

#include <QSet>

// --- TElasticField, TElasticFieldList ------------------------------------------

TElasticField::TElasticField(const TElasticField* AElasticField)
{
  if (AElasticField)
    *this = *AElasticField;
}

const QStringList& TElasticField::EditorTypes()
{
  static const QStringList LTypes = {
    QStringLiteral("text"),          QStringLiteral("keyword"),       QStringLiteral("long"),
    QStringLiteral("integer"),       QStringLiteral("short"),         QStringLiteral("byte"),
    QStringLiteral("double"),        QStringLiteral("float"),         QStringLiteral("half_float"),
    QStringLiteral("scaled_float"),  QStringLiteral("date"),          QStringLiteral("boolean"),
    QStringLiteral("binary"),        QStringLiteral("integer_range"), QStringLiteral("float_range"),
    QStringLiteral("long_range"),    QStringLiteral("double_range"),  QStringLiteral("date_range"),
    QStringLiteral("geo_point"),     QStringLiteral("geo_shape"),     QStringLiteral("ip"),
    QStringLiteral("completion"),    QStringLiteral("token_count"),   QStringLiteral("murmur3")};
  return LTypes;
}

QString TElasticField::KeptType(const QString& AType, int AMajorVersion)
{
  const bool LStrings = AMajorVersion >= 1 && AMajorVersion < 5;
  return LStrings && (AType == u"text" || AType == u"keyword") ? QStringLiteral("string") : AType;
}

namespace
{
// Field types that hold sub-fields rather than values: they take no "store",
// "ignore_above" or "format".
bool IsObjectType(const QString& AType)
{
  return AType == u"object" || AType == u"nested";
}

bool IsEditorType(const QString& AType)
{
  return TElasticField::EditorTypes().contains(AType);
}

// The format a server before 5 gives a date field sent without one.
QString DefaultDateFormat(int AMajorVersion)
{
  if (AMajorVersion == 1)
    return QStringLiteral("dateOptionalTime");
  if (AMajorVersion == 2)
    return QStringLiteral("strict_date_optional_time||epoch_millis");
  return QString();
}
} // namespace

bool TElasticField::TakesStore(const QString& AType, int AMajorVersion)
{
  Q_UNUSED(AMajorVersion);
  // Completion fields keep no stored value (refused, and dropped by 7.x);
  // neither do geo shapes.
  return !IsObjectType(AType) && AType != u"completion" && AType != u"geo_shape";
}

bool TElasticField::TakesIgnoreAbove(const QString& AType, int AMajorVersion)
{
  const QString LType = KeptType(AType, AMajorVersion);
  if (IsObjectType(LType))
    return false;
  return LType == u"string" || LType == u"keyword" || !IsEditorType(LType);
}

bool TElasticField::TakesFormat(const QString& AType, int AMajorVersion)
{
  const QString LType = KeptType(AType, AMajorVersion);
  if (IsObjectType(LType) || LType == u"string")
    return false;
  return LType == u"date" || LType == u"date_range" || !IsEditorType(LType);
}

std::unique_ptr<TElasticField> TElasticField::KeptBy(int AMajorVersion) const
{
  auto LKept = std::make_unique<TElasticField>(this);
  LKept->FFieldType = KeptType(FFieldType, AMajorVersion);
  LKept->FFieldStored = FFieldStored && TakesStore(FFieldType, AMajorVersion);
  if (FIgnoreAbove <= 0 || !TakesIgnoreAbove(FFieldType, AMajorVersion))
    LKept->FIgnoreAbove = 0;
  if (TUtilities::IsBlank(FFormat) || !TakesFormat(FFieldType, AMajorVersion))
    LKept->FFormat = FFieldType == u"date" ? DefaultDateFormat(AMajorVersion) : QString();
  LKept->FAnalyser = FFieldType == u"completion" ? QStringLiteral("simple") : QString();
  return LKept;
}

TElasticFieldList::TElasticFieldList(const TElasticFieldList* AElasticFieldList)
{
  if (!AElasticFieldList)
    return;
  AppendCopies(AElasticFieldList->FList, FList);
}

TElasticField* TElasticFieldList::GetField(int AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticFieldList::SetField(int AIndex, std::unique_ptr<TElasticField> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TElasticFieldList::Add(std::unique_ptr<TElasticField> AValue)
{
  FList.push_back(std::move(AValue));
}

void TElasticFieldList::Delete(int AIndex)
{
  DeleteItemAt(FList, AIndex);
}

void TElasticFieldList::Clear()
{
  FList.clear();
}

// --- TElasticMapping -----------------------------------------------------------

TElasticMapping::TElasticMapping(const TElasticMapping* AElasticMapping)
{
  if (AElasticMapping)
  {
    FIndexName = AElasticMapping->FIndexName;
    FMappingName = AElasticMapping->FMappingName;
    FAll = AElasticMapping->FAll;
    FAllStated = AElasticMapping->FAllStated;
    FSource = AElasticMapping->FSource;
    FFields = std::make_unique<TElasticFieldList>(AElasticMapping->FFields.get());
  }
  else
    FFields = std::make_unique<TElasticFieldList>();
}

namespace
{
// The text of a JSON string without its enclosing quotes.
QString JsonContent(const QString& AText)
{
  const QString LQuoted = TJsonValue::Quote(AText);
  return LQuoted.mid(1, LQuoted.size() - 2);
}

// One field's text: `, "name" : { "type": "t", "store": false }`, with
// `, "ignore_above": n` and `, "format": "f"` before the closing brace when
// set. Only the settings the type takes are written: servers from version
// 2 on refuse the others, version 1 drops them. A field without a type is an
// object field, written as an empty object: no server takes an empty
// "type". Before version 5 text fields are "string": "text" is sent as
// "string", "keyword" as "string" with "index": "not_analyzed" (not
// analysed, so matched as a whole).
QString FieldText(const TElasticField& AField, int AMajorVersion)
{
  QString LText = QStringLiteral(", \"") + JsonContent(AField.FieldName()) + QStringLiteral("\" : { ");
  const QString& LEditorType = AField.FieldType();
  if (LEditorType.isEmpty())
    return LText + QStringLiteral("}");
  const bool LKeyword = AMajorVersion >= 1 && AMajorVersion < 5 && LEditorType == u"keyword";
  LText += QStringLiteral("\"type\": \"") + JsonContent(TElasticField::KeptType(LEditorType, AMajorVersion)) +
           QStringLiteral("\"");
  if (LKeyword)
    LText += QStringLiteral(", \"index\": \"not_analyzed\"");
  if (TElasticField::TakesStore(LEditorType, AMajorVersion))
    LText += AField.FieldStored() ? QStringLiteral(", \"store\": true ") : QStringLiteral(", \"store\": false ");
  if (AField.IgnoreAbove() > 0 && TElasticField::TakesIgnoreAbove(LEditorType, AMajorVersion))
    LText += QStringLiteral(", \"ignore_above\": ") + QString::number(AField.IgnoreAbove());
  if (!TUtilities::IsBlank(AField.Format()) && TElasticField::TakesFormat(LEditorType, AMajorVersion))
    LText += QStringLiteral(", \"format\": \"") + JsonContent(AField.Format()) + QStringLiteral("\"");
  return LText + QStringLiteral("}");
}
}

// The text is assembled with exactly the blanks the servers have always
// been sent; tests hold it byte for byte. Versions below 7 get the typed
// form `{ "name" : { "_all" ..., "_source" ..., "properties" ... } }`, from 7
// on the typeless form `{ "_source" ..., "properties" ... }`.
QString TElasticMapping::PutResource(const QString& AIndexName, const QString& AMappingName, int AMajorVersion)
{
  QString Resource = TEndpointClient::EncodeSegment(AIndexName) + QStringLiteral("/_mapping");
  if (AMajorVersion < 7)
    Resource += QLatin1Char('/') + TEndpointClient::EncodeSegment(AMappingName);
  return Resource;
}

QString TElasticMapping::GetPutRequestBody(int AMajorVersion) const
{
  const bool LTyped = AMajorVersion < 7;
  const bool LWithAll = AMajorVersion < 6;
  QString LBody;
  if (LTyped)
    LBody += QStringLiteral("{ \"") + JsonContent(FMappingName) + QStringLiteral("\" : ");
  if (LWithAll)
  {
    // A mapping whose "_all" nobody stated has the servers' default: enabled.
    const bool LAll = FAllStated ? FAll : true;
    LBody += LAll ? QStringLiteral("{ \"_all\" : { \"enabled\" : true } ") : QStringLiteral("{ \"_all\" : { \"enabled\" : false } ");
    LBody += FSource ? QStringLiteral(",  \"_source\" : { \"enabled\" : true } ")
                     : QStringLiteral(",  \"_source\" : { \"enabled\" : false } ");
  }
  else
    LBody += FSource ? QStringLiteral("{ \"_source\" : { \"enabled\" : true } ")
                     : QStringLiteral("{ \"_source\" : { \"enabled\" : false } ");
  if (FFields->Count() > 0)
  {
    LBody += QStringLiteral(",  \"properties\" : { ");
    QString LFields;
    for (int LIndex = 0; LIndex < FFields->Count(); ++LIndex)
      LFields += FieldText(*FFields->GetField(LIndex), AMajorVersion);
    LBody += LFields.mid(1);  // the comma that opens the first field
    LBody += QStringLiteral(" }");
  }
  LBody += LTyped ? QStringLiteral(" } }") : QStringLiteral(" }");
  return LBody;
}

// --- TElasticMappingList -------------------------------------------------------

TElasticMappingList::TElasticMappingList(const TElasticMappingList* AElasticMappingList)
{
  if (!AElasticMappingList)
    return;
  AppendCopies(AElasticMappingList->FList, FList);
}

TElasticMapping* TElasticMappingList::GetMapping(int AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticMappingList::SetMapping(int AIndex, std::unique_ptr<TElasticMapping> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TElasticMappingList::Add(std::unique_ptr<TElasticMapping> AValue)
{
  FList.push_back(std::move(AValue));
}

void TElasticMappingList::Clear()
{
  FList.clear();
}

namespace
{
const TJsonValue& RequireObject(const TJsonValue& AValue, const QString& AWhat)
{
  if (!AValue.IsObject())
    throw EError(QStringLiteral("Invalid mapping document: %1 is not an object").arg(AWhat));
  return AValue;
}

bool ToFlag(const TJsonValue& AValue)
{
  return AValue.Text().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// A member of a mapping object that is one of the mapping's own parameters
// rather than a mapping type: the settings of the metadata fields ("_source",
// "_all", "_meta", "_routing" and the like; "_doc" and "_default_" are
// types), of dynamic mapping, "properties" and "runtime", and any member
// whose value is not an object.
bool IsMappingParameter(const QString& AName, const TJsonValue& AValue)
{
  static const QSet<QString> LParameters = {
      QStringLiteral("properties"),     QStringLiteral("dynamic"),           QStringLiteral("dynamic_templates"),
      QStringLiteral("date_detection"), QStringLiteral("numeric_detection"), QStringLiteral("dynamic_date_formats"),
      QStringLiteral("runtime"),        QStringLiteral("enabled"),           QStringLiteral("subobjects"),
      QStringLiteral("_source"),        QStringLiteral("_all"),              QStringLiteral("_meta"),
      QStringLiteral("_routing"),       QStringLiteral("_field_names"),      QStringLiteral("_size"),
      QStringLiteral("_timestamp"),     QStringLiteral("_ttl"),              QStringLiteral("_parent"),
      QStringLiteral("_id"),            QStringLiteral("_type"),             QStringLiteral("_index"),
      QStringLiteral("_uid"),           QStringLiteral("_analyzer"),         QStringLiteral("_boost"),
      QStringLiteral("_data_stream_timestamp")};
  return !AValue.IsObject() || LParameters.contains(AName);
}

// A "mappings" object in the typeless form: it holds the mapping's own
// parameters ("properties", "dynamic", "_source"...) rather than types.
bool IsTypelessMapping(const TJsonValue& AMappings)
{
  for (const auto& LMember : AMappings.Members())
    if (IsMappingParameter(LMember.first, LMember.second))
      return true;
  return false;
}

int ToInt32(const QString& AText)
{
  bool LOk = false;
  const int LValue = AText.toInt(&LOk, 10);
  return LOk ? LValue : 0;
}
}

std::unique_ptr<TElasticMappingList> TElasticMappingList::GetMappings(const QString& AResponseString,
                                                                      int AMajorVersion)
{
  TJsonValue LRoot;
  try
  {
    LRoot = TJsonValue::Parse(AResponseString);
  }
  catch (const EJsonParseError& AError)
  {
    throw EError(QStringLiteral("Invalid mapping document: %1").arg(AError.Message()));
  }
  RequireObject(LRoot, QStringLiteral("the document"));
  if (LRoot.Members().empty())
    throw EError(QStringLiteral("Invalid mapping document: no index"));
  const auto& LFirstIndex = LRoot.Members().front();
  RequireObject(LFirstIndex.second, LFirstIndex.first);
  if (LFirstIndex.second.Members().empty())
    throw EError(QStringLiteral("Invalid mapping document: index %1 has no mappings").arg(LFirstIndex.first));
  const auto& LFirstMember = LFirstIndex.second.Members().front();
  RequireObject(LFirstMember.second, LFirstMember.first);
  // An empty "mappings" (an index that was never given one) lists nothing in either form.
  const bool LTypeless = (AMajorVersion >= 7 && LFirstMember.second.Count() > 0) || IsTypelessMapping(LFirstMember.second);
  std::unique_ptr<TElasticMappingList> LList = LTypeless ? ParseTypelessMappings(LRoot) : ParseTypedMappings(LRoot);
  // Servers before 6 leave "_all" out of a mapping where it has their
  // default, enabled; from 6 on it is off and cannot be switched on.
  if (AMajorVersion >= 1 && AMajorVersion < 6)
    for (const auto& LMapping : LList->FList)
      LMapping->SetUnstatedAll(true);
  return LList;
}

std::unique_ptr<TElasticMappingList> TElasticMappingList::ParseTypelessMappings(const TJsonValue& ARoot)
{
  auto LList = std::make_unique<TElasticMappingList>();
  const auto& LIndex = ARoot.Members().front();
  const TJsonValue* LMappings = LIndex.second.Find(u"mappings");
  if (!LMappings)
    throw EError(QStringLiteral("Invalid mapping document: index %1 has no mappings").arg(LIndex.first));
  RequireObject(*LMappings, QStringLiteral("\"mappings\""));
  auto LMapping = std::make_unique<TElasticMapping>();
  LMapping->SetIndexName(LIndex.first);
  LMapping->SetMappingName(QStringLiteral("_default"));
  ParseMappingFields(*LMapping, *LMappings);
  LList->Add(std::move(LMapping));
  return LList;
}

std::unique_ptr<TElasticMappingList> TElasticMappingList::ParseTypedMappings(const TJsonValue& ARoot)
{
  auto LList = std::make_unique<TElasticMappingList>();
  for (const auto& LIndex : ARoot.Members())
  {
    RequireObject(LIndex.second, LIndex.first);
    const TJsonValue* LMappings = LIndex.second.Find(u"mappings");
    if (!LMappings)
      throw EError(QStringLiteral("Invalid mapping document: index %1 has no mappings").arg(LIndex.first));
    RequireObject(*LMappings, QStringLiteral("\"mappings\""));
    for (const auto& LType : LMappings->Members())
    {
      // A mapping's own parameters are no types.
      if (IsMappingParameter(LType.first, LType.second))
        continue;
      auto LMapping = std::make_unique<TElasticMapping>();
      LMapping->SetIndexName(LIndex.first);
      LMapping->SetMappingName(LType.first);
      ParseMappingFields(*LMapping, LType.second);
      LList->Add(std::move(LMapping));
    }
  }
  return LList;
}

void TElasticMappingList::ParseMappingFields(TElasticMapping& AMapping, const TJsonValue& AMappingObject)
{
  if (const TJsonValue* LAll = AMappingObject.Find(u"_all"))
  {
    RequireObject(*LAll, QStringLiteral("\"_all\""));
    if (const TJsonValue* LEnabled = LAll->Find(u"enabled"))
      AMapping.SetAll(ToFlag(*LEnabled));
  }
  if (const TJsonValue* LSource = AMappingObject.Find(u"_source"))
  {
    RequireObject(*LSource, QStringLiteral("\"_source\""));
    if (const TJsonValue* LEnabled = LSource->Find(u"enabled"))
      AMapping.SetSource(ToFlag(*LEnabled));
  }
  // The fields are the members of "properties"; a mapping without it (one
  // that states only parameters such as "dynamic" or "_source") has none.
  const TJsonValue* LContainer = AMappingObject.Find(u"properties");
  if (!LContainer)
    return;
  RequireObject(*LContainer, QStringLiteral("\"properties\""));
  for (const auto& LMember : LContainer->Members())
  {
    RequireObject(LMember.second, LMember.first);
    auto LField = std::make_unique<TElasticField>();
    LField->SetFieldName(LMember.first);
    const TJsonValue& LValue = LMember.second;
    if (const TJsonValue* LType = LValue.Find(u"type"))
      LField->SetFieldType(LType->Text());
    if (const TJsonValue* LStore = LValue.Find(u"store"))
      LField->SetFieldStored(ToFlag(*LStore));
    if (const TJsonValue* LIgnoreAbove = LValue.Find(u"ignore_above"))
      LField->SetIgnoreAbove(ToInt32(LIgnoreAbove->Text()));
    if (const TJsonValue* LFormat = LValue.Find(u"format"))
      LField->SetFormat(LFormat->Text());
    const TJsonValue* LAnalyzer = LValue.Find(u"analyzer");
    LField->SetAnalyser(LAnalyzer ? LAnalyzer->Text() : QString());
    AMapping.Fields()->Add(std::move(LField));
  }
}
