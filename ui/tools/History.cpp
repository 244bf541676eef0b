#include "ui/tools/History.h"

#include "Common/Exceptions.h"
#include "Common/Secrets.h"
#include "Common/Utilities.h"

#include <QHash>
#include <QSettings>

#include <algorithm>

namespace
{

const QChar HistoryDelimiter = QLatin1Char('|');
const QChar HistoryQuote = QLatin1Char('"');
const QChar Backslash = QLatin1Char('\\');
// Inside a stored entry "|" is written as these six characters. A backslash
// that would start one of the two escapes in the text itself is written as
// EscapedBackslash, so that an entry holding "\0x7C" reads back as it was.
const QString EscapedDelimiter = QStringLiteral("\\0x7C");
const QString EscapedBackslash = QStringLiteral("\\0x5C");

// Empty, or only characters up to and including the blank (U+0020).
bool IsBlank(const QString& AText)
{
  for (const QChar LChar : AText)
    if (LChar.unicode() > 0x20)
      return false;
  return true;
}

bool StartsEscape(const QString& AText, qsizetype APos)
{
  return AText.at(APos) == Backslash &&
         (QStringView(AText).sliced(APos).startsWith(EscapedDelimiter) ||
          QStringView(AText).sliced(APos).startsWith(EscapedBackslash));
}

// An entry as it is stored: every "|" as "\0x7C", and a backslash that
// starts "\0x7C" or "\0x5C" as "\0x5C". Any other text, backslashes
// included, stays as it is.
QString EscapeEntry(const QString& AEntry)
{
  if (!AEntry.contains(HistoryDelimiter) && !AEntry.contains(Backslash))
    return AEntry;
  QString LText;
  LText.reserve(AEntry.size() + 16);
  for (qsizetype I = 0; I < AEntry.size(); ++I)
  {
    const QChar LChar = AEntry.at(I);
    if (LChar == HistoryDelimiter)
      LText += EscapedDelimiter;
    else if (StartsEscape(AEntry, I))
      LText += EscapedBackslash;
    else
      LText += LChar;
  }
  return LText;
}

// The reverse of EscapeEntry, read from the left: "\0x7C" is "|", "\0x5C"
// is a backslash, every other character itself.
QString UnescapeEntry(const QString& AText)
{
  if (!AText.contains(Backslash))
    return AText;
  QString LEntry;
  LEntry.reserve(AText.size());
  for (qsizetype I = 0; I < AText.size(); ++I)
  {
    if (StartsEscape(AText, I))
    {
      LEntry += AText.at(I + 3) == QLatin1Char('7') ? HistoryDelimiter : Backslash;
      I += EscapedDelimiter.size() - 1;
    }
    else
      LEntry += AText.at(I);
  }
  return LEntry;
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

// The history text: the entries from the oldest to the newest, each escaped
// (EscapeEntry), joined with "|". An entry holding a double quote is
// enclosed in double quotes with every double quote inside doubled; so is a
// blank entry that is the only one, which would otherwise make a blank text
// that reads back as no history. Every other entry is written as it is.
QString THistory::SaveToText() const
{
  QString LText;
  for (qsizetype I = 0; I < FList.size(); ++I)
  {
    if (I > 0)
      LText += HistoryDelimiter;
    const QString LEntry = EscapeEntry(FList.at(I));
    if (LEntry.contains(HistoryQuote) || (FList.size() == 1 && IsBlank(LEntry)))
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
// empty entry. Each entry is then unescaped (UnescapeEntry). Neither the bound
// nor the duplicate check applies. Texts written with a "|" inside a quoted
// entry (as earlier versions stored them) read the same way.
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
    FList.append(UnescapeEntry(LEntry));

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
  return TUtilities::SetFormKey(AFormKey, ValueName(), LText);
}

// ---- TRequestHistory ----------------------------------------------------------

namespace
{

// The texts typed in this run whose stored form differs, keyed by that form.
QHash<QString, QString>& TypedEntries()
{
  static QHash<QString, QString> Entries;
  return Entries;
}

} // namespace

QString TRequestHistory::WithoutSecrets(const QString& AText)
{
  return TSecrets::FromEntry(AText);
}

void TRequestHistory::Add(const QString& AValue)
{
  const QString Stored = WithoutSecrets(AValue);
  if (Stored != AValue)
    TypedEntries().insert(Stored, AValue);
  THistory::Add(AValue);
}

// A history written before a value was known as a secret still holds it:
// it is taken out as the history is read, and the history is written back
// at once. Then the texts typed in this run take the place of their stored form.
void TRequestHistory::LoadFromRegKey(const QString& AFormKey)
{
  THistory::LoadFromRegKey(AFormKey);
  bool Cleaned = false;
  for (int I = 0; I < Count() && !Cleaned; ++I)
    Cleaned = WithoutSecrets(GetListItem(I)) != GetListItem(I);
  if (Cleaned)
  {
    const THistory Stored = StoredForm();
    LoadFromText(Stored.SaveToText());
    Stored.SaveToRegKey(AFormKey);
  }
  const QHash<QString, QString>& Typed = TypedEntries();
  if (Typed.isEmpty())
    return;
  for (int I = 0; I < Count(); ++I)
  {
    const auto Found = Typed.constFind(GetListItem(I));
    if (Found != Typed.constEnd())
      SetListItem(I, *Found);
  }
}

THistory TRequestHistory::StoredForm() const
{
  THistory Stored;
  Stored.SetLimit(std::max(Limit(), Count()));
  for (int I = 0; I < Count(); ++I)
    Stored.Add(WithoutSecrets(GetListItem(I)));
  return Stored;
}

bool TRequestHistory::SaveToRegKey(const QString& AFormKey) const
{
  return StoredForm().SaveToRegKey(AFormKey);
}
