#pragma once

#include "Common/Exceptions.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <concepts>
#include <initializer_list>
#include <type_traits>

// One argument of Format. It converts implicitly from the kinds of value that
// the program's messages take, so a call reads
//   Format("Exception Loading Data For Index %s: %s", {AIndexName, E.Message()})
// A TFormatArg only refers to text it was made from (it copies no string), so
// it is meant to live inside the argument list of one call and nowhere else.
class TFormatArg
{
public:
  enum class TKind : unsigned char { Text, Utf8, Latin1, Signed, Unsigned, Double, Boolean };

  TFormatArg(const QString& AValue) noexcept : FKind(TKind::Text), FText(AValue) {}
  TFormatArg(QStringView AValue) noexcept : FKind(TKind::Text), FText(AValue) {}
  // UTF-8 text; a null pointer reads as an empty text.
  TFormatArg(const char* AValue) noexcept : FKind(TKind::Utf8), FUtf8(AValue ? AValue : "") {}
  TFormatArg(QLatin1String AValue) noexcept : FKind(TKind::Latin1), FLatin1(AValue) {}

  // Every integer type except bool and the character types.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
  TFormatArg(T AValue) noexcept : FSize(static_cast<unsigned char>(sizeof(T)))
  {
    if constexpr (std::is_signed_v<T>)
    {
      FKind = TKind::Signed;
      FSigned = static_cast<long long>(AValue);
    }
    else
    {
      FKind = TKind::Unsigned;
      FUnsigned = static_cast<unsigned long long>(AValue);
    }
  }

  template <std::floating_point T>
  TFormatArg(T AValue) noexcept : FKind(TKind::Double), FDouble(static_cast<double>(AValue))
  {
  }

  // Only a real bool (a pointer never turns into one here).
  template <typename T>
    requires std::same_as<T, bool>
  TFormatArg(T AValue) noexcept : FKind(TKind::Boolean), FBoolean(AValue)
  {
  }

  TKind Kind() const noexcept { return FKind; }

private:
  friend class TFormatter;

  TKind FKind;
  unsigned char FSize = 0;  // bytes of the integer type given, for %u and %x of negative values
  QStringView FText;
  const char* FUtf8 = nullptr;
  QLatin1String FLatin1;
  union
  {
    long long FSigned;
    unsigned long long FUnsigned;
    double FDouble;
    bool FBoolean = false;
  };
};

// Formats AFormat with AArgs the way the program's message texts are written:
//   %s text (".n" keeps at most n characters); a bool gives "True" or "False"
//   %d signed decimal, %u unsigned decimal, %x / %X hexadecimal in upper case
//      (".n" gives at least n digits, zero-padded; a negative value under %u or
//      %x is taken as the two's complement of its own type)
//   %f fixed-point with ".n" decimals (2 when not given), "." whatever the locale;
//      an integer argument is accepted and converted
//   %% one "%"
// Each conversion may carry "-" (align left) and a width (padded with blanks).
// The conversion letters may be upper or lower case. Arguments beyond those the
// format uses are ignored. A missing argument, an argument of the wrong kind or
// an unknown conversion raises EConvertError.
QString Format(const QString& AFormat, std::initializer_list<TFormatArg> AArgs);
