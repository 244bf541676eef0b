#pragma once

#include "Common/JsonValue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One top-level field of a mapping.
class TElasticField
{
public:
  // Nullptr gives the defaults (Analyser "standard"); an instance gives a copy.
  explicit TElasticField(const TElasticField* AElasticField = nullptr);

  // The field types the property editor offers, in its order.
  static const QStringList& EditorTypes();
  // The type a server of that major version keeps for AType: before 5 the
  // editor's "text" and "keyword" are both "string".
  static QString KeptType(const QString& AType, int AMajorVersion);
  // Whether a field of type AType (the editor's name) takes the setting on a
  // server of that major version: "store" every type but "completion" and
  // "geo_shape"; "ignore_above" only strings before 5 ("text" and "keyword")
  // and "keyword" from 5 on; "format" only "date" and "date_range". Servers
  // from 2 on refuse a setting the type does not take, 1.x drops it. Object
  // fields ("object", "nested") take none of them; types the editor does not
  // offer are taken to keep what they are sent.
  static bool TakesStore(const QString& AType, int AMajorVersion);
  static bool TakesIgnoreAbove(const QString& AType, int AMajorVersion);
  static bool TakesFormat(const QString& AType, int AMajorVersion);
  // This field as a server of that major version keeps it once it is put,
  // that is as a read of the mapping gives it back: the type in the server's
  // spelling, only the settings the type takes, the format a date gets
  // when none is sent before 5, the analyzer "simple" of a completion field
  // and no other analyzer.
  std::unique_ptr<TElasticField> KeptBy(int AMajorVersion) const;

  const QString& FieldName() const { return FFieldName; }
  void SetFieldName(const QString& AValue) { FFieldName = AValue; }
  // Empty for an object field (a member with its own "properties" and no "type").
  const QString& FieldType() const { return FFieldType; }
  void SetFieldType(const QString& AValue) { FFieldType = AValue; }
  bool FieldStored() const { return FFieldStored; }
  void SetFieldStored(bool AValue) { FFieldStored = AValue; }
  // 0 = not set.
  int IgnoreAbove() const { return FIgnoreAbove; }
  void SetIgnoreAbove(int AValue) { FIgnoreAbove = AValue; }
  const QString& Analyser() const { return FAnalyser; }
  void SetAnalyser(const QString& AValue) { FAnalyser = AValue; }
  const QString& Format() const { return FFormat; }
  void SetFormat(const QString& AValue) { FFormat = AValue; }

private:
  QString FFieldName;
  QString FFieldType;
  bool FFieldStored = false;
  int FIgnoreAbove = 0;
  QString FAnalyser = QStringLiteral("standard");
  QString FFormat;
};

class TElasticFieldList
{
public:
  // Nullptr gives an empty list; a list gives a deep copy of it in its order.
  explicit TElasticFieldList(const TElasticFieldList* AElasticFieldList = nullptr);

  int Count() const { return static_cast<int>(FList.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1; SetField frees the field it replaces.
  TElasticField* GetField(int AIndex) const;
  void SetField(int AIndex, std::unique_ptr<TElasticField> AValue);
  TElasticField* Fields(int AIndex) const { return GetField(AIndex); }
  void SetFields(int AIndex, std::unique_ptr<TElasticField> AValue) { SetField(AIndex, std::move(AValue)); }

  void Add(std::unique_ptr<TElasticField> AValue);
  void Delete(int AIndex);
  void Clear();

private:
  std::vector<std::unique_ptr<TElasticField>> FList;
};

// One mapping of one index.
class TElasticMapping
{
public:
  // Nullptr gives the defaults (Source true, no fields); an instance gives a deep copy.
  explicit TElasticMapping(const TElasticMapping* AElasticMapping = nullptr);

  const QString& IndexName() const { return FIndexName; }
  void SetIndexName(const QString& AValue) { FIndexName = AValue; }
  // The mapping type's name; "_default" for a typeless mapping.
  const QString& MappingName() const { return FMappingName; }
  void SetMappingName(const QString& AValue) { FMappingName = AValue; }
  // Whether "_all" is enabled, as the mapping's document or the user said,
  // or the server's default where the document was read with its version;
  // false when nobody said (see AllStated).
  bool All() const { return FAll; }
  void SetAll(bool AValue)
  {
    FAll = AValue;
    FAllStated = true;
  }
  // The server's default for a mapping that does not state "_all": All
  // reads it, AllStated stays false. Nothing when All was stated.
  void SetUnstatedAll(bool AValue)
  {
    if (!FAllStated)
      FAll = AValue;
  }
  // Whether All was set (by SetAll, or by a document that names "_all").
  // Servers leave "_all" out of a mapping where it has their default.
  bool AllStated() const { return FAllStated; }
  bool Source() const { return FSource; }
  void SetSource(bool AValue) { FSource = AValue; }
  // The mapping's top-level fields in document order; owned by the mapping.
  TElasticFieldList* Fields() const { return FFields.get(); }

  // The body of the request that puts this mapping with all its fields on a
  // cluster of the given major version. Below 7 it is the typed form, sent
  // to "<index>/_mapping/<MappingName>"; from 7 on it is the typeless form,
  // sent to "<index>/_mapping". "_all" is written only below 6 (later servers
  // refuse to enable it, and from 7 on refuse it altogether); when nobody
  // stated it, as those servers' default, enabled, since they refuse a
  // change of the setting on an existing mapping. Each field is
  // written with the parameters its type takes: an object field (no type)
  // as an empty object, "store" not for object and nested fields,
  // "ignore_above" and "format" not for types known to refuse them.
  QString GetPutRequestBody(int AMajorVersion) const;
  // Where a mapping is put: "<index>/_mapping/<type>" below version 7 and
  // "<index>/_mapping" from 7 on, where mappings have no type; each name one
  // encoded path segment.
  static QString PutResource(const QString& AIndexName, const QString& AMappingName, int AMajorVersion);

private:
  QString FIndexName;
  QString FMappingName;
  bool FAll = false;
  bool FAllStated = false;
  bool FSource = true;
  std::unique_ptr<TElasticFieldList> FFields;
};

class TElasticMappingList
{
public:
  // Nullptr gives an empty list; a list gives a deep copy of every mapping.
  explicit TElasticMappingList(const TElasticMappingList* AElasticMappingList = nullptr);

  int Count() const { return static_cast<int>(FList.size()); }
  // Raise EArgumentOutOfRange outside 0..Count-1; SetMapping frees the mapping it replaces.
  TElasticMapping* GetMapping(int AIndex) const;
  void SetMapping(int AIndex, std::unique_ptr<TElasticMapping> AValue);
  TElasticMapping* Mappings(int AIndex) const { return GetMapping(AIndex); }
  void SetMappings(int AIndex, std::unique_ptr<TElasticMapping> AValue) { SetMapping(AIndex, std::move(AValue)); }

  void Add(std::unique_ptr<TElasticMapping> AValue);
  void Clear();

  // Parses the response of "<index or alias>/_mapping" from a server of
  // major version AMajorVersion (0: not known). The typed form (index,
  // "mappings", type, "properties") gives one mapping per index and type in
  // document order; the typeless form (index, "mappings", "properties")
  // gives one mapping "_default" of the first index only. From version 7 on
  // the document is typeless whatever its first index's "mappings" holds
  // (when empty, the index was never given a mapping, and nothing is
  // listed, as in the typed form); before, or when the version
  // is not known, a first index whose "mappings" holds a mapping parameter
  // ("properties", "dynamic", "_source", a member that is not an object...)
  // is typeless, else typed. Parameters are never types nor fields: the
  // fields are the members of "properties", none without it. Before 6 a
  // mapping that does not state "_all" has it enabled, the servers' default.
  // Raises EError when the text is not such a document.
  static std::unique_ptr<TElasticMappingList> GetMappings(const QString& AResponseString, int AMajorVersion = 0);

private:
  static std::unique_ptr<TElasticMappingList> ParseTypedMappings(const TJsonValue& ARoot);
  static std::unique_ptr<TElasticMappingList> ParseTypelessMappings(const TJsonValue& ARoot);
  static void ParseMappingFields(TElasticMapping& AMapping, const TJsonValue& AMappingObject);

  std::vector<std::unique_ptr<TElasticMapping>> FList;
};
