#pragma once

#include "Common/JsonValue.h"

#include <QString>

#include <memory>
#include <vector>

// One name and value pair of a document.
class TDocumentProperty
{
public:
  // Nullptr gives empty texts; an instance gives a copy.
  explicit TDocumentProperty(const TDocumentProperty* ADocumentProperty = nullptr);

  const QString& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const QString& AValue) { FPropertyName = AValue; }
  const QString& PropertyValue() const { return FPropertyValue; }
  void SetPropertyValue(const QString& AValue) { FPropertyValue = AValue; }

private:
  QString FPropertyName;
  QString FPropertyValue;
};

// One document as a flat list of its top-level members.
class TDocument
{
public:
  // Nullptr gives the defaults (HasSource true, no properties); an instance gives a deep copy.
  explicit TDocument(const TDocument* ADocument = nullptr);

  const QString& IndexName() const { return FIndexName; }
  void SetIndexName(const QString& AValue) { FIndexName = AValue; }
  const QString& DocumentType() const { return FDocumentType; }
  void SetDocumentType(const QString& AValue) { FDocumentType = AValue; }
  const QString& ID() const { return FID; }
  void SetID(const QString& AValue) { FID = AValue; }
  double Score() const { return FScore; }
  void SetScore(double AValue) { FScore = AValue; }
  bool HasSource() const { return FHasSource; }
  void SetHasSource(bool AValue) { FHasSource = AValue; }

  int Count() const { return static_cast<int>(FProperties.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1; SetProperty frees the property it replaces.
  TDocumentProperty* GetProperty(int AIndex) const;
  void SetProperty(int AIndex, std::unique_ptr<TDocumentProperty> AValue);
  TDocumentProperty* Properties(int AIndex) const { return GetProperty(AIndex); }
  void SetProperties(int AIndex, std::unique_ptr<TDocumentProperty> AValue) { SetProperty(AIndex, std::move(AValue)); }
  void AddProperty(std::unique_ptr<TDocumentProperty> AValue);
  void ClearProperties();

private:
  QString FIndexName;
  QString FDocumentType;
  QString FID;
  double FScore = 0;
  bool FHasSource = true;
  std::vector<std::unique_ptr<TDocumentProperty>> FProperties;
};

// One hit of a search.
class TElasticSearchResult
{
public:
  // Nullptr gives the defaults (HasSource true, an empty Result object); an instance gives a deep copy.
  explicit TElasticSearchResult(const TElasticSearchResult* ASearchResult = nullptr);

  const QString& IndexName() const { return FIndexName; }
  void SetIndexName(const QString& AValue) { FIndexName = AValue; }
  const QString& TypeName() const { return FTypeName; }
  void SetTypeName(const QString& AValue) { FTypeName = AValue; }
  const QString& ID() const { return FID; }
  void SetID(const QString& AValue) { FID = AValue; }
  double Score() const { return FScore; }
  void SetScore(double AValue) { FScore = AValue; }
  bool HasSource() const { return FHasSource; }
  void SetHasSource(bool AValue) { FHasSource = AValue; }
  // The hit's document: its "_source" object, or its "fields" object when it has no "_source".
  // A parsed one views the response it came from, which copies share and which stays alive with them.
  const TJsonValue& Result() const { return FResult; }
  void SetResult(TJsonValue AValue) { FResult = std::move(AValue); }

  // A new document with one property per top-level member of Result, in
  // document order: a string's characters, a number's literal as written,
  // "true"/"false"/"null", an object's or array's compact JSON text.
  std::unique_ptr<TDocument> GetDocument() const;

private:
  QString FIndexName;
  QString FTypeName;
  QString FID;
  double FScore = 0;
  bool FHasSource = true;
  TJsonValue FResult = TJsonValue::MakeObject();
};

// The hits of a search response with its time and total.
class TElasticSearchResults
{
public:
  // Nullptr gives an empty list; a list gives a deep copy of every hit and its figures.
  explicit TElasticSearchResults(const TElasticSearchResults* ASearchResults = nullptr);

  int Count() const { return static_cast<int>(FList.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1; SetSearchResult frees the hit it replaces.
  TElasticSearchResult* GetSearchResult(int AIndex) const;
  void SetSearchResult(int AIndex, std::unique_ptr<TElasticSearchResult> AValue);
  TElasticSearchResult* SearchResults(int AIndex) const { return GetSearchResult(AIndex); }
  void SetSearchResults(int AIndex, std::unique_ptr<TElasticSearchResult> AValue)
  {
    SetSearchResult(AIndex, std::move(AValue));
  }
  void Add(std::unique_ptr<TElasticSearchResult> AValue);
  void Clear();

  // "took": the search time in milliseconds.
  qint64 Took() const { return FTook; }
  void SetTook(qint64 AValue) { FTook = AValue; }
  // "total" of "hits": the number of matching documents; from version 7 on
  // the server writes it as {"value": n, "relation": "eq"|"gte"}.
  qint64 Hits() const { return FHits; }
  void SetHits(qint64 AValue) { FHits = AValue; }
  // True when the server stopped counting at Hits() ("relation": "gte"):
  // at least that many documents match.
  bool HitsLowerBound() const { return FHitsLowerBound; }
  void SetHitsLowerBound(bool AValue) { FHitsLowerBound = AValue; }

  // Parses a search response. Text that is not a JSON object raises EError.
  // A response that lacks something the reading needs ("took", "hits", a
  // hit's "_index") or holds the wrong kind of value is read as far as it
  // goes: the failure is logged at error level ("Error getting hits: %s.
  // JSON: %s", with a bounded excerpt of the response) and the list holds
  // what was read before it.
  static std::unique_ptr<TElasticSearchResults> GetAll(const QString& AResponseString);
  // The same from the response's UTF-8 bytes, read where they lie when the
  // array has room after them (TJsonValue::Parse).
  static std::unique_ptr<TElasticSearchResults> GetAll(const QByteArray& AResponseUtf8);

  // The longest excerpt of a response that a log line carries, in characters.
  static constexpr int LogExcerptLength = 1000;

private:
  template <class TText>
  static std::unique_ptr<TElasticSearchResults> GetAllFromText(const TText& AResponse);
  static std::unique_ptr<TElasticSearchResults> GetAllFromJsonObject(const TJsonValue& ARoot);

  std::vector<std::unique_ptr<TElasticSearchResult>> FList;
  qint64 FTook = 0;
  qint64 FHits = 0;
  bool FHitsLowerBound = false;
};
