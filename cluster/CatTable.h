#pragma once

#include "Common/Utf8.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Column storage for the large "_cat" tables (index list, shard table):
// rows are kept by column, so that 100,000 rows cost a few arrays rather
// than 100,000 objects with their own strings.

// The values in the order AOrder gives: AOrder[I] is the old position of
// the new value I.
template <class T> void ReorderRows(std::vector<T>& AValues, const std::vector<int>& AOrder)
{
  std::vector<T> LResult;
  LResult.reserve(AOrder.size());
  for (const int LOld : AOrder)
    LResult.push_back(std::move(AValues[static_cast<size_t>(LOld)]));
  AValues = std::move(LResult);
}

// Texts stored one after another as UTF-8 bytes in one buffer (text I runs
// from the end of text I-1 to FEnds[I]), decoded only when asked for. A text
// whose bytes are not valid UTF-8 is stored as the text they decode to
// (each malformed sequence a replacement character), so that every stored
// text is valid UTF-8 and decodes as its bytes did.
class TUtf8Texts
{
public:
  int Count() const { return static_cast<int>(FEnds.size()); }
  QByteArrayView At(int AIndex) const
  {
    const quint32 LBegin = AIndex == 0 ? 0 : FEnds[static_cast<size_t>(AIndex) - 1];
    return QByteArrayView(FBytes.data() + LBegin, FEnds[static_cast<size_t>(AIndex)] - LBegin);
  }
  // The decoded text.
  QString Text(int AIndex) const { return Utf8ToText(At(AIndex)); }
  // What the caller knows of a text it appends: nothing (the text is
  // checked), that it is ASCII, or that it is valid UTF-8.
  enum class TKnown
  {
    Nothing,
    Ascii,
    ValidUtf8
  };
  void Append(QByteArrayView AText, TKnown AKnown = TKnown::Nothing);
  void Reserve(qsizetype ATexts, qsizetype ABytes);
  // The texts in the order AOrder gives (AOrder[I] = the old position of the new text I).
  void Reorder(const std::vector<int>& AOrder);
  // True while every text is ASCII.
  bool IsAscii() const { return FAscii; }
  qsizetype Bytes() const;

private:
  std::vector<char> FBytes;
  std::vector<quint32> FEnds;
  bool FAscii = true;
};

// Compares two valid UTF-8 texts in the order of their UTF-16 code units
// (the order of QString's operator<): negative, 0 or positive.
int CompareAsUtf16(QByteArrayView ALeft, QByteArrayView ARight);

// A column of texts that repeat (an index name over its shards, a node, a
// state): each distinct text is stored once, each row holds its number.
class TTextColumn
{
public:
  int Count() const { return static_cast<int>(FCodes.size()); }
  // The row's text; a reference to the one stored copy, so handing it on
  // as a QString costs no allocation.
  const QString& At(int ARow) const { return FDistinct[FCodes[static_cast<size_t>(ARow)]]; }
  quint32 Code(int ARow) const { return FCodes[static_cast<size_t>(ARow)]; }
  int DistinctCount() const { return static_cast<int>(FDistinct.size()); }
  const QString& Distinct(quint32 ACode) const { return FDistinct[ACode]; }
  // The longest text by number of characters; empty for no rows.
  QString Longest() const;
  void Reorder(const std::vector<int>& AOrder);
  qsizetype Bytes() const;

private:
  friend class TTextColumnBuilder;
  std::vector<QString> FDistinct;
  std::vector<quint32> FCodes;
};

// Fills a TTextColumn. The distinct texts are found by a hash of the text,
// with the last row's text tried first (rows of one value tend to come
// together). Texts given as UTF-8 are looked up by their bytes in a table of
// its own, and the bytes must stay valid while the builder lives (they are
// the response being parsed); one builder takes either kind of text, not
// both.
class TTextColumnBuilder
{
public:
  explicit TTextColumnBuilder(TTextColumn& AColumn) : FColumn(AColumn) {}
  void Append(QStringView AText);
  void AppendUtf8(QByteArrayView AText);
  void Reserve(qsizetype ARows) { FColumn.FCodes.reserve(static_cast<size_t>(ARows)); }

private:
  // A byte sequence seen, with the code of its text.
  struct TKey
  {
    QByteArrayView Bytes;
    quint32 Code = 0;
  };
  struct TSlot
  {
    quint32 Hash = 0;
    quint32 KeyPlusOne = 0; // 0: free
  };

  quint32 Add(QString AText);
  quint32 FindOrAddUtf8(QByteArrayView AText);
  void GrowSlots();

  TTextColumn& FColumn;
  // Texts: every distinct text (QStringView input), or only those holding
  // a replacement character (UTF-8 input: two malformed byte sequences may
  // decode to one text, while valid ones never do).
  QHash<QStringView, quint32> FByText;
  // UTF-8 input: open addressing over the byte sequences seen.
  std::vector<TSlot> FSlots;
  std::vector<TKey> FKeys;
  QByteArrayView FLastBytes;
  quint32 FLastCode = 0;
  bool FHasLast = false;
};

// Helpers shared by the parsers of the server's "_cat" tables. A table is
// read as a QString (QStringView) or as the response's UTF-8 bytes
// (QByteArrayView) by the same code: every character of code 32 or below is
// one byte in UTF-8, and no byte of a longer character is that low, so lines
// and tokens are the same in both.
namespace CatText
{
// The code of a character of either kind of text (a byte of UTF-8 as 0..255).
inline char16_t Code(QChar AChar)
{
  return AChar.unicode();
}
inline char16_t Code(char AChar)
{
  return static_cast<unsigned char>(AChar);
}

namespace Detail
{
template <class TView, class F> void ForEachLine(TView AText, F& AOnLine)
{
  const qsizetype LLength = AText.size();
  qsizetype LStart = 0;
  while (LStart < LLength)
  {
    qsizetype LEnd = LStart;
    while (LEnd < LLength && Code(AText[LEnd]) != u'\n' && Code(AText[LEnd]) != u'\r')
      ++LEnd;
    AOnLine(AText.sliced(LStart, LEnd - LStart));
    if (LEnd < LLength && Code(AText[LEnd]) == u'\r' && LEnd + 1 < LLength && Code(AText[LEnd + 1]) == u'\n')
      ++LEnd;
    LStart = LEnd + 1;
  }
}
} // namespace Detail

// Calls AOnLine for every line of AText (LF, CR LF or CR breaks; a final
// break does not make an empty last line) with a view of the line.
template <class F> void ForEachLine(QStringView AText, F&& AOnLine)
{
  Detail::ForEachLine(AText, AOnLine);
}
// The same for UTF-8 bytes, finding the breaks with memchr.
template <class F> void ForEachLine(QByteArrayView AText, F&& AOnLine)
{
  const char* LStart = AText.data();
  const char* const LEnd = LStart + AText.size();
  while (LStart < LEnd)
  {
    const void* LFeed = std::memchr(LStart, '\n', std::size_t(LEnd - LStart));
    const char* LLineEnd = LFeed ? static_cast<const char*>(LFeed) : LEnd;
    // A carriage return ends the line where it stands; one right before the
    // line feed is part of that one break.
    if (const void* LReturn = std::memchr(LStart, '\r', std::size_t(LLineEnd - LStart)))
    {
      const char* LAt = static_cast<const char*>(LReturn);
      AOnLine(QByteArrayView(LStart, LAt));
      LStart = LAt + 1 == LLineEnd && LFeed ? LLineEnd + 1 : LAt + 1;
      continue;
    }
    AOnLine(QByteArrayView(LStart, LLineEnd));
    LStart = LLineEnd + 1;
  }
}

// Splits ALine into the runs of characters above code 32. ATokens keeps its
// capacity between calls, so a parser reuses one vector for every line.
template <class TView> void Tokenize(TView ALine, std::vector<TView>& ATokens)
{
  ATokens.clear();
  const qsizetype LLength = ALine.size();
  qsizetype LPos = 0;
  while (LPos < LLength)
  {
    while (LPos < LLength && Code(ALine[LPos]) <= 32)
      ++LPos;
    const qsizetype LStart = LPos;
    while (LPos < LLength && Code(ALine[LPos]) > 32)
      ++LPos;
    if (LPos > LStart)
      ATokens.push_back(ALine.sliced(LStart, LPos - LStart));
  }
}

// AText without the characters of code 32 or below at its end.
template <class TView> TView TrimEnd(TView AText)
{
  qsizetype LLength = AText.size();
  while (LLength > 0 && Code(AText[LLength - 1]) <= 32)
    --LLength;
  return AText.first(LLength);
}

// True when AText is not empty and holds decimal digits only.
template <class TView> bool IsAllDigits(TView AText)
{
  if (AText.isEmpty())
    return false;
  for (qsizetype I = 0; I < AText.size(); ++I)
    if (Code(AText[I]) < u'0' || Code(AText[I]) > u'9')
      return false;
  return true;
}

namespace Detail
{
// A token of a table as a decimal integer of TInt's width: an optional
// sign, then ASCII digits; 0 for anything else or a value that does not fit.
template <class TInt, class TView> TInt ToInteger(TView AText)
{
  using TUnsigned = unsigned long long;
  qsizetype LPos = 0;
  bool LNegative = false;
  if (!AText.isEmpty() && (Code(AText[0]) == u'+' || Code(AText[0]) == u'-'))
  {
    LNegative = Code(AText[0]) == u'-';
    ++LPos;
  }
  if (LPos == AText.size())
    return 0;
  const TUnsigned LLimit = LNegative ? TUnsigned(std::numeric_limits<TInt>::max()) + 1
                                     : TUnsigned(std::numeric_limits<TInt>::max());
  TUnsigned LValue = 0;
  for (; LPos < AText.size(); ++LPos)
  {
    const char16_t LChar = Code(AText[LPos]);
    if (LChar < u'0' || LChar > u'9')
      return 0;
    const TUnsigned LDigit = LChar - u'0';
    if (LValue > (LLimit - LDigit) / 10)
      return 0;
    LValue = LValue * 10 + LDigit;
  }
  return LNegative ? static_cast<TInt>(0 - LValue) : static_cast<TInt>(LValue);
}
} // namespace Detail

// A decimal integer of the given width, 0 when the text is not one or does not fit.
template <class TView> int ToInt32(TView AText)
{
  return Detail::ToInteger<int>(AText);
}
template <class TView> qint64 ToInt64(TView AText)
{
  return Detail::ToInteger<qint64>(AText);
}

// A number of bytes as a table gives it when asked for bytes: digits only
// (at most 18, which cannot overflow). False for anything else, such as a
// size with a unit.
template <class TView> bool BareBytes(TView AText, double& ABytes)
{
  if (AText.isEmpty() || AText.size() > 18)
    return false;
  quint64 LValue = 0;
  for (qsizetype I = 0; I < AText.size(); ++I)
  {
    const unsigned LDigit = unsigned(Code(AText[I])) - u'0';
    if (LDigit > 9)
      return false;
    LValue = LValue * 10 + LDigit;
  }
  ABytes = double(LValue);
  return true;
}

// True when every byte is below 128.
bool IsAscii(QByteArrayView AText);
// The number of line feeds: the lines of a table, give or take one.
qsizetype CountLineFeeds(QByteArrayView AText);

// The lines of a table given as UTF-8 bytes, each split into its tokens at
// the characters of code 32 or below, as ForEachLine and Tokenize split
// them, in one pass that looks at 64 bytes at a time: each block gives the
// places where tokens start or end and where lines break, as bits, and the
// scanner visits those bits in order. Lines without a token are
// passed over:
//   CatText::TLineScanner Scanner(Bytes);
//   while (Scanner.Next())
//     ... Scanner.Count(), Scanner.Token(0) ...
class TLineScanner
{
public:
  // The tokens of a line that Token gives; Count tells all of them.
  static constexpr int MaxTokens = 16;

  explicit TLineScanner(QByteArrayView AText)
      : FText(AText.data()), FLength(static_cast<std::size_t>(AText.size()))
  {
  }

  // Moves to the next line that holds a token; false after the last one.
  bool Next()
  {
    FCount = 0;
    for (;;)
    {
      while (FEdges == 0 && FBreaks == 0)
      {
        if (FBlock != ~std::size_t(0) && FBlock + 64 >= FLength)
        {
          // The end of the text; a token still open ends with it.
          if (FOpen)
            CloseToken(FLength);
          FLineEnd = FLength;
          return FCount > 0;
        }
        Load(FBlock == ~std::size_t(0) ? 0 : FBlock + 64);
      }
      // The next edge of a token (starts and ends take turns), unless a line
      // break comes first. A break is blank: never inside a token, and after
      // the end of the token before it (an end at the break itself comes
      // first).
      const std::uint64_t LEdge = FEdges & (0 - FEdges);
      const std::uint64_t LBreaksFirst = FBreaks & (LEdge - 1);
      if (LBreaksFirst != 0)
      {
        FBreaks &= FBreaks - 1;
        if (FCount > 0)
        {
          FLineEnd = FBlock + static_cast<std::size_t>(std::countr_zero(LBreaksFirst));
          return true;
        }
        continue;
      }
      FEdges ^= LEdge;
      const std::size_t LPos = FBlock + static_cast<std::size_t>(std::countr_zero(LEdge));
      if (FOpen)
        CloseToken(std::min(LPos, FLength));
      else
      {
        if (FCount < MaxTokens)
          FTokens[FCount].Start = LPos;
        FOpen = true;
      }
    }
  }

  // The number of tokens of the line.
  int Count() const { return FCount; }
  // Token AIndex of the line (0 <= AIndex < min(Count(), MaxTokens)).
  QByteArrayView Token(std::size_t AIndex) const
  {
    const TToken& LToken = FTokens[AIndex];
    return QByteArrayView(FText + LToken.Start, qsizetype(LToken.Length));
  }
  QByteArrayView operator[](std::size_t AIndex) const { return Token(AIndex); }
  // The line from its first token to its end, line break excluded.
  QByteArrayView Line() const { return QByteArrayView(FText + FTokens[0].Start, FText + FLineEnd); }

private:
  struct TToken
  {
    std::size_t Start;
    std::size_t Length;
  };

  void CloseToken(std::size_t AEnd)
  {
    if (FCount < MaxTokens)
      FTokens[FCount].Length = AEnd - FTokens[FCount].Start;
    ++FCount;
    FOpen = false;
  }

  // Classifies the 64 bytes from ABlock on (past the end of the text, as
  // blanks) and sets the events of the block.
  void Load(std::size_t ABlock);

  const char* FText;
  std::size_t FLength;
  std::size_t FLineEnd = 0;
  std::size_t FBlock = ~std::size_t(0);
  // The bits of the block not visited yet: bytes where a token starts or
  // (blanks) where one ends, and line breaks.
  std::uint64_t FEdges = 0;
  std::uint64_t FBreaks = 0;
  // Whether the byte before the block is blank (the text's start counts as one).
  std::uint64_t FBlankBefore = 1;
  bool FOpen = false; // a token has started and not ended
  int FCount = 0;
  TToken FTokens[MaxTokens] = {};
};

// The text of a token: a copy of a QString's characters, or UTF-8 decoded.
inline QString ToText(QStringView AText)
{
  return AText.toString();
}
QString ToText(QByteArrayView AText);
}
