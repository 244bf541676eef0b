#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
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

// Texts stored one after another in one buffer; text I runs from the end of
// text I-1 to FEnds[I].
class TTextBuffer
{
public:
  int Count() const { return static_cast<int>(FEnds.size()); }
  QStringView At(int AIndex) const
  {
    const quint32 LBegin = AIndex == 0 ? 0 : FEnds[static_cast<size_t>(AIndex) - 1];
    return QStringView(FChars).mid(LBegin, FEnds[static_cast<size_t>(AIndex)] - LBegin);
  }
  void Append(QStringView AText);
  // The text of UTF-8 bytes, decoded straight into the buffer.
  void AppendUtf8(QByteArrayView AText);
  void Reserve(qsizetype ATexts, qsizetype AChars);
  // The texts in the order AOrder gives (AOrder[I] = the old position of the new text I).
  void Reorder(const std::vector<int>& AOrder);
  qsizetype Bytes() const;

private:
  QString FChars;
  std::vector<quint32> FEnds;
};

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
template <class F> void ForEachLine(QByteArrayView AText, F&& AOnLine)
{
  Detail::ForEachLine(AText, AOnLine);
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

// A decimal integer of the given width, 0 when the text is not one or does not fit.
int ToInt32(QStringView AText);
int ToInt32(QByteArrayView AText);
qint64 ToInt64(QStringView AText);
qint64 ToInt64(QByteArrayView AText);

// The text of a token: a copy of a QString's characters, or UTF-8 decoded.
inline QString ToText(QStringView AText)
{
  return AText.toString();
}
QString ToText(QByteArrayView AText);
}
