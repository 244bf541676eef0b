#pragma once

#include <QString>

// The text without the characters of code 32 and below (blanks and control
// characters) at both ends. Unlike QString::trimmed this keeps other Unicode
// white space, such as a no-break space.
inline QString TrimBlanks(const QString& AText)
{
  qsizetype Start = 0;
  qsizetype End = AText.size();
  while (Start < End && AText.at(Start).unicode() <= 32)
    ++Start;
  while (End > Start && AText.at(End - 1).unicode() <= 32)
    --End;
  return AText.mid(Start, End - Start);
}
