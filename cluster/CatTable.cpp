#include "cluster/CatTable.h"

#include <QStringDecoder>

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
  // The key views the stored text, whose characters never move (the vector
  // moves QString objects, not their data).
  FByText.insert(QStringView(FColumn.FDistinct.back()), LCode);
  return LCode;
}

void TTextColumnBuilder::Append(QStringView AText)
{
  quint32 LCode;
  if (FHasLast && FLastBytes.isNull() && FColumn.FDistinct[FLastCode] == AText)
    LCode = FLastCode;
  else
  {
    const auto LFound = FByText.constFind(AText);
    LCode = LFound != FByText.cend() ? *LFound : Add(AText.toString());
  }
  FColumn.FCodes.push_back(LCode);
  FLastBytes = QByteArrayView();
  FLastCode = LCode;
  FHasLast = true;
}

void TTextColumnBuilder::AppendUtf8(QByteArrayView AText)
{
  quint32 LCode;
  if (FHasLast && !FLastBytes.isNull() && FLastBytes == AText)
    LCode = FLastCode;
  else
  {
    const auto LFound = FByBytes.constFind(AText);
    if (LFound != FByBytes.cend())
      LCode = *LFound;
    else
    {
      QString LText;
      AppendDecoded(LText, AText);
      // Two byte sequences may decode to one text (malformed ones become
      // replacement characters): one code per decoded text.
      const auto LSame = FByText.constFind(QStringView(LText));
      LCode = LSame != FByText.cend() ? *LSame : Add(std::move(LText));
      FByBytes.insert(AText, LCode);
    }
  }
  FColumn.FCodes.push_back(LCode);
  // A non-null view even for an empty text, so that it is known as bytes.
  FLastBytes = AText.isNull() ? QByteArrayView("", 0) : AText;
  FLastCode = LCode;
  FHasLast = true;
}

// ---- CatText ----------------------------------------------------------------

namespace CatText
{
namespace
{
template <class TInt, class TView> TInt ToInteger(TView AText)
{
  bool LOk = false;
  TInt LValue = 0;
  if constexpr (sizeof(TInt) == sizeof(int))
    LValue = AText.toInt(&LOk, 10);
  else
    LValue = AText.toLongLong(&LOk, 10);
  return LOk ? LValue : 0;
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
