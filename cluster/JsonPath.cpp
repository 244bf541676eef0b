#include "cluster/JsonPath.h"

#include "Common/Exceptions.h"

#include <charconv>
#include <limits>

bool TJsonPath::TryToInt64(QStringView AText, std::int64_t& AValue)
{
  qsizetype LPos = 0;
  const qsizetype LLength = AText.size();
  bool LNegative = false;
  if (LPos < LLength && (AText[LPos] == u'-' || AText[LPos] == u'+'))
  {
    LNegative = AText[LPos] == u'-';
    ++LPos;
  }
  if (LPos == LLength)
    return false;
  // Accumulate as a negative number so that the most negative value fits.
  std::int64_t LResult = 0;
  constexpr std::int64_t CMin = std::numeric_limits<std::int64_t>::min();
  for (; LPos < LLength; ++LPos)
  {
    const char16_t LChar = AText[LPos].unicode();
    if (LChar < u'0' || LChar > u'9')
      return false;
    const int LDigit = LChar - u'0';
    if (LResult < (CMin + LDigit) / 10)
      return false;
    LResult = LResult * 10 - LDigit;
  }
  if (!LNegative)
  {
    if (LResult == CMin)
      return false;
    LResult = -LResult;
  }
  AValue = LResult;
  return true;
}

std::int64_t TJsonPath::ToInt64(QStringView AText)
{
  std::int64_t LValue = 0;
  return TryToInt64(AText, LValue) ? LValue : 0;
}

std::int32_t TJsonPath::ToInt32(QStringView AText)
{
  std::int64_t LValue = 0;
  if (!TryToInt64(AText, LValue))
    return 0;
  if (LValue < std::numeric_limits<std::int32_t>::min() || LValue > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(LValue);
}

bool TJsonPath::IsJsonNumber(QStringView AText)
{
  // number = [ minus ] int [ frac ] [ exp ]  (RFC 8259, section 6)
  const qsizetype LLength = AText.size();
  qsizetype LPos = 0;
  auto IsDigit = [&](qsizetype APos) { return APos < LLength && AText[APos] >= u'0' && AText[APos] <= u'9'; };
  if (LPos < LLength && AText[LPos] == u'-')
    ++LPos;
  if (!IsDigit(LPos))
    return false;
  if (AText[LPos] == u'0')
    ++LPos;
  else
    while (IsDigit(LPos))
      ++LPos;
  if (LPos < LLength && AText[LPos] == u'.')
  {
    ++LPos;
    if (!IsDigit(LPos))
      return false;
    while (IsDigit(LPos))
      ++LPos;
  }
  if (LPos < LLength && (AText[LPos] == u'e' || AText[LPos] == u'E'))
  {
    ++LPos;
    if (LPos < LLength && (AText[LPos] == u'+' || AText[LPos] == u'-'))
      ++LPos;
    if (!IsDigit(LPos))
      return false;
    while (IsDigit(LPos))
      ++LPos;
  }
  return LPos == LLength;
}

double TJsonPath::ToDouble(QStringView AText)
{
  if (!IsJsonNumber(AText))
    return 0;
  // The text is plain ASCII now; from_chars reads it without any locale.
  char LBuffer[64];
  std::string LLong;
  const char* LBegin = LBuffer;
  const qsizetype LLength = AText.size();
  if (LLength < static_cast<qsizetype>(sizeof(LBuffer)))
  {
    for (qsizetype I = 0; I < LLength; ++I)
      LBuffer[I] = static_cast<char>(AText[I].unicode());
  }
  else
  {
    LLong = AText.toLatin1().toStdString();
    LBegin = LLong.data();
  }
  double LValue = 0;
  const auto LResult = std::from_chars(LBegin, LBegin + LLength, LValue);
  if (LResult.ec != std::errc() || LResult.ptr != LBegin + LLength)
    return 0;
  return LValue;
}

QDateTime TJsonPath::ToDateTime(QStringView AText)
{
  return QDateTime::fromMSecsSinceEpoch(ToInt64(AText), Qt::UTC);
}

std::int64_t TJsonPath::ToInt64(const TJsonValue& AValue)
{
  std::int64_t LValue = 0;
  if ((AValue.IsNumber() || AValue.IsString()) && AValue.ScalarView().ToInt64(LValue))
    return LValue;
  return 0;
}

std::int32_t TJsonPath::ToInt32(const TJsonValue& AValue)
{
  const std::int64_t LValue = ToInt64(AValue);
  if (LValue < std::numeric_limits<std::int32_t>::min() || LValue > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<std::int32_t>(LValue);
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
  QStringView LName = u"(root)";
  for (const QStringView& LStep : APath)
  {
    RequireObject(*LCurrent, LName);
    LCurrent = LCurrent->Find(LStep);
    if (!LCurrent)
      return nullptr;
    LName = LStep;
  }
  return LCurrent;
}
