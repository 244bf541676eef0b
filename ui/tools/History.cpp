#include "ui/tools/History.h"

#include "Common/Exceptions.h"

#include <QSettings>

namespace
{

const QChar HistoryDelimiter = QLatin1Char('|');
const QChar HistoryQuote = QLatin1Char('"');

// Empty, or only characters up to and including the blank (U+0020).
bool IsBlank(const QString& AText)
{
  for (const QChar LChar : AText)
    if (LChar.unicode() > 0x20)
      return false;
  return true;
}

// An entry is written in quotes when it holds the delimiter or a quote, or
// when it is blank (so that a history of one blank or empty entry is not a
// blank text, which would read back as no history at all).
bool NeedsQuotes(const QString& AEntry)
{
  return AEntry.contains(HistoryDelimiter) || AEntry.contains(HistoryQuote) || IsBlank(AEntry);
}

QSettings OpenSettings()
{
  return QSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
}

}  // namespace

void THistory::CheckIndex(int AIndex) const
{
  if (AIndex < 0 || AIndex >= FList.size())
    throw EArgumentOutOfRange::ForIndex(AIndex, FList.size());
}

QString THistory::GetListItem(int AIndex) const
{
  CheckIndex(AIndex);
  return FList.at(AIndex);
}

void THistory::SetListItem(int AIndex, const QString& AValue)
{
  CheckIndex(AIndex);
  FList[AIndex] = AValue;
}

QString THistory::Current() const
{
  return GetListItem(FCurrentIndex);
}

// The current position follows its entry: when an older entry is removed the
// index moves down with it, and when the current entry is itself the text
// added again it follows that text to the newest position. When the oldest
// entry is dropped to keep the bound and it was the current one, the position
// stays at 0, now the oldest remaining entry.
void THistory::Add(const QString& AValue)
{
  bool LCurrentReadded = false;
  const int LDuplicate = static_cast<int>(FList.indexOf(AValue));  // exact, case-sensitive
  if (LDuplicate >= 0)
  {
    FList.removeAt(LDuplicate);
    if (LDuplicate == FCurrentIndex)
      LCurrentReadded = true;
    else if (LDuplicate < FCurrentIndex)
      --FCurrentIndex;
  }

  if (FList.size() == FLimit && !FList.isEmpty())
  {
    FList.removeAt(0);
    if (FCurrentIndex > 0)
      --FCurrentIndex;
  }

  FList.append(AValue);

  if (LCurrentReadded || FCurrentIndex >= FList.size())
    FCurrentIndex = static_cast<int>(FList.size()) - 1;
}

bool THistory::MovePrevious()
{
  if (FCurrentIndex <= 0)
    return false;
  --FCurrentIndex;
  return true;
}

bool THistory::MoveNext()
{
  if (FList.isEmpty() || FCurrentIndex >= FList.size() - 1)
    return false;
  ++FCurrentIndex;
  return true;
}

bool THistory::MoveFirst()
{
  if (FList.isEmpty())
    return false;
  FCurrentIndex = 0;
  return true;
}

bool THistory::MoveLast()
{
  if (FList.isEmpty())
  {
    FCurrentIndex = -1;
    return false;
  }
  const int LLast = static_cast<int>(FList.size()) - 1;
  if (FCurrentIndex == LLast)
    return false;
  FCurrentIndex = LLast;
  return true;
}

// The history text: the entries from the oldest to the newest joined with "|".
// An entry holding "|" or a double quote, or a blank entry, is enclosed in
// double quotes with every double quote inside doubled; every other entry is
// written as it is. Nothing inside an entry is rewritten, so each entry reads
// back exactly, whatever characters it holds.
QString THistory::SaveToText() const
{
  QString LText;
  for (qsizetype I = 0; I < FList.size(); ++I)
  {
    if (I > 0)
      LText += HistoryDelimiter;
    const QString& LEntry = FList.at(I);
    if (NeedsQuotes(LEntry))
    {
      LText += HistoryQuote;
      for (const QChar LChar : LEntry)
      {
        if (LChar == HistoryQuote)
          LText += HistoryQuote;
        LText += LChar;
      }
      LText += HistoryQuote;
    }
    else
      LText += LEntry;
  }
  return LText;
}

// Reads the entries of a history text. An entry that begins with a double
// quote runs to the next single double quote ("" standing for one); characters
// between that quote and the next "|" still belong to the entry. Any other
// entry runs to the next "|" or the end. A "|" at the very end adds one more,
// empty entry. Neither the bound nor the duplicate check applies.
void THistory::LoadFromText(const QString& AText)
{
  FList.clear();
  FCurrentIndex = -1;
  if (IsBlank(AText))
    return;

  const qsizetype LLength = AText.size();
  qsizetype LPos = 0;
  while (true)
  {
    QString LEntry;
    if (LPos < LLength && AText.at(LPos) == HistoryQuote)
    {
      ++LPos;
      while (LPos < LLength)
      {
        const QChar LChar = AText.at(LPos);
        if (LChar == HistoryQuote)
        {
          if (LPos + 1 < LLength && AText.at(LPos + 1) == HistoryQuote)
          {
            LEntry += HistoryQuote;
            LPos += 2;
            continue;
          }
          ++LPos;  // the closing quote
          break;
        }
        LEntry += LChar;
        ++LPos;
      }
    }
    while (LPos < LLength && AText.at(LPos) != HistoryDelimiter)
      LEntry += AText.at(LPos++);
    FList.append(LEntry);

    if (LPos >= LLength)
      break;
    ++LPos;  // the delimiter; an entry follows it, empty when the text ends here
  }
}

void THistory::LoadFromRegKey(const QString& AFormKey)
{
  QString LText;
  {
    QSettings LSettings = OpenSettings();
    LSettings.beginGroup(AFormKey);
    if (!LSettings.contains(ValueName()))
      return;
    const QVariant LValue = LSettings.value(ValueName());
    if (LValue.typeId() != QMetaType::QString)
      return;
    LText = LValue.toString();
  }
  if (!IsBlank(LText))
    LoadFromText(LText);
}

bool THistory::SaveToRegKey(const QString& AFormKey) const
{
  const QString LText = SaveToText();
  if (IsBlank(LText))
    return true;
  QSettings LSettings = OpenSettings();
  LSettings.beginGroup(AFormKey);
  LSettings.setValue(ValueName(), LText);
  LSettings.endGroup();
  LSettings.sync();
  return LSettings.status() == QSettings::NoError;
}
