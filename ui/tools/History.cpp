#include "ui/tools/History.h"

#include "Common/Exceptions.h"
#include "Common/Secrets.h"
#include "Common/Utilities.h"

#include <QHash>
#include <QSet>
#include <QSettings>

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

// The entries a history held when it was last saved in this run: all of
// them, and those that carry a secret and so were not written.
struct TRunEntries
{
  QStringList Entries;
  QSet<QString> Secret;
};

// By settings store and form key, so that a window opened later in the run
// on the same settings sees them.
QHash<QString, TRunEntries>& RunEntries()
{
  static QHash<QString, TRunEntries> Entries;
  return Entries;
}

QString RunKey(const QString& AFormKey)
{
  return OpenSettings().fileName() + QChar(0) + AFormKey;
}

// Removes the value "History" of the group; false when the settings could not be written.
bool RemoveStored(const QString& AFormKey)
{
  QSettings LSettings = OpenSettings();
  LSettings.beginGroup(AFormKey);
  if (!LSettings.contains(THistory::ValueName()))
    return true;
  if (!LSettings.isWritable())
    return false;
  LSettings.remove(THistory::ValueName());
  LSettings.endGroup();
  LSettings.sync();
  return LSettings.status() == QSettings::NoError;
}

// The stored entries with the run's entries that carry a secret back in
// their places: each after the entry that stood before it among the stored
// ones (when that entry is still stored), the rest before the oldest.
QStringList WithRunSecrets(const QStringList& AStored, const TRunEntries& ARun)
{
  if (ARun.Secret.isEmpty())
    return AStored;
  const QSet<QString> LStored(AStored.begin(), AStored.end());
  QStringList LFirst;
  QHash<QString, QStringList> LAfter;
  const QString* LAnchor = nullptr;
  for (const QString& LEntry : ARun.Entries)
  {
    if (ARun.Secret.contains(LEntry))
      (LAnchor ? LAfter[*LAnchor] : LFirst).append(LEntry);
    else if (LStored.contains(LEntry))
      LAnchor = &LEntry;
  }
  QStringList LResult = LFirst;
  for (const QString& LEntry : AStored)
  {
    LResult.append(LEntry);
    const auto LFound = LAfter.find(LEntry);
    if (LFound != LAfter.end())
    {
      LResult += *LFound;
      LAfter.erase(LFound);
    }
  }
  return LResult;
}

}  // namespace

void THistory::LoadEntries(const QStringList& AEntries)
{
  FList = AEntries;
  FCurrentIndex = -1;
}

bool TRequestHistory::CarriesSecret(const QString& AEntry)
{
  const qsizetype LSeparator = AEntry.indexOf(QChar(4));
  if (LSeparator < 0)
    return TSecrets::CarriesSecret(AEntry, TSecrets::TKind::Body);
  return TSecrets::CarriesSecret(AEntry.left(LSeparator), TSecrets::TKind::Resource) ||
         TSecrets::CarriesSecret(AEntry.mid(LSeparator + 1), TSecrets::TKind::Body);
}

void TRequestHistory::ForgetRunEntries()
{
  RunEntries().clear();
}

void TRequestHistory::Add(const QString& AValue)
{
  THistory::Add(AValue);
  if (CarriesSecret(AValue))
    FSecret.insert(AValue);
}

QStringList TRequestHistory::StoredEntries() const
{
  QStringList LStored;
  for (const QString& LEntry : Entries())
    if (!FSecret.contains(LEntry))
      LStored.append(LEntry);
  return LStored;
}

// The stored text is read as it is; only whole entries are left out.
void TRequestHistory::LoadFromRegKey(const QString& AFormKey)
{
  TRequestHistory LStored;
  LStored.THistory::LoadFromRegKey(AFormKey);
  const int LStoredCount = LStored.Count();
  QStringList LKept;
  for (const QString& LEntry : LStored.Entries())
    if (!CarriesSecret(LEntry))
      LKept.append(LEntry);
  if (LKept.size() < LStoredCount)
  {
    // A secret stored by an earlier version leaves the settings at once.
    if (LKept.isEmpty())
      RemoveStored(AFormKey);
    else
    {
      LStored.LoadEntries(LKept);
      LStored.THistory::SaveToRegKey(AFormKey);
    }
  }

  const QHash<QString, TRunEntries>& LRun = RunEntries();
  const auto LThisRun = LRun.constFind(RunKey(AFormKey));
  const QStringList LEntries = LThisRun == LRun.constEnd() ? LKept : WithRunSecrets(LKept, *LThisRun);
  if (LStoredCount == 0 && LEntries.isEmpty())
    return;  // nothing stored: the list stays as it is
  LoadEntries(LEntries);
  FSecret.clear();
  if (LThisRun != LRun.constEnd())
    for (const QString& LEntry : LEntries)
      if (LThisRun->Secret.contains(LEntry))
        FSecret.insert(LEntry);
}

bool TRequestHistory::SaveToRegKey(const QString& AFormKey) const
{
  TRunEntries LRun{Entries(), {}};
  for (const QString& LEntry : Entries())
    if (FSecret.contains(LEntry))
      LRun.Secret.insert(LEntry);
  RunEntries().insert(RunKey(AFormKey), LRun);

  const QStringList LStored = StoredEntries();
  if (!LStored.isEmpty())
  {
    TRequestHistory LWritten;
    LWritten.LoadEntries(LStored);
    return LWritten.THistory::SaveToRegKey(AFormKey);
  }
  // Every entry carries a secret: nothing of an older list stays stored.
  return Count() == 0 || RemoveStored(AFormKey);
}
