#include "ui/tools/History.h"

#include "Common/Exceptions.h"
#include "Common/JsonValue.h"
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

// The end of the JSON string that starts at APos (a double quote): the
// position after its closing quote, or the end of the text.
qsizetype StringEnd(const QString& AText, qsizetype APos)
{
  for (qsizetype I = APos + 1; I < AText.size(); ++I)
  {
    if (AText.at(I) == Backslash)
      ++I;
    else if (AText.at(I) == QLatin1Char('"'))
      return I + 1;
  }
  return AText.size();
}

// The end of the object or array that starts at APos: the position after
// its closing bracket, or the end of the text.
qsizetype NestedEnd(const QString& AText, qsizetype APos)
{
  qsizetype Depth = 0;
  for (qsizetype I = APos; I < AText.size(); ++I)
  {
    const QChar C = AText.at(I);
    if (C == QLatin1Char('"'))
      I = StringEnd(AText, I) - 1;
    else if (C == QLatin1Char('{') || C == QLatin1Char('['))
      ++Depth;
    else if ((C == QLatin1Char('}') || C == QLatin1Char(']')) && --Depth == 0)
      return I + 1;
  }
  return AText.size();
}

// The text of a JSON string literal (quotes included) with its escapes read;
// a literal that is not valid JSON counts as its characters.
QString StringText(const QString& ALiteral)
{
  if (!ALiteral.contains(Backslash))
    return ALiteral.mid(1, ALiteral.size() - 2);
  try
  {
    return TJsonValue::Parse(ALiteral).Text();
  }
  catch (const EError&)
  {
    return ALiteral;
  }
}

qsizetype SkipBlanks(const QString& AText, qsizetype APos)
{
  while (APos < AText.size() && AText.at(APos).isSpace())
    ++APos;
  return APos;
}

const QLatin1String SecretWords[] = {QLatin1String("password"), QLatin1String("secret"), QLatin1String("token")};

bool HoldsSecretWord(const QString& AText)
{
  return std::any_of(std::begin(SecretWords), std::end(SecretWords),
                     [&AText](QLatin1String AWord) { return AText.contains(AWord, Qt::CaseInsensitive); });
}

} // namespace

QString TRequestHistory::WithoutSecrets(const QString& AText)
{
  // A name may hide a word behind escapes ("pass\u0077ord").
  if (!HoldsSecretWord(AText) && !AText.contains(Backslash))
    return AText;
  QString Result;
  qsizetype Copied = 0;
  qsizetype Pos = 0;
  while ((Pos = AText.indexOf(QLatin1Char('"'), Pos)) >= 0)
  {
    const qsizetype NameEnd = StringEnd(AText, Pos);
    const QString Name = StringText(AText.mid(Pos, NameEnd - Pos));
    Pos = NameEnd;
    // A string followed by ":" names a member; the others are values.
    const qsizetype Colon = SkipBlanks(AText, NameEnd);
    if (Colon >= AText.size() || AText.at(Colon) != QLatin1Char(':') || !HoldsSecretWord(Name))
      continue;
    const qsizetype ValueStart = SkipBlanks(AText, Colon + 1);
    if (ValueStart >= AText.size())
      continue;
    const QChar First = AText.at(ValueStart);
    qsizetype ValueEnd;
    QString Empty = QStringLiteral("\"\"");
    if (First == QLatin1Char('"'))
      ValueEnd = StringEnd(AText, ValueStart);
    else if (First == QLatin1Char('{') || First == QLatin1Char('['))
    {
      ValueEnd = NestedEnd(AText, ValueStart);
      Empty = First == QLatin1Char('{') ? QStringLiteral("{}") : QStringLiteral("[]");
    }
    else
    {
      // Not a string (a number, or text the user has not quoted yet): up to
      // the end of the member.
      ValueEnd = ValueStart;
      while (ValueEnd < AText.size() && !QStringLiteral(",}]\r\n").contains(AText.at(ValueEnd)))
        ++ValueEnd;
      while (ValueEnd > ValueStart && AText.at(ValueEnd - 1).isSpace())
        --ValueEnd;
    }
    Result += QStringView(AText).sliced(Copied, ValueStart - Copied);
    Result += Empty;
    Copied = ValueEnd;
    Pos = ValueEnd;
  }
  if (Copied == 0)
    return AText;
  Result += QStringView(AText).sliced(Copied);
  return Result;
}

void TRequestHistory::Add(const QString& AValue)
{
  const QString Stored = WithoutSecrets(AValue);
  if (Stored != AValue)
    TypedEntries().insert(Stored, AValue);
  THistory::Add(AValue);
}

void TRequestHistory::LoadFromRegKey(const QString& AFormKey)
{
  THistory::LoadFromRegKey(AFormKey);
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

bool TRequestHistory::SaveToRegKey(const QString& AFormKey) const
{
  THistory Stored;
  Stored.SetLimit(std::max(Limit(), Count()));
  for (int I = 0; I < Count(); ++I)
    Stored.Add(WithoutSecrets(GetListItem(I)));
  return Stored.SaveToRegKey(AFormKey);
}

