#pragma once

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// A JSON parse failure: the text is not one well-formed JSON value. The
// message names the reason and where in the text it was found; Reason(),
// Line() and Column() give them apart (line and column in characters, both
// from 1, or 0 for a failure that has no place in the text).
class EJsonParseError : public EError
{
public:
  using EError::EError;
  EJsonParseError(QString AMessage, QString AReason, qsizetype ALine, qsizetype AColumn)
    : EError(std::move(AMessage)), FReason(std::move(AReason)), FLine(ALine), FColumn(AColumn)
  {
  }

  const QString& Reason() const noexcept { return FReason; }
  qsizetype Line() const noexcept { return FLine; }
  qsizetype Column() const noexcept { return FColumn; }

private:
  QString FReason;
  qsizetype FLine = 0;
  qsizetype FColumn = 0;
};

class TJsonValue;
struct TJsonDocument;

// A text inside a JSON value, read without copying it: a member's name, a
// string's characters or a number's literal. It points into the value it
// came from and is valid as long as that value is.
class TJsonText
{
public:
  TJsonText() = default;

  // The decoded characters.
  QString ToString() const;
  bool IsEmpty() const;
  // Compare the decoded characters (case-sensitive).
  bool operator==(QStringView AText) const;
  bool operator==(QLatin1StringView AText) const;
  bool operator==(const TJsonText& AOther) const;
  // Compares the characters with AAscii, which must be ASCII: quicker than
  // the comparisons above where a text is looked for among many (member names).
  bool EqualsAscii(std::string_view AAscii) const
  {
    if (FText || FEscaped)
      return *this == QLatin1StringView(AAscii.data(), qsizetype(AAscii.size()));
    return FSize == AAscii.size() && (FSize == 0 || (FUtf8[0] == AAscii[0] && std::memcmp(FUtf8, AAscii.data(), FSize) == 0));
  }

  // The text as a decimal integer: an optional sign and digits only, within
  // 64 bits. False (AValue untouched) for anything else.
  bool ToInt64(std::int64_t& AValue) const;
  // The text as a number in JSON's number syntax, "." whatever the locale.
  // False (AValue untouched) for anything else.
  bool ToDouble(double& AValue) const;

private:
  friend class TJsonValue;
  friend struct TJsonWriter;
  // Either UTF-8 bytes of a parsed document, escapes still in them when
  // FEscaped, or a text of the program's own (FText).
  const char* FUtf8 = nullptr;
  std::uint32_t FSize = 0;
  bool FEscaped = false;
  const QString* FText = nullptr;
};

// The program's JSON value with value semantics. Objects keep their members
// in document order, duplicates included; numbers keep their literal exactly
// as written ("1.50" stays "1.50", 12345678901234567890 loses nothing);
// strings give their decoded characters. Text() gives a member's text value
// the way every model class reads documents: a string's characters, a
// number's literal, "true"/"false"/"null", an array or object as its compact
// JSON.
//
// A parsed value is a view into its document: the text parsed once, kept
// alive and shared by every value taken from it (copies included), with
// strings and numbers read from the text when asked for. Documents never
// change, so a copy behaves as a deep copy. Building and editing work as on
// any value: the first edit of a parsed array or object gives it its own
// members (the values below them stay views until they are edited in turn).
// References and pointers obtained from a value stay valid while the value
// lives and is not edited.
class TJsonValue
{
public:
  enum class TKind : std::uint8_t
  {
    Null,
    Bool,
    Number,
    String,
    Array,
    Object
  };

  // One member of an object as Members() gives it.
  struct TMember
  {
    QString first;
    const TJsonValue& second;
  };
  class TMemberRange;

  TJsonValue() noexcept = default; // null
  TJsonValue(const TJsonValue& AOther);
  TJsonValue(TJsonValue&& AOther) noexcept;
  TJsonValue& operator=(const TJsonValue& AOther);
  TJsonValue& operator=(TJsonValue&& AOther) noexcept;
  ~TJsonValue();

  // Parsing. The text must hold exactly one JSON value (RFC 8259; white
  // space around it allowed); anything else raises EJsonParseError naming
  // the reason and the line and column where it was found, as do invalid
  // UTF-8, nesting deeper than 1024 arrays/objects and texts of 2 GiB or
  // more. An escaped lone surrogate ("\ud800") is kept as that UTF-16 unit.
  // The parsed value shares AUtf8's bytes when the array has room for the
  // parser's padding after them, and copies them otherwise. Safe to call
  // from several threads at once.
  static TJsonValue Parse(const QByteArray& AUtf8);
  static TJsonValue Parse(const QString& AText);
  // The free bytes an array needs after its text to be parsed where it lies.
  static constexpr qsizetype ParsePadding = 64;
  // An empty array with room for a text of ALength bytes and the padding
  // after it (on huge pages when it is large), to receive a text into that
  // Parse then reads where it lies.
  static QByteArray ParseBuffer(qsizetype ALength);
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

  TKind Kind() const { return TKind(FWord & KindMask); }
  bool IsNull() const { return Kind() == TKind::Null; }
  bool IsBool() const { return Kind() == TKind::Bool; }
  bool IsNumber() const { return Kind() == TKind::Number; }
  bool IsString() const { return Kind() == TKind::String; }
  bool IsArray() const { return Kind() == TKind::Array; }
  bool IsObject() const { return Kind() == TKind::Object; }

  // Scalars. For a string: its characters; for a number: its literal; for a
  // bool: "true"/"false"; empty for null, arrays and objects. BoolValue is
  // true only for the JSON literal true.
  QString ScalarText() const;
  // The same without copying the text.
  TJsonText ScalarView() const;
  bool BoolValue() const { return IsBool() && FA != 0; }

  // The text value of this value (see the class comment).
  QString Text() const;

  // Arrays and objects: number of elements or members (0 for scalars).
  qsizetype Count() const;

  // Arrays. At() raises EArgumentOutOfRange outside 0..Count-1 or on a non-array.
  const TJsonValue& At(qsizetype AIndex) const;
  TJsonValue& At(qsizetype AIndex);
  std::span<const TJsonValue> Elements() const; // empty for non-arrays
  TJsonValue& Append(TJsonValue AValue);        // raises EInvalidCast on a non-array

  // Objects. Members in document order (none for non-objects).
  TMemberRange Members() const;
  // The name and value of member AIndex (0..Count-1), without copying the
  // name; raise EArgumentOutOfRange outside that range or on a non-object.
  TJsonText MemberName(qsizetype AIndex) const;
  const TJsonValue& MemberValue(qsizetype AIndex) const;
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
  // A value is 16 bytes: FWord holds the kind (low three bits), where the
  // value lives (two bits) and, above them, a pointer aligned to 32 bytes:
  // - Own: a value of the program's own; the pointer is its storage (the
  //   text of a number or string, the elements or members of a non-empty
  //   array or object), none for null and bools (FA holds a bool's value);
  // - Node: a value inside a parsed document's storage; the pointer is the
  //   document, FA and FB say where the value is in it (a string's or
  //   number's bytes, an array's elements, an object's members);
  // - View: as Node, but a value of its own that keeps the document alive.
  enum TPlace : std::uintptr_t
  {
    Own = 0,
    Node = 1,
    View = 2
  };
  static constexpr std::uintptr_t KindMask = 7;
  static constexpr std::uintptr_t PlaceShift = 3;
  static constexpr std::uintptr_t PlaceMask = 3 << PlaceShift;
  static constexpr std::uintptr_t PointerMask = ~std::uintptr_t(31);

  TJsonValue(std::uintptr_t AWord, std::uint32_t AA, std::uint32_t AB) noexcept : FWord(AWord), FA(AA), FB(AB) {}

  TPlace Place() const { return TPlace((FWord & PlaceMask) >> PlaceShift); }
  bool InDocument() const { return (FWord & PlaceMask) != 0; }
  void* Pointer() const { return reinterpret_cast<void*>(FWord & PointerMask); }
  const TJsonDocument* Document() const { return static_cast<const TJsonDocument*>(Pointer()); }

  // Ends the life of what this value holds and leaves it null.
  void Release() noexcept;
  // Gives a parsed array or object members of its own (see the class comment).
  void Detach();
  // The member of exactly this name, by position; -1 when absent.
  qsizetype IndexOf(QStringView AName) const;

  std::uintptr_t FWord = 0;
  std::uint32_t FA = 0;
  std::uint32_t FB = 0;

  friend class TJsonBuilder;
  friend struct TJsonDocument;
  friend struct TJsonAccess;
  friend struct TJsonWriter;
};

// The members of an object, as Members() gives them.
class TJsonValue::TMemberRange
{
public:
  class iterator
  {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TMember;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TMember;

    iterator() = default;
    TMember operator*() const { return {FObject->MemberName(FIndex).ToString(), FObject->MemberValue(FIndex)}; }
    iterator& operator++()
    {
      ++FIndex;
      return *this;
    }
    iterator operator++(int)
    {
      iterator LOld = *this;
      ++FIndex;
      return LOld;
    }
    bool operator==(const iterator& AOther) const { return FIndex == AOther.FIndex; }

  private:
    friend class TMemberRange;
    iterator(const TJsonValue* AObject, qsizetype AIndex) : FObject(AObject), FIndex(AIndex) {}
    const TJsonValue* FObject = nullptr;
    qsizetype FIndex = 0;
  };

  iterator begin() const { return iterator(FObject, 0); }
  iterator end() const { return iterator(FObject, FCount); }
  std::size_t size() const { return std::size_t(FCount); }
  bool empty() const { return FCount == 0; }
  TMember front() const { return *begin(); }
  TMember operator[](std::size_t AIndex) const { return *iterator(FObject, qsizetype(AIndex)); }

private:
  friend class TJsonValue;
  TMemberRange(const TJsonValue* AObject, qsizetype ACount) : FObject(AObject), FCount(ACount) {}
  const TJsonValue* FObject;
  qsizetype FCount;
};

inline TJsonValue::TMemberRange TJsonValue::Members() const
{
  return TMemberRange(this, IsObject() ? Count() : 0);
}
