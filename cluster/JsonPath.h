#pragma once

#include "Common/JsonValue.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <span>

// Reads the figures of the node documents: conversions of a member's text
// value into the field types of the model classes, and a table-driven reader
// that follows paths of member names ("jvm", "mem", "heap_max_in_bytes")
// into nested objects.
//
// Rules shared by every reader:
// - an absent member (or an absent object on the way to it) is not an error:
//   the rule is skipped and the field keeps its default;
// - a member that is present where the path descends into an object but holds
//   something else makes the read fail with EInvalidCast;
// - numbers that do not convert give 0 (integers also when they do not fit
//   the field's width); decimals are read with "." whatever the user's locale.
class TJsonPath
{
public:
  // A decimal integer: optional sign, then digits only. 0 when the text is
  // not such an integer or does not fit.
  static std::int32_t ToInt32(QStringView AText);
  static std::int64_t ToInt64(QStringView AText);
  // AValue when it fits 32 bits, else 0.
  static std::int32_t FitInt32(std::int64_t AValue);
  // As above, but false (and AValue untouched) when the text does not convert.
  static bool TryToInt64(QStringView AText, std::int64_t& AValue);
  // A decimal number in JSON's number syntax ("-12.5", "1e3"), "." as the
  // decimal separator; 0 when the text is not such a number.
  static double ToDouble(QStringView AText);
  static bool IsJsonNumber(QStringView AText);
  // Milliseconds after 1970-01-01 00:00:00.000 as a UTC date-time; a text
  // that is not an integer counts as 0 (the epoch itself).
  static QDateTime ToDateTime(QStringView AText);
  // The same conversions of a value's text value, read where it lies
  // without copying it (a string's characters, a number's literal; any
  // other value's text converts to nothing and gives 0).
  static std::int32_t ToInt32(const TJsonValue& AValue);
  static std::int64_t ToInt64(const TJsonValue& AValue);
  static double ToDouble(const TJsonValue& AValue);
  static QDateTime ToDateTime(const TJsonValue& AValue);
  // True when the text equals "TRUE" without regard to case.
  static bool ToFlag(QStringView AText);
  // The integer before the first "." of a version number ("7.10.2" gives 7);
  // 0 when there is no "." or that text is not an integer.
  static std::int32_t ToMajorVersion(QStringView AVersionNumber);

  // Copy the value of the member AName of AObject into AField when the member
  // is present (its text, or that text as ToInt32 reads it); an absent member
  // leaves AField as it was.
  static void ReadText(const TJsonValue& AObject, QStringView AName, QString& AField);
  static void ReadInt32(const TJsonValue& AObject, QStringView AName, std::int32_t& AField);

  // The value at the end of APath below AObject, or nullptr when a member on
  // the way (or at the end) is absent. Raises EInvalidCast when a member on
  // the way is present but not an object (AObject itself included).
  static const TJsonValue* Resolve(const TJsonValue& AObject, std::span<const QStringView> APath);
  static const TJsonValue* Resolve(const TJsonValue& AObject, std::initializer_list<QStringView> APath)
  {
    return Resolve(AObject, std::span<const QStringView>(APath.begin(), APath.size()));
  }
  // Raises EInvalidCast naming the member when AValue is not an object.
  static void RequireObject(const TJsonValue& AValue, QStringView AName);
};

// One row of a reading table: the path of member names below the record's
// object (up to four steps) and what to do with the value found there.
template <class T> struct TJsonPathRule
{
  std::array<QStringView, 4> Path;
  void (*Apply)(T& ATarget, const TJsonValue& AValue);

  std::span<const QStringView> Steps() const
  {
    std::size_t LCount = 0;
    while (LCount < Path.size() && !Path[LCount].isEmpty())
      ++LCount;
    return std::span<const QStringView>(Path.data(), LCount);
  }
};

// Applies every rule of ARules, in order, to ATarget with the values found
// below AObject; rules whose member is absent are skipped.
template <class T>
void ApplyJsonPathRules(const TJsonValue& AObject, std::span<const TJsonPathRule<T>> ARules, T& ATarget)
{
  for (const TJsonPathRule<T>& LRule : ARules)
  {
    if (const TJsonValue* LValue = TJsonPath::Resolve(AObject, LRule.Steps()))
      LRule.Apply(ATarget, *LValue);
  }
}
