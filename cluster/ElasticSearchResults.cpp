/*
 * Turns a search response into a list of hits that the caller owns and can copy. Both GetAll
 * overloads run through GetAllFromText, which throws for text that is not a JSON object, and then
 * GetAllFromJsonObject, which reads the time, the total and the hits in that order and logs a
 * failure instead of passing it on. Unusable text therefore reaches the caller as an exception, a
 * faulty member as a shorter list. GetDocument later flattens one hit into name and value pairs.
 */
#include "cluster/ElasticSearchResults.h"

#include "Common/Exceptions.h"
#include "Common/FileLogger.h"
#include "cluster/ModelList.h"

// --- TDocumentProperty, TDocument ------------------------------------------------

TDocumentProperty::TDocumentProperty(const TDocumentProperty* ADocumentProperty)
{
  if (ADocumentProperty)
    *this = *ADocumentProperty;
}

TDocument::TDocument(const TDocument* ADocument)
{
  // A null source leaves the member initializers of the class in force.
  if (!ADocument)
    return;
  // The vector of unique_ptr rules out a plain assignment, so each field is copied by hand; a
  // field added to the class must be added here too.
  FIndexName = ADocument->FIndexName;
  FDocumentType = ADocument->FDocumentType;
  FID = ADocument->FID;
  FScore = ADocument->FScore;
  FHasSource = ADocument->FHasSource;
  AppendCopies(ADocument->FProperties, FProperties);
}

TDocumentProperty* TDocument::GetProperty(int AIndex) const
{
  return ItemAt(FProperties, AIndex);
}

void TDocument::SetProperty(int AIndex, std::unique_ptr<TDocumentProperty> AValue)
{
  ReplaceItemAt(FProperties, AIndex, std::move(AValue));
}

void TDocument::AddProperty(std::unique_ptr<TDocumentProperty> AValue)
{
  // Growing the vector moves only the owning pointers; the property objects keep their addresses.
  FProperties.push_back(std::move(AValue));
}

void TDocument::ClearProperties()
{
  // Frees the properties, so pointers obtained from GetProperty dangle afterwards; the index name,
  // type, id and score stay.
  FProperties.clear();
}

// --- TElasticSearchResult ---------------------------------------------------------

TElasticSearchResult::TElasticSearchResult(const TElasticSearchResult* ASearchResult)
{
  if (ASearchResult)
    *this = *ASearchResult;  // a JSON value copies as a whole (a parsed one shares its unchanging document)
}

std::unique_ptr<TDocument> TElasticSearchResult::GetDocument() const
{
  // Only the properties are filled: the new document keeps the default index name, type, id and
  // score, which the caller can set from this hit.
  auto LDocument = std::make_unique<TDocument>();
  for (const auto& LMember : FResult.Members())
  {
    auto LProperty = std::make_unique<TDocumentProperty>();
    LProperty->SetPropertyName(LMember.first);
    LProperty->SetPropertyValue(LMember.second.Text());
    LDocument->AddProperty(std::move(LProperty));
  }
  return LDocument;
}

// --- TElasticSearchResults ----------------------------------------------------------

TElasticSearchResults::TElasticSearchResults(const TElasticSearchResults* ASearchResults)
{
  if (!ASearchResults)
    return;
  FTook = ASearchResults->FTook;
  FHits = ASearchResults->FHits;
  FHitsLowerBound = ASearchResults->FHitsLowerBound;
  AppendCopies(ASearchResults->FList, FList);
}

TElasticSearchResult* TElasticSearchResults::GetSearchResult(int AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticSearchResults::SetSearchResult(int AIndex, std::unique_ptr<TElasticSearchResult> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

void TElasticSearchResults::Add(std::unique_ptr<TElasticSearchResult> AValue)
{
  FList.push_back(std::move(AValue));
}

void TElasticSearchResults::Clear()
{
  // Took, Hits and HitsLowerBound keep their values; only the hits are freed.
  FList.clear();
}

namespace
{
const TJsonValue& Require(const TJsonValue& AObject, QStringView AName)
{
  // Only absence fails here; the kind of value is left to the caller to check. The reference
  // points into AObject and must not outlive it.
  const TJsonValue* LValue = AObject.Find(AName);
  if (!LValue)
    throw EError(QStringLiteral("Member \"%1\" not found").arg(AName.toString()));
  return *LValue;
}

void RequireObject(const TJsonValue& AValue, QStringView AName)
{
  if (!AValue.IsObject())
    throw EInvalidCast(QStringLiteral("\"%1\" is not an object").arg(AName.toString()));
}

// A JSON number that is an integer; 0 for anything else (a decimal, a string, an object).
qint64 ToInteger(const TJsonValue& AValue)
{
  std::int64_t LValue = 0;
  return AValue.IsNumber() && AValue.ScalarView().ToInt64(LValue) ? LValue : 0;
}

double ToScore(const TJsonValue& AValue)
{
  double LValue = 0;
  // A "_score" of null, as the server sends for hits sorted by a field, gives 0.
  return AValue.IsNumber() && AValue.ScalarView().ToDouble(LValue) ? LValue : 0;  // "." whatever the locale
}

// The hits of a page mostly come from a few indices and carry one type: a
// text equal to the previous hit's shares its characters instead of making
// another copy.
class TRepeatedText
{
public:
  QString Get(const TJsonValue& AValue)
  {
    // A value that is not a string bypasses the memory and leaves the remembered text as it was.
    if (!AValue.IsString())
      return AValue.Text();
    const TJsonText LText = AValue.ScalarView();
    // Only the last text is remembered: for the index names a, a, b, a the second shares the first
    // one's characters, while the final a is converted again.
    if (FHasLast && LText == FLast)
      return FLastText;
    FLast = LText;
    FLastText = LText.ToString();
    FHasLast = true;
    return FLastText;
  }

private:
  TJsonText FLast;
  QString FLastText;
  bool FHasLast = false;
};

// The members of a hit that the list reads, the first of each name (as a
// lookup by name finds it), gathered in one pass over the hit.
struct THitMembers
{
  // These point into the hit passed to the constructor and are valid only as long as it is;
  // nullptr means that the hit lacks the member.
  const TJsonValue* Index = nullptr;
  const TJsonValue* Type = nullptr;
  const TJsonValue* Id = nullptr;
  const TJsonValue* Score = nullptr;
  const TJsonValue* Source = nullptr;
  const TJsonValue* Fields = nullptr;

  explicit THitMembers(const TJsonValue& AHit)
  {
    const qsizetype LCount = AHit.Count();
    for (qsizetype I = 0; I < LCount; ++I)
    {
      const TJsonText LName = AHit.MemberName(I);
      const TJsonValue** LSlot = nullptr;
      if (LName.EqualsAscii("_index"))
        LSlot = &Index;
      else if (LName.EqualsAscii("_type"))
        LSlot = &Type;
      else if (LName.EqualsAscii("_id"))
        LSlot = &Id;
      else if (LName.EqualsAscii("_score"))
        LSlot = &Score;
      else if (LName.EqualsAscii("_source"))
        LSlot = &Source;
      else if (LName.EqualsAscii("fields"))
        LSlot = &Fields;
      // A filled slot is left alone, which is what makes the first of two equal names win.
      if (LSlot && !*LSlot)
        *LSlot = &AHit.MemberValue(I);
    }
  }
};

// The start of a response's compact text for the log: enough to see what
// went wrong, never the megabytes of documents a large page of hits holds.
QString LogExcerpt(const TJsonValue& ARoot)
{
  const QString LText = ARoot.ToJson();
  // The limit is inclusive: a text of exactly 1000 characters is returned whole.
  if (LText.size() <= TElasticSearchResults::LogExcerptLength)
    return LText;
  return QStringLiteral("%1... (%2 characters in all)")
      .arg(LText.left(TElasticSearchResults::LogExcerptLength))
      .arg(LText.size());
}
}

std::unique_ptr<TElasticSearchResults> TElasticSearchResults::GetAll(const QString& AResponseString)
{
  return GetAllFromText(AResponseString);
}

std::unique_ptr<TElasticSearchResults> TElasticSearchResults::GetAll(const QByteArray& AResponseUtf8)
{
  return GetAllFromText(AResponseUtf8);
}

template <class TText>
std::unique_ptr<TElasticSearchResults> TElasticSearchResults::GetAllFromText(const TText& AResponse)
{
  TJsonValue LRoot;
  try
  {
    // Parsing stays outside the try block of GetAllFromJsonObject, so a syntax error reaches the
    // caller rather than the log.
    LRoot = TJsonValue::Parse(AResponse);
  }
  catch (const EJsonParseError& AError)
  {
    throw EError(QStringLiteral("Invalid search response: %1").arg(AError.Message()));
  }
  if (!LRoot.IsObject())
    throw EError(QStringLiteral("Invalid search response: the document is not a JSON object"));
  return GetAllFromJsonObject(LRoot);
}

std::unique_ptr<TElasticSearchResults> TElasticSearchResults::GetAllFromJsonObject(const TJsonValue& ARoot)
{
  auto LList = std::make_unique<TElasticSearchResults>();
  try
  {
    // Read first, so a response without "took" gives an empty list even when it holds hits.
    LList->SetTook(ToInteger(Require(ARoot, u"took")));
    const TJsonValue& LHits = Require(ARoot, u"hits");
    RequireObject(LHits, u"hits");
    // Before version 7 "total" is the number; from 7 on an object whose
    // "value" is the number. A search that does not track the total
    // ("track_total_hits": false) has none; its hits are still read.
    if (const TJsonValue* LTotal = LHits.Find(u"total"))
    {
      // {"value": 10000, "relation": "gte"} gives Hits 10000 with HitsLowerBound true; a plain 42
      // gives Hits 42 and leaves the flag false.
      if (LTotal->IsObject())
      {
        if (const TJsonValue* LValue = LTotal->Find(u"value"))
          LList->SetHits(ToInteger(*LValue));
        if (const TJsonValue* LRelation = LTotal->Find(u"relation"))
          LList->SetHitsLowerBound(LRelation->Text() == u"gte");
      }
      else
        LList->SetHits(ToInteger(*LTotal));
    }
    if (const TJsonValue* LArray = LHits.Find(u"hits"))
    {
      if (!LArray->IsArray())
        throw EInvalidCast(QStringLiteral("\"hits\" is not an array"));
      // One memory for each member: index and type names alternate within a hit, so a shared one
      // would hardly ever see the same text twice running.
      TRepeatedText LIndexNames;
      TRepeatedText LTypeNames;
      for (const TJsonValue& LHit : LArray->Elements())
      {
        RequireObject(LHit, u"hit");
        const THitMembers LMembers(LHit);
        if (!LMembers.Index)
          throw EError(QStringLiteral("Member \"_index\" not found"));
        // The hit joins the list only after its last check, so one that fails midway is freed. If
        // the third of five hits has no "_index", the list ends with two.
        auto LResult = std::make_unique<TElasticSearchResult>();
        LResult->SetIndexName(LIndexNames.Get(*LMembers.Index));
        if (LMembers.Type)
          LResult->SetTypeName(LTypeNames.Get(*LMembers.Type));
        if (LMembers.Id)
          LResult->SetID(LMembers.Id->Text());
        if (LMembers.Score)
          LResult->SetScore(ToScore(*LMembers.Score));
        if (LMembers.Source)
        {
          // "_source" takes precedence: when it is present but not an object, reading stops here
          // even if the hit also has "fields".
          RequireObject(*LMembers.Source, u"_source");
          LResult->SetHasSource(true);
          LResult->SetResult(*LMembers.Source);
        }
        else
        {
          // With neither member, Result stays the empty object it starts as, so GetDocument gives
          // a document without properties.
          LResult->SetHasSource(false);
          if (LMembers.Fields)
          {
            RequireObject(*LMembers.Fields, u"fields");
            LResult->SetResult(*LMembers.Fields);
          }
        }
        LList->Add(std::move(LResult));
      }
    }
  }
  catch (const EError& AError)
  {
    // The failure ends here and the partial list is returned, so a caller can't tell it from a
    // complete one except by the log. Passing both texts to one arg call keeps a "%2" inside the
    // message from being replaced.
    LogError(QStringLiteral("Error getting hits: %1. JSON: %2").arg(AError.Message(), LogExcerpt(ARoot)));
  }
  return LList;
}
