#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

// Number texts as JSON writes them, read from characters of any width (the
// UTF-8 bytes of a parsed text or the UTF-16 units of a QString) without a
// copy and without regard to the locale.
class TJsonNumber
{
public:
  // The number grammar of RFC 8259: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  template <class TChar> static bool IsLiteral(const TChar* AText, std::size_t ASize)
  {
    const TChar* P = AText;
    const TChar* const End = AText + ASize;
    const auto Digit = [](TChar AChar) { return unsigned(AChar) - '0' < 10u; };
    if (P < End && *P == '-')
      ++P;
    if (P == End)
      return false;
    if (*P == '0')
      ++P;
    else if (unsigned(*P) - '1' < 9u)
      do
        ++P;
      while (P < End && Digit(*P));
    else
      return false;
    if (P == End)
      return true;
    if (*P == '.')
    {
      const TChar* LDigits = ++P;
      while (P < End && Digit(*P))
        ++P;
      if (P == LDigits)
        return false;
      if (P == End)
        return true;
    }
    if (*P == 'e' || *P == 'E')
    {
      ++P;
      if (P < End && (*P == '+' || *P == '-'))
        ++P;
      const TChar* LDigits = P;
      while (P < End && Digit(*P))
        ++P;
      return P != LDigits && P == End;
    }
    return false;
  }

  // A decimal integer: an optional sign ("-" or "+") and digits only, within
  // 64 bits. False, and AValue untouched, for anything else.
  template <class TChar> static bool ToInt64(const TChar* AText, std::size_t ASize, std::int64_t& AValue)
  {
    std::size_t LPos = 0;
    bool LNegative = false;
    if (LPos < ASize && (AText[LPos] == '-' || AText[LPos] == '+'))
    {
      LNegative = AText[LPos] == '-';
      ++LPos;
    }
    if (LPos == ASize)
      return false;
    // Accumulated as a negative number so that the most negative value fits.
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    std::int64_t LResult = 0;
    for (; LPos < ASize; ++LPos)
    {
      const unsigned LDigit = unsigned(AText[LPos]) - '0';
      if (LDigit > 9)
        return false;
      if (LResult < (Min + int(LDigit)) / 10)
        return false;
      LResult = LResult * 10 - int(LDigit);
    }
    if (!LNegative)
    {
      if (LResult == Min)
        return false;
      LResult = -LResult;
    }
    AValue = LResult;
    return true;
  }

  // A number in the grammar above as the nearest double, "." whatever the
  // locale; false, and AValue untouched, for anything else and for numbers
  // beyond a double's range.
  template <class TChar> static bool ToDouble(const TChar* AText, std::size_t ASize, double& AValue)
  {
    if (!IsLiteral(AText, ASize))
      return false;
    if constexpr (sizeof(TChar) == 1)
      return FromChars(reinterpret_cast<const char*>(AText), ASize, AValue);
    else
    {
      // A literal is plain ASCII.
      char LShort[64];
      std::string LLong;
      char* LBuffer = LShort;
      if (ASize > sizeof(LShort))
      {
        LLong.resize(ASize);
        LBuffer = LLong.data();
      }
      for (std::size_t I = 0; I < ASize; ++I)
        LBuffer[I] = char(AText[I]);
      return FromChars(LBuffer, ASize, AValue);
    }
  }

private:
  static bool FromChars(const char* AText, std::size_t ASize, double& AValue)
  {
    double LValue = 0;
    const auto LResult = std::from_chars(AText, AText + ASize, LValue);
    if (LResult.ec != std::errc() || LResult.ptr != AText + ASize)
      return false;
    AValue = LValue;
    return true;
  }
};
