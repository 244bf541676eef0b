#pragma once

#include "Common/BlankText.h"

#include <QString>

// True when nothing is left of the text once TrimBlanks has removed its ends.
inline bool IsBlank(const QString& AText)
{
  for (const QChar C : AText)
    if (C.unicode() > 32)
      return false;
  return true;
}
