#include "cluster/CatTable.h"

#include "Common/Utf8.h"

#include <QStringDecoder>

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
using CatText::IsAscii;

// Appends the UTF-8 bytes decoded to AOut (malformed sequences become
// replacement characters, as QString::fromUtf8 makes them).
void AppendDecoded(QString& AOut, QByteArrayView AText)
{
  const qsizetype LOld = AOut.size();
  if (IsAscii(AText))
  {
    AOut.resize(LOld + AText.size());
    QChar* LOut = AOut.data() + LOld;
    for (const char LByte : AText)
      *LOut++ = QChar(static_cast<ushort>(static_cast<unsigned char>(LByte)));
    return;
  }
  // Stateless: a sequence cut off at the end of the token is a replacement
  // character, as QString::fromUtf8 makes it, not held back for more bytes. A
  // byte-order mark at the token's start is a character of the token.
  QStringDecoder LDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  AOut.resize(LOld + LDecoder.requiredSpace(AText.size()));
  QChar* LEnd = LDecoder.appendToBuffer(AOut.data() + LOld, AText);
  AOut.truncate(LEnd - AOut.constData());
}
} // namespace

// ---- TUtf8Texts -------------------------------------------------------------

void TUtf8Texts::Append(QByteArrayView AText, TKnown AKnown)
{
  if (AKnown != TKnown::Ascii && !CatText::IsAscii(AText))
  {
    FAscii = false;
    if (AKnown == TKnown::Nothing &&
        FirstInvalidUtf8(AText.data(), static_cast<std::size_t>(AText.size())) < static_cast<std::size_t>(AText.size()))
    {
      // Stored as the text it decodes to (see the class comment).
      const QByteArray LValid = CatText::ToText(AText).toUtf8();
      FBytes.insert(FBytes.end(), LValid.begin(), LValid.end());
      FEnds.push_back(static_cast<quint32>(FBytes.size()));
      return;
    }
  }
  const std::size_t LAt = FBytes.size();
  FBytes.resize(LAt + static_cast<std::size_t>(AText.size()));
  if (!AText.isEmpty())
    std::memcpy(FBytes.data() + LAt, AText.data(), static_cast<std::size_t>(AText.size()));
  FEnds.push_back(static_cast<quint32>(FBytes.size()));
}

void TUtf8Texts::Reserve(qsizetype ATexts, qsizetype ABytes)
{
  FEnds.reserve(static_cast<size_t>(ATexts));
  FBytes.reserve(static_cast<size_t>(ABytes));
}

void TUtf8Texts::Reorder(const std::vector<int>& AOrder)
{
  TUtf8Texts LResult;
  LResult.Reserve(static_cast<qsizetype>(AOrder.size()), static_cast<qsizetype>(FBytes.size()));
  for (const int LOld : AOrder)
  {
    const QByteArrayView LText = At(LOld);
    LResult.FBytes.insert(LResult.FBytes.end(), LText.begin(), LText.end());
    LResult.FEnds.push_back(static_cast<quint32>(LResult.FBytes.size()));
  }
  LResult.FAscii = FAscii;
  *this = std::move(LResult);
}

qsizetype TUtf8Texts::Bytes() const
{
  return qsizetype(FBytes.capacity() + FEnds.capacity() * sizeof(quint32));
}

int CompareAsUtf16(QByteArrayView ALeft, QByteArrayView ARight)
{
  const qsizetype LCommon = std::min(ALeft.size(), ARight.size());
  qsizetype LAt = 0;
  while (LAt < LCommon && ALeft[LAt] == ARight[LAt])
    ++LAt;
  if (LAt == LCommon)
    return ALeft.size() < ARight.size() ? -1 : (ALeft.size() > ARight.size() ? 1 : 0);
  // Both texts have the same characters before the first byte that
  // differs, so the character holding it starts at the same place in both.
  // Byte order is the order of code points, and that is the order of UTF-16
  // code units but for one range: a character above U+FFFF (four bytes, a
  // surrogate pair in UTF-16) comes before U+E000..U+FFFF (lead byte EE or EF).
  const auto LLeft = static_cast<unsigned char>(ALeft[LAt]);
  const auto LRight = static_cast<unsigned char>(ARight[LAt]);
  qsizetype LStart = LAt;
  while (LStart > 0 && (static_cast<unsigned char>(ALeft[LStart]) & 0xC0) == 0x80)
    --LStart;
  if (LStart == LAt)
  {
    const bool LLeftAbove = LLeft >= 0xF0;
    const bool LRightAbove = LRight >= 0xF0;
    const bool LLeftHigh = LLeft == 0xEE || LLeft == 0xEF;
    const bool LRightHigh = LRight == 0xEE || LRight == 0xEF;
    if (LLeftAbove && LRightHigh)
      return -1;
    if (LRightAbove && LLeftHigh)
      return 1;
  }
  return LLeft < LRight ? -1 : 1;
}

// ---- TTextColumn ------------------------------------------------------------

QString TTextColumn::Longest() const
{
  const QString* LLongest = nullptr;
  for (const QString& LText : FDistinct)
    if (!LLongest || LText.size() > LLongest->size())
      LLongest = &LText;
  return LLongest ? *LLongest : QString();
}

void TTextColumn::Reorder(const std::vector<int>& AOrder)
{
  ReorderRows(FCodes, AOrder);
}

qsizetype TTextColumn::Bytes() const
{
  qsizetype LBytes = qsizetype(FCodes.capacity() * sizeof(quint32) + FDistinct.capacity() * sizeof(QString));
  for (const QString& LText : FDistinct)
    LBytes += LText.capacity() * qsizetype(sizeof(QChar));
  return LBytes;
}

// ---- TTextColumnBuilder -----------------------------------------------------

quint32 TTextColumnBuilder::Add(QString AText)
{
  // Row numbers are 32 bits wide, so are the codes: there are never more
  // distinct texts than rows.
  const auto LCode = static_cast<quint32>(FColumn.FDistinct.size());
  FColumn.FDistinct.push_back(std::move(AText));
  return LCode;
}

void TTextColumnBuilder::Append(QStringView AText)
{
  quint32 LCode;
  if (FHasLast && FColumn.FDistinct[FLastCode] == AText)
    LCode = FLastCode;
  else
  {
    const auto LFound = FByText.constFind(AText);
    if (LFound != FByText.cend())
      LCode = *LFound;
    else
    {
      LCode = Add(AText.toString());
      // The key views the stored text, whose characters never move (the
      // vector moves QString objects, not their data).
      FByText.insert(QStringView(FColumn.FDistinct.back()), LCode);
    }
  }
  FColumn.FCodes.push_back(LCode);
  FLastCode = LCode;
  FHasLast = true;
}

void TTextColumnBuilder::GrowSlots()
{
  std::vector<TSlot> LOld = std::move(FSlots);
  FSlots.assign(std::max<size_t>(64, LOld.size() * 2), TSlot());
  const size_t LMask = FSlots.size() - 1;
  for (const TSlot& LSlot : LOld)
    if (LSlot.KeyPlusOne != 0)
    {
      size_t LAt = LSlot.Hash & LMask;
      while (FSlots[LAt].KeyPlusOne != 0)
        LAt = (LAt + 1) & LMask;
      FSlots[LAt] = LSlot;
    }
}

quint32 TTextColumnBuilder::FindOrAddUtf8(QByteArrayView AText)
{
  if ((FKeys.size() + 1) * 2 > FSlots.size())
    GrowSlots();
  // Seeded per process, so that no server can pick names that all collide.
  const auto LHash = static_cast<quint32>(qHash(AText, QHashSeed::globalSeed()));
  const size_t LMask = FSlots.size() - 1;
  size_t LAt = LHash & LMask;
  for (; FSlots[LAt].KeyPlusOne != 0; LAt = (LAt + 1) & LMask)
  {
    const TKey& LKey = FKeys[FSlots[LAt].KeyPlusOne - 1];
    if (FSlots[LAt].Hash == LHash && LKey.Bytes == AText)
      return LKey.Code;
  }

  QString LText;
  AppendDecoded(LText, AText);
  quint32 LCode;
  const auto LSame =
      LText.contains(QChar::ReplacementCharacter) ? FByText.constFind(QStringView(LText)) : FByText.cend();
  if (LSame != FByText.cend())
    LCode = *LSame;
  else
  {
    const bool LReplaced = LText.contains(QChar::ReplacementCharacter);
    LCode = Add(std::move(LText));
    if (LReplaced)
      FByText.insert(QStringView(FColumn.FDistinct.back()), LCode);
  }
  FSlots[LAt] = TSlot{LHash, static_cast<quint32>(FKeys.size() + 1)};
  FKeys.push_back(TKey{AText, LCode});
  return LCode;
}

void TTextColumnBuilder::AppendUtf8(QByteArrayView AText)
{
  quint32 LCode;
  if (FHasLast && FLastBytes == AText)
    LCode = FLastCode;
  else
  {
    // A column of a few texts (a health, a state) looks them over before hashing.
    const TKey* LFound = nullptr;
    if (FKeys.size() <= 4)
      for (const TKey& LKey : FKeys)
        if (LKey.Bytes == AText)
        {
          LFound = &LKey;
          break;
        }
    LCode = LFound ? LFound->Code : FindOrAddUtf8(AText);
  }
  FColumn.FCodes.push_back(LCode);
  FLastBytes = AText.isNull() ? QByteArrayView("", 0) : AText;
  FLastCode = LCode;
  FHasLast = true;
}

// ---- CatText ----------------------------------------------------------------

namespace CatText
{
bool IsAscii(QByteArrayView AText)
{
  const char* LData = AText.data();
  const qsizetype LSize = AText.size();
  qsizetype I = 0;
  std::uint64_t LHigh = 0;
  for (; I + 8 <= LSize; I += 8)
  {
    std::uint64_t LWord;
    std::memcpy(&LWord, LData + I, 8);
    LHigh |= LWord;
  }
  for (; I < LSize; ++I)
    LHigh |= static_cast<unsigned char>(LData[I]);
  return (LHigh & 0x8080808080808080ull) == 0;
}

qsizetype CountLineFeeds(QByteArrayView AText)
{
  qsizetype LCount = 0;
  const char* LAt = AText.data();
  const char* const LEnd = LAt + AText.size();
  while (LAt < LEnd && (LAt = static_cast<const char*>(std::memchr(LAt, '\n', std::size_t(LEnd - LAt)))))
  {
    ++LCount;
    ++LAt;
  }
  return LCount;
}

void TLineScanner::Load(std::size_t ABlock)
{
  FBlock = ABlock;
  const char* LBytes = FText + ABlock;
  char LLast[64];
  if (FLength - ABlock < 64)
  {
    // The last, partial block: what follows the text reads as blanks.
    std::memset(LLast, ' ', sizeof(LLast));
    if (FLength > ABlock)
      std::memcpy(LLast, LBytes, FLength - ABlock);
    LBytes = LLast;
  }
  std::uint64_t LBlank = 0;
  std::uint64_t LBreak = 0;
#if defined(__SSE2__)
  const __m128i LSpace = _mm_set1_epi8(32);
  const __m128i LFeed = _mm_set1_epi8('\n');
  const __m128i LReturn = _mm_set1_epi8('\r');
  for (int I = 0; I < 4; ++I)
  {
    const __m128i LChunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(LBytes + 16 * I));
    // Unsigned: a byte is blank when the smaller of it and 32 is itself.
    const __m128i LIsBlank = _mm_cmpeq_epi8(_mm_min_epu8(LChunk, LSpace), LChunk);
    const __m128i LIsBreak = _mm_or_si128(_mm_cmpeq_epi8(LChunk, LFeed), _mm_cmpeq_epi8(LChunk, LReturn));
    LBlank |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(LIsBlank))) << (16 * I);
    LBreak |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(LIsBreak))) << (16 * I);
  }
#else
  for (int I = 0; I < 64; ++I)
  {
    const auto LByte = static_cast<unsigned char>(LBytes[I]);
    LBlank |= std::uint64_t(LByte <= 32) << I;
    LBreak |= std::uint64_t(LByte == '\n' || LByte == '\r') << I;
  }
#endif
  // A token starts at a byte that is not blank after one that is, and ends
  // at a blank after a byte that is not.
  FEdges = LBlank ^ ((LBlank << 1) | FBlankBefore);
  FBreaks = LBreak;
  FBlankBefore = LBlank >> 63;
}

QString ToText(QByteArrayView AText)
{
  QString LText;
  AppendDecoded(LText, AText);
  return LText;
}
} // namespace CatText
