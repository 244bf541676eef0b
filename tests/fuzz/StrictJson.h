#pragma once

// An independent check of the JSON grammar of RFC 8259, written for the fuzz
// targets to hold the JSON layer against: exactly one value, white space
// around it allowed, strict UTF-8 throughout (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF), any \uXXXX escape allowed (the grammar
// allows a lone surrogate escape). It only answers valid or not, and how
// deeply arrays and objects nest.

#include <cstddef>
#include <cstdint>

namespace StrictJson
{
struct TResult
{
  bool Valid = false;
  int MaxDepth = 0; // deepest nesting of arrays and objects reached
};

class TChecker
{
public:
  TChecker(const std::uint8_t* AData, std::size_t ASize) : FData(AData), FSize(ASize) {}

  TResult Check()
  {
    TResult Result;
    SkipSpace();
    Result.Valid = Value(0) && (SkipSpace(), FPos == FSize);
    Result.MaxDepth = FMaxDepth;
    return Result;
  }

private:
  // Deeper than the JSON layer goes (1024), shallow enough for the stack.
  static constexpr int DepthLimit = 2000;

  bool AtEnd() const { return FPos >= FSize; }
  std::uint8_t Peek() const { return FData[FPos]; }

  void SkipSpace()
  {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++FPos;
  }

  bool Literal(const char* AWord)
  {
    for (; *AWord; ++AWord, ++FPos)
      if (AtEnd() || Peek() != static_cast<std::uint8_t>(*AWord))
        return false;
    return true;
  }

  bool Digits()
  {
    const std::size_t Start = FPos;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
      ++FPos;
    return FPos > Start;
  }

  bool Number()
  {
    if (!AtEnd() && Peek() == '-')
      ++FPos;
    if (AtEnd())
      return false;
    if (Peek() == '0')
      ++FPos;
    else if (Peek() >= '1' && Peek() <= '9')
      Digits();
    else
      return false;
    if (!AtEnd() && Peek() == '.')
    {
      ++FPos;
      if (!Digits())
        return false;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E'))
    {
      ++FPos;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-'))
        ++FPos;
      if (!Digits())
        return false;
    }
    return true;
  }

  static bool IsHex(std::uint8_t AByte)
  {
    return (AByte >= '0' && AByte <= '9') || (AByte >= 'a' && AByte <= 'f') || (AByte >= 'A' && AByte <= 'F');
  }

  // One UTF-8 sequence of two to four bytes starting at FPos (well-formed as
  // in Unicode's table of well-formed byte sequences).
  bool Utf8Sequence()
  {
    const std::uint8_t Lead = Peek();
    int Count = 0;
    std::uint8_t Low = 0x80, High = 0xBF; // the range of the second byte
    if (Lead >= 0xC2 && Lead <= 0xDF)
      Count = 1;
    else if (Lead >= 0xE0 && Lead <= 0xEF)
    {
      Count = 2;
      if (Lead == 0xE0)
        Low = 0xA0;
      else if (Lead == 0xED)
        High = 0x9F;
    }
    else if (Lead >= 0xF0 && Lead <= 0xF4)
    {
      Count = 3;
      if (Lead == 0xF0)
        Low = 0x90;
      else if (Lead == 0xF4)
        High = 0x8F;
    }
    else
      return false;
    ++FPos;
    for (int I = 0; I < Count; ++I, ++FPos)
    {
      if (AtEnd())
        return false;
      const std::uint8_t Byte = Peek();
      if (I == 0 ? (Byte < Low || Byte > High) : (Byte < 0x80 || Byte > 0xBF))
        return false;
    }
    return true;
  }

  bool String()
  {
    ++FPos; // the opening quote
    while (!AtEnd())
    {
      const std::uint8_t Byte = Peek();
      if (Byte == '"')
      {
        ++FPos;
        return true;
      }
      if (Byte < 0x20)
        return false;
      if (Byte == '\\')
      {
        ++FPos;
        if (AtEnd())
          return false;
        const std::uint8_t Escape = Peek();
        ++FPos;
        if (Escape == 'u')
        {
          for (int I = 0; I < 4; ++I, ++FPos)
            if (AtEnd() || !IsHex(Peek()))
              return false;
        }
        else if (Escape != '"' && Escape != '\\' && Escape != '/' && Escape != 'b' && Escape != 'f' && Escape != 'n' &&
                 Escape != 'r' && Escape != 't')
          return false;
      }
      else if (Byte < 0x80)
        ++FPos;
      else if (!Utf8Sequence())
        return false;
    }
    return false;
  }

  bool Value(int ADepth)
  {
    if (AtEnd())
      return false;
    switch (Peek())
    {
    case '{':
    case '[':
      return Container(ADepth + 1);
    case '"':
      return String();
    case 't':
      return Literal("true");
    case 'f':
      return Literal("false");
    case 'n':
      return Literal("null");
    default:
      return Number();
    }
  }

  bool Container(int ADepth)
  {
    if (ADepth > FMaxDepth)
      FMaxDepth = ADepth;
    if (ADepth > DepthLimit)
      return false;
    const bool Object = Peek() == '{';
    const std::uint8_t Close = Object ? '}' : ']';
    ++FPos;
    SkipSpace();
    if (!AtEnd() && Peek() == Close)
    {
      ++FPos;
      return true;
    }
    while (true)
    {
      if (Object)
      {
        if (AtEnd() || Peek() != '"' || !String())
          return false;
        SkipSpace();
        if (AtEnd() || Peek() != ':')
          return false;
        ++FPos;
        SkipSpace();
      }
      if (!Value(ADepth))
        return false;
      SkipSpace();
      if (AtEnd())
        return false;
      if (Peek() == Close)
      {
        ++FPos;
        return true;
      }
      if (Peek() != ',')
        return false;
      ++FPos;
      SkipSpace();
    }
  }

  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
  int FMaxDepth = 0;
};

inline TResult Check(const std::uint8_t* AData, std::size_t ASize)
{
  return TChecker(AData, ASize).Check();
}
} // namespace StrictJson
