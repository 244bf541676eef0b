/*
 * Blanks the comments of JSON text in one pass that tracks whether it is inside a string; the Is
 * and SetBlank overloads let one template serve UTF-16 and byte texts.
 */
#include "Common/JsonComments.h"

namespace
{

bool Is(QChar AChar, char AAscii)
{
  return AChar.unicode() == char16_t(AAscii);
}

bool Is(char AChar, char AAscii)
{
  return AChar == AAscii;
}

void SetBlank(QString& AText, qsizetype APos)
{
  AText[APos] = QLatin1Char(' ');
}

void SetBlank(QByteArray& AText, qsizetype APos)
{
  AText[APos] = ' ';
}

template <class TText> TText Blanked(TText AText, qsizetype* AUnclosed)
{
  if (AUnclosed)
    *AUnclosed = -1;
  // False past the end, so looking ahead at I + 1 needs no check of its own.
  const auto LIs = [&AText](qsizetype APos, char AAscii) { return APos < AText.size() && Is(AText.at(APos), AAscii); };
  const auto LBlank = [&AText, &LIs](qsizetype APos)
  {
    if (!LIs(APos, '\n') && !LIs(APos, '\r'))
      SetBlank(AText, APos);
  };
  bool LInString = false;
  for (qsizetype I = 0; I < AText.size(); ++I)
  {
    if (LInString)
    {
      if (LIs(I, '\\'))
        ++I;
      else if (LIs(I, '"'))
        LInString = false;
      continue;
    }
    if (LIs(I, '"'))
      LInString = true;
    else if (LIs(I, '/') && LIs(I + 1, '/'))
    {
      for (; I < AText.size() && !LIs(I, '\n') && !LIs(I, '\r'); ++I)
        LBlank(I);
      // Back to the comment's last character, so that the loop's increment lands on the line
      // break.
      --I;
    }
    else if (LIs(I, '/') && LIs(I + 1, '*'))
    {
      qsizetype LEnd = I + 2;
      while (LEnd < AText.size() && !(LIs(LEnd, '*') && LIs(LEnd + 1, '/')))
        ++LEnd;
      if (LEnd >= AText.size())
      {
        if (AUnclosed)
          *AUnclosed = I;
        // Comments before the unclosed one are already blanked here.
        return AText;
      }
      for (qsizetype J = I; J < LEnd + 2; ++J)
        LBlank(J);
      I = LEnd + 1;
    }
  }
  return AText;
}

} // namespace

QString JsonWithoutComments(const QString& AText, qsizetype* AUnclosed)
{
  if (!AText.contains(QLatin1Char('/')))
  {
    if (AUnclosed)
      *AUnclosed = -1;
    return AText;
  }
  return Blanked(AText, AUnclosed);
}

QByteArray JsonWithoutComments(const QByteArray& AUtf8, qsizetype* AUnclosed)
{
  if (!AUtf8.contains('/'))
  {
    if (AUnclosed)
      *AUnclosed = -1;
    return AUtf8;
  }
  return Blanked(AUtf8, AUnclosed);
}

qsizetype JsonStringEnd(const QString& AText, qsizetype APos)
{
  for (qsizetype I = APos + 1; I < AText.size(); ++I)
  {
    if (AText.at(I) == QLatin1Char('\\'))
      ++I;
    else if (AText.at(I) == QLatin1Char('"'))
      return I + 1;
  }
  return AText.size();
}
