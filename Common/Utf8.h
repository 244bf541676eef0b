#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstddef>

// The offset of the first byte of AText that is not part of valid UTF-8
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF), or
// ASize when all of it is valid.
inline std::size_t FirstInvalidUtf8(const char* AText, std::size_t ASize)
{
  const unsigned char* P = reinterpret_cast<const unsigned char*>(AText);
  std::size_t I = 0;
  while (I < ASize)
  {
    const unsigned char C = P[I];
    if (C < 0x80)
    {
      ++I;
      continue;
    }
    std::size_t LLength = 0;
    unsigned char LLow = 0x80, LHigh = 0xBF;
    if (C >= 0xC2 && C <= 0xDF)
      LLength = 2;
    else if (C >= 0xE0 && C <= 0xEF)
    {
      LLength = 3;
      if (C == 0xE0)
        LLow = 0xA0;
      else if (C == 0xED)
        LHigh = 0x9F;
    }
    else if (C >= 0xF0 && C <= 0xF4)
    {
      LLength = 4;
      if (C == 0xF0)
        LLow = 0x90;
      else if (C == 0xF4)
        LHigh = 0x8F;
    }
    else
      return I;
    if (I + LLength > ASize || P[I + 1] < LLow || P[I + 1] > LHigh)
      return I;
    for (std::size_t K = 2; K < LLength; ++K)
      if ((P[I + K] & 0xC0) != 0x80)
        return I;
    I += LLength;
  }
  return ASize;
}

// The characters of UTF-8 bytes, every one of them kept (malformed
// sequences become replacement characters). QString::fromUtf8 drops a
// byte-order mark at the start of what it is given, but within a text (a
// name, a string's characters) U+FEFF is a character like any other.
inline QString Utf8ToText(QByteArrayView AText)
{
  if (!AText.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(AText);
  QStringDecoder LDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return LDecoder.decode(AText);
}

// AText without the byte-order mark at its start, when it has one: what a
// whole answer decoded into text holds.
inline QByteArrayView WithoutByteOrderMark(QByteArrayView AText)
{
  return AText.startsWith("\xEF\xBB\xBF") ? AText.sliced(3) : AText;
}
