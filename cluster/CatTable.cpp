#include "cluster/CatTable.h"

#include <QStringDecoder>

#include <limits>

namespace
{
bool IsAscii(QByteArrayView AText)
{
  for (const char LByte : AText)
    if (static_cast<unsigned char>(LByte) >= 0x80)
      return false;
  return true;
}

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
  // character, as QString::fromUtf8 makes it, not held back for more bytes.
  QStringDecoder LDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  AOut.resize(LOld + LDecoder.requiredSpace(AText.size()));
  QChar* LEnd = LDecoder.appendToBuffer(AOut.data() + LOld, AText);
  AOut.truncate(LEnd - AOut.constData());
}
} // namespace

// ---- TTextBuffer ------------------------------------------------------------

void TTextBuffer::Append(QStringView AText)
{
  FChars.append(AText);
  FEnds.push_back(static_cast<quint32>(FChars.size()));
}

void TTextBuffer::AppendUtf8(QByteArrayView AText)
{
  AppendDecoded(FChars, AText);
  FEnds.push_back(static_cast<quint32>(FChars.size()));
}

void TTextBuffer::Reserve(qsizetype ATexts, qsizetype AChars)
{
  FEnds.reserve(static_cast<size_t>(ATexts));
  FChars.reserve(AChars);
}

void TTextBuffer::Reorder(const std::vector<int>& AOrder)
{
  TTextBuffer LResult;
  LResult.Reserve(static_cast<qsizetype>(AOrder.size()), FChars.size());
  for (const int LOld : AOrder)
    LResult.Append(At(LOld));
  *this = std::move(LResult);
}

qsizetype TTextBuffer::Bytes() const
{
  return FChars.capacity() * qsizetype(sizeof(QChar)) + qsizetype(FEnds.capacity() * sizeof(quint32));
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
  const quint32 LCode = FHasLast && FLastBytes == AText ? FLastCode : FindOrAddUtf8(AText);
  FColumn.FCodes.push_back(LCode);
  FLastBytes = AText.isNull() ? QByteArrayView("", 0) : AText;
  FLastCode = LCode;
  FHasLast = true;
}

// ---- CatText ----------------------------------------------------------------

namespace CatText
{
namespace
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
} // namespace

int ToInt32(QStringView AText)
{
  return ToInteger<int>(AText);
}

int ToInt32(QByteArrayView AText)
{
  return ToInteger<int>(AText);
}

qint64 ToInt64(QStringView AText)
{
  return ToInteger<qint64>(AText);
}

qint64 ToInt64(QByteArrayView AText)
{
  return ToInteger<qint64>(AText);
}

QString ToText(QByteArrayView AText)
{
  QString LText;
  AppendDecoded(LText, AText);
  return LText;
}
} // namespace CatText
