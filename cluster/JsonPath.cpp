/*
 * Converts JSON texts and values to integers, doubles, dates and flags, and follows member names
 * into nested objects. Number syntax is left to TJsonNumber and the value's scalar view; the
 * functions here add the fallback to 0. The 32-bit conversions and the dates all go through
 * ToInt64, so they share its rules.
 */
#include "cluster/JsonPath.h"

#include "Common/Exceptions.h"
#include "Common/JsonNumber.h"

#include <limits>

bool TJsonPath::TryToInt64(QStringView AText, std::int64_t& AValue)
{
  return TJsonNumber::ToInt64(AText.utf16(), std::size_t(AText.size()), AValue);
}

std::int64_t TJsonPath::ToInt64(QStringView AText)
{
  std::int64_t LValue = 0;
  return TryToInt64(AText, LValue) ? LValue : 0;
}

std::int32_t TJsonPath::ToInt32(QStringView AText)
{
  return FitInt32(ToInt64(AText));
}

std::int32_t TJsonPath::FitInt32(std::int64_t AValue)
{
  // 2147483647 passes, while 2147483648 gives 0 instead of wrapping to a negative number.
  if (AValue < std::numeric_limits<std::int32_t>::min() || AValue > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(AValue);
}

bool TJsonPath::IsJsonNumber(QStringView AText)
{
  return TJsonNumber::IsLiteral(AText.utf16(), std::size_t(AText.size()));
}

double TJsonPath::ToDouble(QStringView AText)
{
  double LValue = 0;
  return TJsonNumber::ToDouble(AText.utf16(), std::size_t(AText.size()), LValue) ? LValue : 0;
}

QDateTime TJsonPath::ToDateTime(QStringView AText)
{
  return QDateTime::fromMSecsSinceEpoch(ToInt64(AText), Qt::UTC);
}

std::int64_t TJsonPath::ToInt64(const TJsonValue& AValue)
{
  std::int64_t LValue = 0;
  // The string "42" and the number 42 both give 42; for other kinds the scalar view is not asked.
  if ((AValue.IsNumber() || AValue.IsString()) && AValue.ScalarView().ToInt64(LValue))
    return LValue;
  return 0;
}

std::int32_t TJsonPath::ToInt32(const TJsonValue& AValue)
{
  return FitInt32(ToInt64(AValue));
}

double TJsonPath::ToDouble(const TJsonValue& AValue)
{
  double LValue = 0;
  if ((AValue.IsNumber() || AValue.IsString()) && AValue.ScalarView().ToDouble(LValue))
    return LValue;
  return 0;
}

QDateTime TJsonPath::ToDateTime(const TJsonValue& AValue)
{
  return QDateTime::fromMSecsSinceEpoch(ToInt64(AValue), Qt::UTC);
}

bool TJsonPath::ToFlag(QStringView AText)
{
  return AText.compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

std::int32_t TJsonPath::ToMajorVersion(QStringView AVersionNumber)
{
  // "8.0.0-rc1" gives 8, but a bare "8" gives 0.
  const qsizetype LDot = AVersionNumber.indexOf(u'.');
  if (LDot < 0)
    return 0;
  return ToInt32(AVersionNumber.left(LDot));
}

void TJsonPath::ReadText(const TJsonValue& AObject, QStringView AName, QString& AField)
{
  if (const TJsonValue* LValue = AObject.Find(AName))
    AField = LValue->Text();
}

void TJsonPath::ReadInt32(const TJsonValue& AObject, QStringView AName, std::int32_t& AField)
{
  // A member that is present but does not convert overwrites AField with 0; only an absent one
  // keeps the default.
  if (const TJsonValue* LValue = AObject.Find(AName))
    AField = ToInt32(*LValue);
}

void TJsonPath::RequireObject(const TJsonValue& AValue, QStringView AName)
{
  if (!AValue.IsObject())
    throw EInvalidCast(QStringLiteral("Member \"%1\" is not an object").arg(AName));
}

const TJsonValue* TJsonPath::Resolve(const TJsonValue& AObject, std::span<const QStringView> APath)
{
  const TJsonValue* LCurrent = &AObject;
  // The name of the value about to be checked, for the error text: if "jvm" holds a number, the
  // step to "mem" raises an error naming "jvm".
  QStringView LName = u"(root)";
  for (const QStringView& LStep : APath)
  {
    // Checked before each descent only, so the final value may be of any kind, and an empty path
    // returns AObject unchecked.
    RequireObject(*LCurrent, LName);
    LCurrent = LCurrent->Find(LStep);
    if (!LCurrent)
      return nullptr;
    LName = LStep;
  }
  return LCurrent;
}
