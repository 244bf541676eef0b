#pragma once

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A JSON parse failure: the text is not one well-formed JSON value.
class EJsonParseError : public EError
{
public:
  using EError::EError;
};

// The program's JSON value: an ordered, self-contained tree with value
// semantics (copying copies the whole tree). Objects keep their members in
// document order, duplicates included; numbers keep their literal exactly as
// written ("1.50" stays "1.50", 12345678901234567890 loses nothing); strings
// hold their decoded characters. Text() gives a member's text value the way
// every model class reads documents: a string's characters, a number's
// literal, "true"/"false"/"null", an array or object as its compact JSON.
class TJsonValue
{
public:
  enum class TKind { Null, Bool, Number, String, Array, Object };
  using TMember = std::pair<QString, TJsonValue>;

  TJsonValue() noexcept;  // null
  TJsonValue(const TJsonValue& AOther);
  TJsonValue(TJsonValue&& AOther) noexcept;
  TJsonValue& operator=(const TJsonValue& AOther);
  TJsonValue& operator=(TJsonValue&& AOther) noexcept;
  ~TJsonValue();

  // Parsing. The text must hold exactly one JSON value (white space around it
  // allowed); anything else raises EJsonParseError with a short reason, as
  // does invalid UTF-8 or nesting deeper than 1024 arrays/objects. An escaped
  // lone surrogate ("\ud800") is kept as that UTF-16 unit. Safe to call from
  // several threads at once.
  static TJsonValue Parse(const QByteArray& AUtf8);
  static TJsonValue Parse(const QString& AText);
  // As Parse, but the result must be an object; otherwise EJsonParseError.
  static TJsonValue ParseObject(const QString& AText);
  static TJsonValue ParseObject(const QByteArray& AUtf8);

  // Building.
  static TJsonValue MakeObject();
  static TJsonValue MakeArray();
  static TJsonValue MakeString(const QString& AValue);
  static TJsonValue MakeBool(bool AValue);
  static TJsonValue MakeInt(std::int64_t AValue);
  // The shortest text that reads back as the same double, "." whatever the
  // locale; infinities and NaN (no JSON form) raise EConvertError.
  static TJsonValue MakeDouble(double AValue);
  // A number from its literal; the literal must be a valid JSON number (EJsonParseError otherwise).
  static TJsonValue MakeNumberLiteral(const QString& ALiteral);

  TKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == TKind::Null; }
  bool IsBool() const { return FKind == TKind::Bool; }
  bool IsNumber() const { return FKind == TKind::Number; }
  bool IsString() const { return FKind == TKind::String; }
  bool IsArray() const { return FKind == TKind::Array; }
  bool IsObject() const { return FKind == TKind::Object; }

  // Scalars. For a string: its characters; for a number: its literal; for a
  // bool: "true"/"false". BoolValue is true only for the JSON literal true.
  const QString& ScalarText() const { return FKind == TKind::Array || FKind == TKind::Object ? NoText() : FScalar; }
  bool BoolValue() const { return FKind == TKind::Bool && FBool; }

  // The text value of this value (see the class comment).
  QString Text() const;

  // Arrays and objects: number of elements or members (0 for scalars).
  qsizetype Count() const;

  // Arrays. At() raises EArgumentOutOfRange outside 0..Count-1 or on a non-array.
  const TJsonValue& At(qsizetype AIndex) const;
  TJsonValue& At(qsizetype AIndex);
  const std::vector<TJsonValue>& Elements() const;  // empty for non-arrays
  TJsonValue& Append(TJsonValue AValue);            // raises EInvalidCast on a non-array

  // Objects. Members in document order.
  const std::vector<TMember>& Members() const;  // empty for non-objects
  // The first member of exactly this name (case-sensitive), or nullptr when
  // absent or when this is not an object.
  const TJsonValue* Find(QStringView AName) const;
  TJsonValue* Find(QStringView AName);
  bool Contains(QStringView AName) const { return Find(AName) != nullptr; }
  // The member's text value, or std::nullopt when absent.
  std::optional<QString> MemberText(QStringView AName) const;
  // The member's text value, or ADefault when absent.
  QString MemberText(QStringView AName, const QString& ADefault) const;
  // Follows a path of member names ("nodes", id, "jvm", "mem"); nullptr when
  // any step is absent or not an object.
  const TJsonValue* FindPath(std::initializer_list<QStringView> ANames) const;
  // Appends a member (no check for an existing one of that name) and returns it.
  // A reference returned by Add, Set or Append stays valid only until the next
  // member or element is added to or removed from the same container.
  TJsonValue& Add(const QString& AName, TJsonValue AValue);
  // Replaces the first member of that name, or appends it.
  TJsonValue& Set(const QString& AName, TJsonValue AValue);
  // Removes every member of that name; returns how many were removed.
  qsizetype Remove(QStringView AName);

  // Compact JSON text (no white space between tokens), strings written with
  // the escapes of RFC 8259 (", \, and control characters; everything else
  // as UTF-8 / as is, except lone surrogates, which have no UTF-8 form and
  // are written as \uXXXX so that they survive).
  QString ToJson() const;
  QByteArray ToJsonUtf8() const;

  // A JSON string literal for AText with RFC 8259 escapes, quotes included.
  static QString Quote(const QString& AText);

  bool operator==(const TJsonValue& AOther) const;
  bool operator!=(const TJsonValue& AOther) const { return !(*this == AOther); }

private:
  // Only the storage of the value's kind is alive: FScalar for Null (empty),
  // Bool, Number and String, FElements for Array, FMembers for Object. A
  // container thus costs one allocation (its vector's buffer) and a node
  // stays small, which matters for documents of millions of values.
  TKind FKind = TKind::Null;
  bool FBool = false;
  union
  {
    QString FScalar;
    std::vector<TJsonValue> FElements;
    std::vector<TMember> FMembers;
  };

  static const QString& NoText() noexcept;
  // Ends the life of the active storage (the kind is left as it was).
  void DestroyStorage() noexcept;
  // Replaces the storage with an empty one of AKind.
  void Become(TKind AKind) noexcept;
  // Constructs the storage (which must not be alive) from AOther's.
  void MoveStorageFrom(TJsonValue& AOther) noexcept;

  friend class TJsonBuilder;
};
